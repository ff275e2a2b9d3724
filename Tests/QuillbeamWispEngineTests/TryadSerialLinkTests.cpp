#include "QuillbeamWispEngine/TryadSerialLink.hpp"

#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/EmulatedTryad.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamWispCore/TryadProtocol.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace quillbeam {

void PrintTo(const TryadError& error, std::ostream* out) { *out << error.description(); }
void PrintTo(const TryadReply& reply, std::ostream* out) {
    *out << "{" << reply.op << ", " << reply.target << ", " << reply.value.substr(0, 80) << "}";
}

namespace {

using namespace std::chrono_literals;
using ErrorKind = TryadError::Kind;

const std::string kQuery(TryadLink::firmwareQuery);
const std::string kWorkedExample = TryadProtocol::writeKeyMacro(
    1, "P", "click", *KeycodeMap::macro(Output::chord({Modifier::command}, Key("c"))), 1);

// Short enough that no test waits long, long enough for a loaded machine to answer in time.
TryadSerialLink::Timing fastTiming(std::chrono::nanoseconds firmwareCheck = 2s) {
    return {.settle = 1ms, .firmwareCheck = firmwareCheck, .emptyReadPause = 1ms, .framePause = 2ms};
}
// For the cases that must run into the time-out.
constexpr auto kSilentCheck = 60ms;
constexpr double kSilentSeconds = 0.06;

EmulatedTryad::Behaviour withChanges(auto&& change) {
    EmulatedTryad::Behaviour behaviour;
    change(behaviour);
    return behaviour;
}

template <typename Operation>
TryadError failure(Operation&& operation) {
    try {
        operation();
    } catch (const TryadError& error) {
        return error;
    }
    ADD_FAILURE() << "no TryadError";
    return TryadError::io("none");
}

class TryadSerialLinkTest : public ::testing::Test {
protected:
    ManualEventLoop loop;
    SimWorld world{loop};
    EmulatedTryad pad{world};
    TryadSerialLink link{world, fastTiming()};
    TryadSerialLink impatientLink{world, fastTiming(kSilentCheck)};

    void setBehaviour(auto&& change) { pad.setBehaviour(withChanges(change)); }
};

TEST(TryadSerialLinkTimingTest, DefaultsAreThePadsTimes) {
    const TryadSerialLink::Timing timing;
    EXPECT_EQ(timing.settle, 150ms);
    EXPECT_EQ(timing.firmwareCheck, 3s);
    EXPECT_EQ(timing.emptyReadPause, 15ms);
    EXPECT_EQ(timing.framePause, 30ms);
}

TEST(TryadSerialLinkDiscoveryTest, FindsTheFirstUsbModemUnderThePadsVendor) {
    struct Port {
        std::string path;
        std::optional<std::int64_t> vendor;
        std::size_t levels = 2;
    };
    const struct {
        const char* label;
        std::vector<Port> ports;
        std::optional<std::string> found;
    } rows[] = {
        {"nothing registered", {}, std::nullopt},
        {"the pad", {{"/dev/cu.usbmodem1101", 0x4C4A}}, "/dev/cu.usbmodem1101"},
        {"directly below its device", {{"/dev/cu.usbmodem1", 0x4C4A, 1}}, "/dev/cu.usbmodem1"},
        {"twelfth entry up", {{"/dev/cu.usbmodem9", 0x4C4A, 11}}, "/dev/cu.usbmodem9"},
        {"thirteenth entry up", {{"/dev/cu.usbmodem9", 0x4C4A, 12}}, std::nullopt},
        {"other vendor", {{"/dev/cu.usbmodem1", 0x05AC}}, std::nullopt},
        {"no vendor", {{"/dev/cu.usbmodem1", std::nullopt}}, std::nullopt},
        {"vendor beyond an int", {{"/dev/cu.usbmodem1", (std::int64_t{1} << 32) + 0x4C4A}}, std::nullopt},
        {"not a modem", {{"/dev/cu.usbserial-1", 0x4C4A}}, std::nullopt},
        {"case matters", {{"/dev/cu.USBMODEM1", 0x4C4A}}, std::nullopt},
        {"skips others", {{"/dev/cu.usbmodem1", 0x05AC}, {"/dev/cu.Bluetooth", 0x4C4A},
                          {"/dev/cu.usbmodem2", 0x4C4A}}, "/dev/cu.usbmodem2"},
        {"first of two", {{"/dev/cu.usbmodemA", 0x4C4A}, {"/dev/cu.usbmodemB", 0x4C4A}}, "/dev/cu.usbmodemA"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ManualEventLoop loop;
        SimWorld world{loop};
        for (const auto& port : row.ports) world.addSerialPort(port.path, port.vendor, port.levels);
        TryadSerialLink link{world};
        EXPECT_EQ(link.discoverPort(), row.found);
    }
}

TEST(TryadSerialLinkDiscoveryTest, NoPortFailsAtOnce) {
    ManualEventLoop loop;
    SimWorld world{loop};
    world.addSerialPort("/dev/cu.usbmodem1", 0x05AC);
    // The pad's own times: any wait before the failure would show as a slow test.
    TryadSerialLink link{world};
    EXPECT_EQ(failure([&] { link.writeMacros({kWorkedExample}); }), TryadError::noPort());
    EXPECT_EQ(failure([&] { link.query(kQuery, 3.0); }), TryadError::noPort());
}

TEST(TryadSerialLinkOpenTest, PortsThatCannotBeUsedFailWithIo) {
    ManualEventLoop loop;
    SimWorld world{loop};
    const auto directory = std::filesystem::temp_directory_path() /
                           ("quillbeam-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string missing = (directory / "cu.usbmodem-gone").string();
    const std::string plainFile = (directory / "cu.usbmodem-file").string();
    std::ofstream(plainFile) << "not a terminal";

    const struct {
        std::string path;
        TryadError error;
    } rows[] = {
        {missing, TryadError::io("open " + missing + ": No such file or directory")},
        {plainFile, TryadError::io("tcgetattr failed")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        const RegistryEntryId port = world.addSerialPort(row.path, TryadLink::usbVendorId);
        TryadSerialLink link{world, fastTiming()};
        EXPECT_EQ(failure([&] { link.writeMacros({}); }), row.error);
        EXPECT_EQ(failure([&] { link.query(kQuery, 0.1); }), row.error);
        world.removeSerialPort(port);
    }
    std::filesystem::remove_all(directory);
}

TEST(TryadErrorTest, DescriptionsNameTheCase) {
    EXPECT_EQ(TryadError::noPort().description(), "noPort");
    EXPECT_EQ(TryadError::dormant().description(), "dormant");
    EXPECT_EQ(TryadError::healthCheckFailed().description(), "healthCheckFailed");
    EXPECT_EQ(TryadError::io("open /dev/x: Resource busy").description(), R"(io("open /dev/x: Resource busy"))");
    EXPECT_EQ(TryadError::io(std::string("a\"b'c\\d\0e\tf\ng\rh", 15)).description(),
              R"(io("a\"b\'c\\d\0e\tf\ng\rh"))");
    EXPECT_STREQ(TryadError::dormant().what(), "dormant");
    EXPECT_NE(TryadError::io("a"), TryadError::io("b"));
    EXPECT_EQ(TryadError::io("a").kind(), ErrorKind::io);
    EXPECT_EQ(TryadError::io("a").text(), "a");
}

TEST(TryadSerialLinkParseTest, RepliesInReceivedBytes) {
    const struct {
        std::string bytes;
        std::optional<TryadReply> reply;
    } rows[] = {
        {R"({"o":"get","t":"firmware","v":"2.1"})", TryadReply{"get", "firmware", "2.1"}},
        {"echo {\"o\":\"get\"} \r\n", TryadReply{"get", "", ""}},
        {R"({"o":"set","t":7,"v":3})", TryadReply{"set", "", "3"}},
        {R"({"o":"x","v":-12})", TryadReply{"x", "", "-12"}},
        {R"({"o":"x","v":[1,"a"]})", TryadReply{"x", "", R"([1,"a"])"}},
        {R"({"o":"","t":"","v":""})", TryadReply{"", "", ""}},
        {"{\"o\":\"get\",\"v\":\"\xC3\xBC\"}", TryadReply{"get", "", "\xC3\xBC"}},
        {"", std::nullopt},
        {R"({"o":"get","t":"firmware")", std::nullopt},  // not closed yet
        {R"("o":"get"})", std::nullopt},
        {"} {", std::nullopt},
        {R"({"o":1})", std::nullopt},
        {R"({"t":"firmware","v":"1"})", std::nullopt},
        {R"([{"o":"get"}])", TryadReply{"get", "", ""}},  // only the braces count
        {R"({"o":"get"}{"o":"set"})", TryadReply{"get", "", ""}},  // the first of two
        {R"({"v":"}"}{"o":"get","v":"{"})", TryadReply{"get", "", "{"}},  // braces in texts
        {"\xFF{\"o\":\"get\"}", TryadReply{"get", "", ""}},        // invalid UTF-8 outside is noise
        {"{\"o\":\"x\",\"v\":\"\xFF\"}{\"o\":\"get\"}", TryadReply{"get", "", ""}},  // and inside one
        {R"({ noise {"o":"get"})", TryadReply{"get", "", ""}},  // an open brace in noise
        {R"({o:"get"})", std::nullopt},
        {R"({"o":"x","v":1e400})", std::nullopt},  // not JSON to the parser
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(TryadSerialLink::parse(row.bytes), row.reply);
    }
}

// Earlier answers, echoes and noise that come before a request's reply are passed over.
TEST(TryadSerialLinkParseTest, TheReplyIsTheFirstObjectThatAnswersTheRequest) {
    const std::string firmware = R"({"o":"get","t":"firmware","v":"1.2"})";
    const std::string lateSet = R"({"o":"set","v":"ok"})";
    const struct {
        std::string bytes;
        std::optional<TryadReply> reply;
    } rows[] = {
        {lateSet + firmware, TryadReply{"get", "firmware", "1.2"}},
        {lateSet + "\r\n" + lateSet + "\r\n" + firmware + "\r\n", TryadReply{"get", "firmware", "1.2"}},
        {lateSet, std::nullopt},
        {kQuery + firmware, TryadReply{"get", "firmware", "1.2"}},  // the request echoed
        {kQuery, std::nullopt},
        {"\xC3\x28\xFF" + firmware, TryadReply{"get", "firmware", "1.2"}},
        {R"({"o":"error","v":"busy"})" + firmware, TryadReply{"get", "firmware", "1.2"}},
        {firmware + R"({"o":"get","v":"later"})", TryadReply{"get", "firmware", "1.2"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(TryadSerialLink::parse(row.bytes, kQuery), row.reply);
    }
    // A request without an operation of its own takes the first reply.
    EXPECT_EQ(TryadSerialLink::parse(lateSet + firmware, "S1[1/2]{\"o\":"), (TryadReply{"set", "", "ok"}));
}

TEST(TryadSerialLinkParseTest, BytesBeforeAnObjectStillOpenAreDecided) {
    const std::string lateSet = R"({"o":"set","v":"ok"})";
    EXPECT_EQ(TryadSerialLink::scan(lateSet + "noise", kQuery).decided, lateSet.size() + 5);
    EXPECT_EQ(TryadSerialLink::scan(lateSet + R"(x{"o":"ge)", kQuery).decided, lateSet.size() + 1);
    EXPECT_EQ(TryadSerialLink::scan("", kQuery).decided, 0u);
}

// Any device answering on the port can send this; printing it back recursed once per level.
TEST(TryadSerialLinkParseTest, AReplyNestedDeeperThanALimitIsNoReply) {
    const auto replyNesting = [](std::size_t levelsInValue) {
        return R"({"o":"x","v":)" + std::string(levelsInValue, '[') + std::string(levelsInValue, ']') + "}";
    };
    // The reply object is the first of 64 levels.
    EXPECT_EQ(TryadSerialLink::parse(replyNesting(63)),
              (TryadReply{"x", "", std::string(63, '[') + std::string(63, ']')}));
    EXPECT_EQ(TryadSerialLink::parse(replyNesting(64)), std::nullopt);
    EXPECT_EQ(TryadSerialLink::parse(replyNesting(200000)), std::nullopt);
    std::string deepObject = R"({"o":"x","t":"firmware","v":)";
    for (int i = 0; i < 100000; ++i) deepObject += R"({"a":)";
    deepObject += "1" + std::string(100000 + 1, '}');
    EXPECT_EQ(TryadSerialLink::parse(deepObject), std::nullopt);
}

TEST_F(TryadSerialLinkTest, DiscoversTheEmulatedPad) { EXPECT_EQ(link.discoverPort(), pad.portPath()); }

TEST_F(TryadSerialLinkTest, WorkedExampleArrivesInFiveFramesAndReassembles) {
    setBehaviour([](auto& b) { b.firmware = "0.9.4-beta"; });
    EXPECT_EQ(link.writeMacros({kWorkedExample}), "0.9.4-beta");

    std::vector<std::string> expectedFrames{kQuery};
    for (const auto& frame : TryadProtocol::frame(kWorkedExample, 1)) expectedFrames.push_back(frame);
    expectedFrames.push_back(kQuery);
    EXPECT_EQ(pad.frames(), expectedFrames);
    EXPECT_EQ(pad.commands(), (std::vector<std::string>{kQuery, kWorkedExample, kQuery}));
    const auto steps = pad.macro("P", 1);
    ASSERT_TRUE(steps.has_value());
    EXPECT_EQ(nlohmann::json::parse(*steps), nlohmann::json::parse(kWorkedExample).at("v"));
}

TEST_F(TryadSerialLinkTest, SequenceNumbersCycleFromOneToNine) {
    std::vector<std::string> commands;
    for (int key = 1; key <= 10; ++key) {
        commands.push_back(TryadProtocol::writeKeyMacro(key, "M", "click", {MacroEvent::down("A", 65)}, 1));
    }
    commands.push_back(R"({"o":"set"})");  // short: one unprefixed frame
    link.writeMacros(commands);

    const auto frames = pad.frames();
    std::vector<std::string> prefixes;
    for (std::size_t i = 1; i + 1 < frames.size(); ++i) prefixes.push_back(frames[i].substr(0, 7));
    const std::vector<std::string> expected{
        "S1[1/2]", "S1[2/2]", "S2[1/2]", "S2[2/2]", "S3[1/2]", "S3[2/2]", "S4[1/2]", "S4[2/2]",
        "S5[1/2]", "S5[2/2]", "S6[1/2]", "S6[2/2]", "S7[1/2]", "S7[2/2]", "S8[1/2]", "S8[2/2]",
        "S9[1/2]", "S9[2/2]", "S1[1/2]", "S1[2/2]", R"({"o":"s)",
    };
    EXPECT_EQ(prefixes, expected);
    const auto received = pad.commands();
    ASSERT_EQ(received.size(), commands.size() + 2);
    EXPECT_EQ(std::vector(received.begin() + 1, received.end() - 1), commands);
    for (int key = 1; key <= 10; ++key) EXPECT_EQ(pad.macro("M", key), R"([{"t":"down","k":"A","c":65}])") << key;
}

TEST_F(TryadSerialLinkTest, EmptyListStillChecksTwice) {
    EXPECT_EQ(link.writeMacros({}), "1.0.0");
    EXPECT_EQ(pad.commands(), (std::vector<std::string>{kQuery, kQuery}));
}

TEST_F(TryadSerialLinkTest, AcceptedReplyShapes) {
    const struct {
        const char* label;
        EmulatedTryad::Behaviour behaviour;
        TryadReply reply;
    } rows[] = {
        {"plain", {}, {"get", "firmware", "1.0.0"}},
        {"in pieces with noise before and a line end after", withChanges([](auto& b) {
             b.firmware = "2.0.1";
             b.replyPieces = 4;
             b.noiseBefore = "get firmware\r\n";
             b.trailer = "\r\n";
         }),
         {"get", "firmware", "2.0.1"}},
        {"numeric version", withChanges([](auto& b) { b.numericFirmware = 3; }), {"get", "firmware", "3"}},
        {"only an operation", withChanges([](auto& b) { b.rawReply = R"({"o":"get"})"; }), {"get", "", ""}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        pad.setBehaviour(row.behaviour);
        EXPECT_EQ(link.query(kQuery, 2.0), row.reply);
        EXPECT_EQ(link.writeMacros({kWorkedExample}), row.reply.value);
    }
}

TEST_F(TryadSerialLinkTest, ReplyWhoseOperationIsANumberRunsIntoTheTimeOut) {
    setBehaviour([](auto& b) { b.rawReply = R"({"o":1,"t":"firmware","v":"1.0.0"})"; });
    EXPECT_EQ(impatientLink.query(kQuery, kSilentSeconds), std::nullopt);
    EXPECT_EQ(failure([&] { impatientLink.writeMacros({}); }), TryadError::dormant());
}

TEST_F(TryadSerialLinkTest, QueryAnswersAnyCommandWithItsOwnOperation) {
    const std::string shortSet = R"({"o":"set","k":3,"m":"keyboard","e":"click","v":[],"r":1,"s":"R"})";
    EXPECT_EQ(link.query(shortSet, 2.0), (TryadReply{"set", "", "ok"}));
    EXPECT_EQ(pad.macro("R", 3), "[]");
    // The emulated firmware answers an unknown command with "o" "error": not an answer to "ping".
    EXPECT_EQ(impatientLink.query(R"({"o":"ping"})", kSilentSeconds), std::nullopt);
}

// The firmware answers each "set" once it is stored, which may be after the link has flushed its
// input for the check: those answers, noise and echoes stand in front of the check's reply.
TEST_F(TryadSerialLinkTest, AWriteTakesTheChecksReplyBehindLateAnswersNoiseAndEchoes) {
    const struct {
        const char* label;
        EmulatedTryad::Behaviour behaviour;
    } rows[] = {
        {"answers at once", {}},
        {"answers after the next request", withChanges([](auto& b) { b.setAnswerDelay = 40ms; })},
        {"late answers and echoes", withChanges([](auto& b) {
             b.setAnswerDelay = 40ms;
             b.echo = true;
         })},
        {"invalid UTF-8 before the reply", withChanges([](auto& b) {
             b.setAnswerDelay = 40ms;
             b.noiseBefore = "\xFF\xC3(\r\n";
         })},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        pad.setBehaviour(row.behaviour);
        const std::size_t before = pad.commands().size();
        EXPECT_EQ(link.writeMacros({kWorkedExample, kWorkedExample, kWorkedExample}), "1.0.0");
        EXPECT_EQ(pad.commands().size(), before + 5);
        EXPECT_EQ(link.query(kQuery, 2.0), (TryadReply{"get", "firmware", "1.0.0"}));
    }
}

// The pause between empty reads ends when the reply arrives, and never outlasts the time-out: with a
// pause of a minute the pad's answer is still taken, and a silent pad still gives up at its deadline.
TEST_F(TryadSerialLinkTest, AReplyEndsThePauseBetweenReads) {
    TryadSerialLink slowReader{world, {.settle = 1ms, .firmwareCheck = 2s, .emptyReadPause = 60s, .framePause = 2ms}};
    EXPECT_EQ(slowReader.query(kQuery, 30.0), (TryadReply{"get", "firmware", "1.0.0"}));
    EXPECT_EQ(slowReader.writeMacros({kWorkedExample}), "1.0.0");

    setBehaviour([](auto& b) { b.answerLimit = 0; });
    EXPECT_EQ(slowReader.query(kQuery, kSilentSeconds), std::nullopt);
}

TEST_F(TryadSerialLinkTest, ZeroTimeOutSendsButDoesNotWait) {
    EXPECT_EQ(link.query(kQuery, 0.0), std::nullopt);
    EXPECT_TRUE(pad.waitForCommands(1, 2s));
    EXPECT_EQ(pad.commands(), std::vector<std::string>{kQuery});
}

TEST_F(TryadSerialLinkTest, SilentPadIsDormantAndGetsNoFrame) {
    setBehaviour([](auto& b) { b.answerLimit = 0; });
    EXPECT_EQ(impatientLink.query(kQuery, kSilentSeconds), std::nullopt);
    EXPECT_EQ(failure([&] { impatientLink.writeMacros({kWorkedExample, kWorkedExample}); }),
              TryadError::dormant());
    ASSERT_TRUE(pad.waitForCommands(2, 2s));
    EXPECT_EQ(pad.frames(), (std::vector<std::string>{kQuery, kQuery}));
    EXPECT_EQ(pad.macro("P", 1), std::nullopt);
}

TEST_F(TryadSerialLinkTest, PadLostMidWriteFailsTheHealthCheck) {
    setBehaviour([](auto& b) { b.answerLimit = 1; });
    EXPECT_EQ(failure([&] { impatientLink.writeMacros({kWorkedExample}); }), TryadError::healthCheckFailed());
    EXPECT_EQ(pad.commands(), (std::vector<std::string>{kQuery, kWorkedExample, kQuery}));
}

TEST_F(TryadSerialLinkTest, EveryPathClosesThePort) {
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator{});
    };
    const auto before = openDescriptors();
    link.query(kQuery, 2.0);
    link.writeMacros({kWorkedExample});
    setBehaviour([](auto& b) { b.answerLimit = 3; });  // answers one more check: lost mid-write
    EXPECT_THROW(impatientLink.writeMacros({}), TryadError);
    EXPECT_THROW(impatientLink.writeMacros({}), TryadError);  // dormant
    EXPECT_EQ(impatientLink.query(kQuery, kSilentSeconds), std::nullopt);
    EXPECT_EQ(openDescriptors(), before);
}

// A program the app starts (the desktop's URL opener, say) must not inherit the pad's port.
TEST_F(TryadSerialLinkTest, EveryDescriptorOnThePortIsClosedOnExec) {
    const std::filesystem::path terminal = std::filesystem::canonical(pad.portPath());
    struct Look {
        std::size_t onTerminal = 0;
        std::vector<int> inherited;
    };
    std::mutex mutex;
    std::vector<Look> looks;
    // Taken on the pad's side while the link that sent the command still has the port open.
    setBehaviour([&](auto& b) {
        b.onCommand = [&](const std::string&) {
            Look look;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
                std::error_code ignored;
                const auto target = std::filesystem::read_symlink(entry.path(), ignored);
                if (target != terminal && target.filename() != "ptmx") continue;
                const int fd = std::stoi(entry.path().filename().string());
                if (target == terminal) ++look.onTerminal;
                const int flags = ::fcntl(fd, F_GETFD);
                if (flags >= 0 && (flags & FD_CLOEXEC) == 0) look.inherited.push_back(fd);
            }
            const std::lock_guard lock(mutex);
            looks.push_back(look);
        };
    });
    link.query(kQuery, 2.0);
    link.writeMacros({kWorkedExample});

    const std::lock_guard lock(mutex);
    ASSERT_EQ(looks.size(), 4u);  // the query, and the write's check, command and check
    for (const auto& look : looks) {
        EXPECT_GE(look.onTerminal, 2u);  // the pad's own end and the link's
        EXPECT_EQ(look.inherited, std::vector<int>{});
    }
}

const std::string kShortCommand = R"({"o":"set","k":2,"m":"keyboard","e":"click","v":[],"r":1,"s":"P"})";

// The pad's side stops reading with the port's queue full, so writes to the port stop going
// through: a frame that cannot be finished within the frame pause ends the write with the system's
// text; a check the port does not take is a check without a reply.
TEST(TryadSerialLinkJamTest, APortThatTakesNoMoreFailsWithTheSystemsText) {
    const struct {
        const char* label;
        std::size_t jamAfter;
        std::vector<std::string> commands;
        std::size_t arrived;
        ErrorKind failure;
    } rows[] = {
        {"frames of a long command", 1, {kWorkedExample}, 1, ErrorKind::io},
        {"the check after a short command", 2, {kShortCommand}, 2, ErrorKind::healthCheckFailed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ManualEventLoop loop;
        SimWorld world{loop};
        EmulatedTryad pad{world};
        pad.setBehaviour(withChanges([&](auto& b) { b.jam = EmulatedTryad::Jam{row.jamAfter, std::nullopt}; }));
        // The pad jams on its own thread once a command arrived; a long frame pause lets it finish
        // filling the queue before the link's next write even on a loaded machine.
        TryadSerialLink link{world, {.settle = 1ms, .firmwareCheck = 2s, .emptyReadPause = 1ms, .framePause = 300ms}};
        const TryadError stuck = TryadError::io("write " + pad.portPath() + ": Resource temporarily unavailable");

        EXPECT_EQ(failure([&] { link.writeMacros(row.commands); }), row.failure == ErrorKind::io ? stuck : TryadError::healthCheckFailed());
        EXPECT_EQ(pad.commands().size(), row.arrived);
        // A request the port does not take gets no reply.
        EXPECT_EQ(link.query(kQuery, kSilentSeconds), std::nullopt);
        EXPECT_EQ(failure([&] { link.writeMacros(row.commands); }), TryadError::dormant());
    }
}

TEST_F(TryadSerialLinkTest, AFrameIsWrittenWholeOnceThePortTakesMoreWithinThePause) {
    // The pad's side reads on after a moment, well inside the frame pause.
    setBehaviour([](auto& b) { b.jam = EmulatedTryad::Jam{1, 20ms}; });
    TryadSerialLink patientLink{world, {.settle = 1ms, .firmwareCheck = 2s, .emptyReadPause = 1ms, .framePause = 1s}};
    EXPECT_EQ(patientLink.writeMacros({kShortCommand}), "1.0.0");
    EXPECT_EQ(pad.commands(), (std::vector<std::string>{kQuery, kShortCommand, kQuery}));
    EXPECT_EQ(pad.macro("P", 2), "[]");
}

// A conformer without its own write, answering from a script.
class ScriptedLink final : public TryadLinking {
public:
    struct Sent {
        std::string text;
        double timeoutSeconds;
        bool operator==(const Sent&) const = default;
    };

    explicit ScriptedLink(std::vector<std::optional<TryadReply>> replies) : replies_(std::move(replies)) {}

    std::optional<std::string> discoverPort() override { return "/dev/cu.usbmodem0"; }
    std::optional<TryadReply> query(std::string_view text, double timeoutSeconds) override {
        sent.push_back({std::string(text), timeoutSeconds});
        if (next_ >= replies_.size()) return std::nullopt;
        return replies_[next_++];
    }

    std::vector<Sent> sent;

private:
    std::vector<std::optional<TryadReply>> replies_;
    std::size_t next_ = 0;
};

TEST(TryadLinkingTest, DefaultWriteSendsEveryFrameAsAQuery) {
    const TryadReply firmware{"get", "firmware", "4.2"};
    const std::string shortCommand = R"({"o":"set","k":2})";
    std::vector<std::optional<TryadReply>> replies(1, firmware);
    for (int i = 0; i < 5 + 1 + 8; ++i) replies.emplace_back(std::nullopt);  // frame replies are ignored
    replies.emplace_back(TryadReply{"get", "firmware", "4.3"});
    ScriptedLink link(replies);

    std::vector<std::string> commands{kWorkedExample, shortCommand};
    for (int i = 0; i < 8; ++i) commands.push_back(shortCommand);
    EXPECT_EQ(link.writeMacros(commands), "4.3");

    std::vector<ScriptedLink::Sent> expected{{kQuery, 3.0}};
    for (const auto& frame : TryadProtocol::frame(kWorkedExample, 1)) expected.push_back({frame, 0.2});
    for (int i = 0; i < 9; ++i) expected.push_back({shortCommand, 0.2});
    expected.push_back({kQuery, 3.0});
    EXPECT_EQ(link.sent, expected);
}

TEST(TryadLinkingTest, DefaultWriteFailsLikeTheSerialLink) {
    const TryadReply firmware{"get", "firmware", "4.2"};
    ScriptedLink silent({});
    EXPECT_EQ(failure([&] { silent.writeMacros({kWorkedExample}); }), TryadError::dormant());
    EXPECT_EQ(silent.sent.size(), 1u);

    ScriptedLink lost({firmware});
    EXPECT_EQ(failure([&] { lost.writeMacros({}); }), TryadError::healthCheckFailed());
    EXPECT_EQ(lost.sent.size(), 2u);
}

}  // namespace
}  // namespace quillbeam
