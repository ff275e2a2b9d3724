#include "QuillbeamWispCore/Device.hpp"

#include "QuillbeamWispCoreTests/DecodingExpectations.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quillbeam {
namespace {

using testing::expectDecodingError;
using ErrorKind = DecodingError::Kind;

KeySignature chord(std::vector<Key> codes) { return KeySignature{std::move(codes), true}; }
KeySignature single(const char* name) { return KeySignature{{Key(name)}, false}; }

WispDevice threeKeyPad() {
    return WispDevice{"Pad", 1256, 28705,
                      KeyLayout{{
                          PhysicalKey{1, 0, 0, single("a"), {}},
                          PhysicalKey{2, 0, 1, single("b"), {chord({Key("z"), Key("left_option")}), single("q")}},
                          PhysicalKey{3, 0, 2, single("c"), {single("w")}},
                      }}};
}

TEST(WispDeviceTest, UpdatingSignature) {
    const KeySignature learnt = chord({Key("x"), Key("left_command")});
    const WispDevice pad = threeKeyPad();

    WispDevice key2 = pad;
    key2.layout.keys[1].signature = learnt;
    key2.layout.keys[1].altSignatures.clear();

    WispDevice twins = pad;
    twins.layout.keys[2].id = 2;
    WispDevice twinsUpdated = twins;
    for (std::size_t i : {1u, 2u}) {
        twinsUpdated.layout.keys[i].signature = learnt;
        twinsUpdated.layout.keys[i].altSignatures.clear();
    }

    const WispDevice empty{"Empty", 1, 2, KeyLayout{}};

    const struct {
        const char* what;
        WispDevice input;
        int keyId;
        WispDevice expected;
    } rows[] = {
        {"replaces one key and drops its alternatives", pad, 2, key2},
        {"no matching key leaves the device as it was", pad, 9, pad},
        {"every key with the id is replaced", twins, 2, twinsUpdated},
        {"an empty layout stays empty", empty, 1, empty},
    };
    for (const auto& row : rows) EXPECT_EQ(row.input.updatingSignature(row.keyId, learnt), row.expected) << row.what;
}

TEST(DeviceJsonTest, SignatureReadsDefaultsAndWritesBothMembers) {
    const auto sig = KeySignature::fromJson(Json::parse(R"({"codes":[{"keyCode":"spacebar"}]})"));
    EXPECT_EQ(sig, single("spacebar"));
    EXPECT_EQ(toJson(sig), Json::parse(R"({"codes":[{"keyCode":"spacebar"}],"isChord":false})"));
    EXPECT_EQ(KeySignature::fromJson(Json::parse(R"({"codes":[],"isChord":null,"other":1})")), KeySignature{});
}

TEST(DeviceJsonTest, PhysicalKeyWritesAlternativesOnlyWhenThereAreSome) {
    const PhysicalKey plain{1, 0, 0, single("a"), {}};
    EXPECT_EQ(toJson(plain),
              Json::parse(R"({"id":1,"row":0,"col":0,"signature":{"codes":[{"keyCode":"a"}],"isChord":false}})"));
    const PhysicalKey alt{3, 1, 2, single("c"), {single("w")}};
    EXPECT_EQ(toJson(alt).at("altSignatures"), Json::parse(R"([{"codes":[{"keyCode":"w"}],"isChord":false}])"));
    const auto nullAlt = Json::parse(R"({"id":1,"row":0,"col":0,"signature":{"codes":[{"keyCode":"a"}]},"altSignatures":null})");
    EXPECT_EQ(PhysicalKey::fromJson(nullAlt), plain);
}

TEST(DeviceJsonTest, DeviceRoundTrips) {
    const WispDevice pad = threeKeyPad();
    EXPECT_EQ(WispDevice::fromJson(toJson(pad)), pad);
    EXPECT_EQ(KeyLayout::fromJson(toJson(pad.layout)), pad.layout);
    const WispDevice empty{"", 0, 0, KeyLayout{}};
    EXPECT_EQ(toJson(empty), Json::parse(R"({"name":"","vendorId":0,"productId":0,"layout":{"keys":[]}})"));
    EXPECT_EQ(WispDevice::fromJson(toJson(empty)), empty);
}

TEST(DeviceJsonTest, ReadErrorsNameTheMember) {
    using Read = std::function<void(const Json&)>;
    const Read signature = [](const Json& j) { KeySignature::fromJson(j); };
    const Read key = [](const Json& j) { PhysicalKey::fromJson(j); };
    const Read layout = [](const Json& j) { KeyLayout::fromJson(j); };
    const Read device = [](const Json& j) { WispDevice::fromJson(j); };
    auto withLayout = [](const char* layoutJson) {
        return std::string(R"({"name":"Pad","vendorId":1,"productId":2,"layout":)") + layoutJson + "}";
    };
    const struct {
        Read read;
        std::string json;
        testing::ExpectedDecodingError error;
    } rows[] = {
        {signature, R"({"isChord":true})", {ErrorKind::keyNotFound, "codes"}},
        {signature, R"({"codes":{}})", {ErrorKind::typeMismatch, "codes"}},
        {signature, R"({"codes":[],"isChord":"yes"})", {ErrorKind::typeMismatch, "isChord"}},
        {signature, R"({"codes":[{"kind":"keyCode"}]})", {ErrorKind::keyNotFound, "codes[0].keyCode"}},
        {key, R"({"row":0,"col":0,"signature":{"codes":[]}})", {ErrorKind::keyNotFound, "id"}},
        {key, R"({"id":"1","row":0,"col":0,"signature":{"codes":[]}})", {ErrorKind::typeMismatch, "id"}},
        {key, R"({"id":1.5,"row":0,"col":0,"signature":{"codes":[]}})", {ErrorKind::typeMismatch, "id"}},
        {key, R"({"id":1,"row":0,"col":0})", {ErrorKind::keyNotFound, "signature"}},
        {key, R"({"id":1,"row":0,"col":0,"signature":{"codes":[]},"altSignatures":[{}]})",
         {ErrorKind::keyNotFound, "altSignatures[0].codes"}},
        {layout, R"({"keys":{}})", {ErrorKind::typeMismatch, "keys"}},
        {layout, R"({})", {ErrorKind::keyNotFound, "keys"}},
        {device, withLayout(R"({"keys":[1]})"), {ErrorKind::typeMismatch, "layout.keys[0]"}},
        {device, withLayout(R"({"keys":[{"id":1,"row":0,"col":0,"signature":{"codes":[{"keyCode":3}]}}]})"),
         {ErrorKind::typeMismatch, "layout.keys[0].signature.codes[0].keyCode"}},
        {device, R"({"vendorId":1,"productId":2,"layout":{"keys":[]}})", {ErrorKind::keyNotFound, "name"}},
        {device, R"({"name":"Pad","vendorId":4294967296,"productId":2,"layout":{"keys":[]}})",
         {ErrorKind::typeMismatch, "vendorId"}},
        {device, R"({"name":"Pad","vendorId":1,"productId":null,"layout":{"keys":[]}})",
         {ErrorKind::valueNotFound, "productId"}},
        {device, R"({"name":"Pad","vendorId":1,"productId":2})", {ErrorKind::keyNotFound, "layout"}},
    };
    for (const auto& row : rows) expectDecodingError(row.json, row.error, row.read);
}

}  // namespace
}  // namespace quillbeam
