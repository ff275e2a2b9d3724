#include "QuillbeamWispCore/MappingTable.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

using Entry = MappingTable::CompiledIdentity;
using Single = MappingTable::SingleAction;

const DeviceIdentity kLoose{777, 888};  // a device the registry does not know
const DeviceIdentity kUsb{19530, 16725};
const DeviceIdentity kBluetooth{1256, 28705};
const DeviceIdentity kBluetooth2{1452, 556};

const Output kCopy = Output::chord({Modifier::command}, Key("c"));
const Output kPaste = Output::chord({Modifier::command}, Key("v"));

KeySignature sig(std::vector<Key> codes, bool chord) { return KeySignature{std::move(codes), chord}; }

WispDevice device(DeviceIdentity identity, std::vector<PhysicalKey> keys) {
    return WispDevice{"pad", identity.vendorId, identity.productId, KeyLayout{std::move(keys)}};
}

MappingSet set(WispDevice d, std::vector<KeyMapping> mappings, bool portable) {
    return MappingSet{std::move(d), Profile{Uuid::random(), "P", std::move(mappings)}, portable};
}

MappingSet portable(std::vector<Output> outputs, DeviceIdentity identity = kLoose) {
    std::vector<KeyMapping> mappings;
    for (std::size_t i = 0; i < outputs.size(); ++i) mappings.push_back({int(i) + 1, outputs[i], std::nullopt});
    return set(device(identity, {}), std::move(mappings), true);
}

// One key 1 with the given signatures on an unknown device, bound to kCopy.
MappingSet looseKey(KeySignature signature, std::vector<KeySignature> alternatives = {}) {
    return set(device(kLoose, {PhysicalKey{1, 0, 0, std::move(signature), std::move(alternatives)}}),
               {{1, kCopy, std::nullopt}}, false);
}

Entry normalising(std::map<std::string, std::string> normalization) {
    Entry e;
    e.normalization = std::move(normalization);
    return e;
}

Entry singles(std::map<std::string, Single> singles) {
    Entry e;
    e.singles = std::move(singles);
    return e;
}

Entry chords(std::vector<MappingTable::ChordTrigger> chords) {
    Entry e;
    e.chords = std::move(chords);
    return e;
}

struct CompileCase {
    const char* name;
    std::vector<MappingSet> sets;
    MappingTable expected;
};

void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.name; }

class MappingTableCompileTest : public testing::TestWithParam<CompileCase> {};

TEST_P(MappingTableCompileTest, CompilesTheExpectedTable) {
    EXPECT_EQ(MappingTable::compile(GetParam().sets), GetParam().expected);
}

const std::vector<CompileCase> compileCases() {
    using M = Modifier;
    Entry bluetooth = chords({{{"z", "left_option"}, kCopy}});
    bluetooth.singles.insert_or_assign("spacebar", Single::fire(kCopy));
    Entry sequenceThenChord = chords({{{"q", "w"}, kPaste}});
    sequenceThenChord.singles = {{"a", Single::fire(kCopy)}, {"b", Single::swallow()}};
    return {
        {"NoSetsGiveTheEmptyTable", {}, MappingTable::empty()},
        {"PortableChordNormalisesItsLeftModifiersOnly",
         {portable({Output::chord({M::command, M::rightShift}, Key("c"))})},
         {{{kLoose, normalising({{"right_command", "left_command"}})}}}},
        {"PortableSingleModifierGivesNothing", {portable({Output::modifiers({M::option})})}, {}},
        {"PortableModifierPairNormalisesBoth",
         {portable({Output::modifiers({M::option, M::shift})})},
         {{{kLoose, normalising({{"right_option", "left_option"}, {"right_shift", "left_shift"}})}}}},
        {"PortableSequencesOrNothingGiveNothing",
         {portable({Output::sequence({Key("a"), Key("left_command")})}), portable({})},
         {}},
        {"PortableSetsOfOneIdentityUnite",
         {portable({Output::chord({M::control}, Key("x"))}), portable({Output::chord({M::shift}, Key("y"))})},
         {{{kLoose, normalising({{"right_control", "left_control"}, {"right_shift", "left_shift"}})}}}},
        {"PortableSetIgnoresTheRegistry",
         {portable({Output::chord({M::command}, Key("x"))}, kBluetooth)},
         {{{kBluetooth, normalising({{"right_command", "left_command"}})}}}},
        {"ChordSignatureGivesChord",
         {looseKey(sig({Key("c"), Key("left_control")}, true))},
         {{{kLoose, chords({{{"c", "left_control"}, kCopy}})}}}},
        {"SequenceSignatureFiresFirstAndSwallowsTheRest",
         {looseKey(sig({Key("c"), Key("left_control")}, false))},
         {{{kLoose, singles({{"c", Single::fire(kCopy)}, {"left_control", Single::swallow()}})}}}},
        {"ChordOfOneRepeatedNameIsASingle",
         {looseKey(sig({Key("a"), Key("a")}, true))},
         {{{kLoose, singles({{"a", Single::fire(kCopy)}})}}}},
        {"RepeatsAreComparedByNameAlone",
         {looseKey(sig({Key("mute", Key::Kind::consumerKeyCode), Key("mute")}, true))},
         {{{kLoose, singles({{"mute", Single::fire(kCopy)}})}}}},
        {"UnmappableOrEmptySignatureGivesNoEntry",
         {looseKey(sig({Key("a"), Key("?", Key::Kind::unmappable)}, true)), looseKey(sig({}, false))},
         {}},
        {"AlternativeSignaturesAddTriggers",
         {looseKey(sig({Key("f1")}, false), {sig({Key("q"), Key("w")}, true), sig({Key("x", Key::Kind::unmappable)}, false)})},
         {{{kLoose, [] {
              Entry e = chords({{{"q", "w"}, kCopy}});
              e.singles.insert_or_assign("f1", Single::fire(kCopy));
              return e;
          }()}}}},
        {"UnknownKeyIdIsSkipped",
         {set(device(kLoose, {PhysicalKey{2, 0, 0, sig({Key("a")}, false), {}}}), {{1, kCopy, std::nullopt}}, false)},
         {}},
        {"RepeatedKeyIdUsesTheFirstKey",
         {set(device(kLoose, {PhysicalKey{1, 0, 0, sig({Key("a")}, false), {}}, PhysicalKey{1, 0, 1, sig({Key("b")}, false), {}}}),
              {{1, kCopy, std::nullopt}}, false)},
         {{{kLoose, singles({{"a", Single::fire(kCopy)}})}}}},
        {"RegistryDeviceBindsEveryTransportAndIgnoresLearntSignatures",
         {set(device(kBluetooth, {PhysicalKey{1, 0, 0, sig({Key("k")}, false), {}}}), {{1, kCopy, std::nullopt}}, false)},
         {{{kUsb, chords({{{"c", "left_control"}, kCopy}})}, {kBluetooth, bluetooth}, {kBluetooth2, bluetooth}}}},
        {"LaterFireReplacesEarlierAndSwallowNeverReplacesFire",
         {set(device(kLoose, {PhysicalKey{1, 0, 0, sig({Key("a"), Key("b")}, false), {}},
                              PhysicalKey{2, 0, 1, sig({Key("a")}, false), {}},
                              PhysicalKey{3, 0, 2, sig({Key("b"), Key("a")}, false), {}}}),
              {{1, kCopy, std::nullopt}, {2, kPaste, std::nullopt}, {3, kCopy, std::nullopt}}, false)},
         {{{kLoose, singles({{"a", Single::fire(kPaste)}, {"b", Single::fire(kCopy)}})}}}},
        {"ChordsKeepMappingAndSetOrderAndDuplicates",
         {looseKey(sig({Key("q"), Key("w")}, true)),
          set(device(kLoose, {PhysicalKey{1, 0, 0, sig({Key("w"), Key("q")}, true), {}},
                              PhysicalKey{2, 0, 1, sig({Key("a"), Key("b")}, false), {}}}),
              {{2, kCopy, std::nullopt}, {1, kPaste, std::nullopt}, {1, kPaste, std::nullopt}}, false)},
         {{{kLoose, [&] {
              Entry e = chords({{{"q", "w"}, kCopy}, {{"q", "w"}, kPaste}, {{"q", "w"}, kPaste}});
              e.singles = sequenceThenChord.singles;
              return e;
          }()}}}},
        {"PortableAndBoundSetsOfOneIdentityAdd",
         {portable({Output::chord({M::option}, Key("x"))}), looseKey(sig({Key("q")}, false))},
         {{{kLoose, [] {
              Entry e = normalising({{"right_option", "left_option"}});
              e.singles.insert_or_assign("q", Single::fire(kCopy));
              return e;
          }()}}}},
    };
}

INSTANTIATE_TEST_SUITE_P(, MappingTableCompileTest, testing::ValuesIn(compileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MappingTableTest, EmptinessAndEqualityLookAtEveryField) {
    EXPECT_TRUE(Entry().isEmpty());
    EXPECT_FALSE(chords({{{"a", "b"}, kCopy}}).isEmpty());
    EXPECT_FALSE(singles({{"a", Single::swallow()}}).isEmpty());
    EXPECT_FALSE(normalising({{"a", "b"}}).isEmpty());
    EXPECT_NE(Single::fire(kCopy), Single::fire(kPaste));
    EXPECT_NE(Single::fire(kCopy), Single::swallow());
    EXPECT_EQ(Single::swallow().output(), nullptr);
    EXPECT_EQ(*Single::fire(kCopy).output(), kCopy);
    EXPECT_NE(MappingTable::empty(), (MappingTable{{{kLoose, Entry()}}}));
}

}  // namespace
}  // namespace quillbeam
