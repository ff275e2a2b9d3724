#include "QuillbeamWispViewModels/PortableWriteViewModel.hpp"

#include "QuillbeamPlatform/ManualBackgroundWork.hpp"
#include "QuillbeamPlatform/ManualEventLoop.hpp"
#include "QuillbeamPlatform/Sim/EmulatedTryad.hpp"
#include "QuillbeamPlatform/Sim/SimWorld.hpp"
#include "QuillbeamPlatform/ThreadBackgroundWork.hpp"
#include "QuillbeamWispCore/L10n.hpp"
#include "QuillbeamWispEngine/TryadSerialLink.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillbeam {

// Readable failures.
void PrintTo(const PortableWriteViewModel::WriteStatus& status, std::ostream* out) {
    using Kind = PortableWriteViewModel::WriteStatus::Kind;
    switch (status.kind()) {
        case Kind::idle: *out << "idle"; return;
        case Kind::writing: *out << "writing"; return;
        case Kind::waiting: *out << "waiting"; return;
        case Kind::needPad: *out << "needPad"; return;
        case Kind::error: *out << "error(" << ::testing::PrintToString(status.asError()->text) << ")"; return;
        case Kind::done: {
            const auto& done = *status.asDone();
            *out << "done(" << ::testing::PrintToString(done.firmware) << ", " << ::testing::PrintToString(done.modes)
                 << ", " << ::testing::PrintToString(done.skippedByMode) << ")";
            return;
        }
    }
}

namespace {

using namespace std::chrono_literals;
using WriteStatus = PortableWriteViewModel::WriteStatus;
using ModeMappings = PortableWriteViewModel::ModeMappings;
using Skipped = std::map<std::string, std::vector<int>>;

// The longest any passing test waits for a worker thread; a failing one gives up after it.
constexpr auto kPostTimeout = 900ms;

const std::string kMidWriteEn = "Pad stopped responding mid-write — reconnect (replug) the Tryad and try again.";
const std::string kNothingEn = "Nothing to write yet — record a key first.";

KeyMapping bind(int key, Output output, std::optional<std::string> label = std::nullopt) {
    return {key, std::move(output), std::move(label)};
}
Output commandC() { return Output::chord({Modifier::command}, Key("c")); }
Output typing(const char* name) { return Output::sequence({Key(name)}); }
Output f1() { return Output::chord({}, Key("f1")); }

// Profiles P (key 2 Command+C, key 1 "a"), M (nothing) and R (key 3 F1).
const std::vector<ModeMappings> kExample{
    {"P", {bind(2, commandC()), bind(1, typing("a"))}},
    {"M", {}},
    {"R", {bind(3, f1())}},
};
const std::string kP1 =
    R"({"o":"set","k":1,"m":"keyboard","e":"click","v":[{"t":"down","k":"A","c":65},{"t":"wait","ms":30},)"
    R"({"t":"up","k":"A","c":65}],"r":1,"s":"P"})";
const std::string kP2 =
    R"({"o":"set","k":2,"m":"keyboard","e":"click","v":[{"t":"down","k":"Meta","c":91},{"t":"wait","ms":30},)"
    R"({"t":"down","k":"C","c":67},{"t":"wait","ms":30},{"t":"up","k":"C","c":67},{"t":"wait","ms":30},)"
    R"({"t":"up","k":"Meta","c":91}],"r":1,"s":"P"})";

// Answers writeMacros from a script and records every call. Optionally holds the write until the
// test lets it go, to change things while it runs.
class FakeLink final : public TryadLinking {
public:
    using Answer = std::function<std::string()>;

    explicit FakeLink(Answer answer = [] { return std::string("1.0.0"); }, bool gated = false)
        : answer_(std::move(answer)), gated_(gated) {}

    std::optional<std::string> discoverPort() override {
        record("discoverPort");
        return "/dev/cu.usbmodem0";
    }
    std::optional<TryadReply> query(std::string_view text, double) override {
        record("query " + std::string(text));
        return std::nullopt;
    }
    std::string writeMacros(const std::vector<std::string>& commands) override {
        {
            std::unique_lock lock(mutex_);
            calls_.push_back("writeMacros");
            writes_.push_back(commands);
            const std::size_t turn = entered_++;
            changed_.notify_all();
            // Each write waits for a release of its own, so a later write cannot slip past the test.
            if (gated_) changed_.wait_for(lock, kPostTimeout, [this, turn] { return released_ > turn; });
        }
        return answer_();
    }

    bool waitUntilEntered(std::size_t count = 1) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPostTimeout, [this, count] { return entered_ >= count; });
    }
    void release() {
        const std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    std::vector<std::string> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::vector<std::string>> writes() const {
        const std::lock_guard lock(mutex_);
        return writes_;
    }

private:
    void record(std::string call) {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    Answer answer_;
    const bool gated_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t entered_ = 0;
    std::size_t released_ = 0;
    std::vector<std::string> calls_;
    std::vector<std::vector<std::string>> writes_;
};

template <typename Failure>
FakeLink::Answer failing(Failure failure) {
    return [failure]() -> std::string { throw failure; };
}

class LanguageGuard {
public:
    LanguageGuard() : saved_(L10n::current()) {}
    ~LanguageGuard() { L10n::setCurrent(saved_); }
    LanguageGuard(const LanguageGuard&) = delete;
    LanguageGuard& operator=(const LanguageGuard&) = delete;

private:
    AppLanguage saved_;
};

// A view model whose writes run when the test says: the background work, then the main loop's
// step that publishes the outcome.
struct ManualDesk {
    explicit ManualDesk(std::shared_ptr<TryadLinking> link) : model(std::move(link), loop, background) {}

    // Runs a write to its end.
    WriteStatus write(std::vector<ModeMappings> pairs) {
        model.writeAll(std::move(pairs));
        EXPECT_EQ(model.status(), WriteStatus::writing());
        EXPECT_EQ(background.runAll(), 1u);
        EXPECT_EQ(model.status(), WriteStatus::writing());  // published only by the main loop
        loop.runUntilIdle();
        return model.status();
    }

    ManualEventLoop loop;
    ManualBackgroundWork background;
    PortableWriteViewModel model;
};

class PortableWriteViewModelTest : public ::testing::Test {
protected:
    PortableWriteViewModelTest() { L10n::setCurrent(AppLanguage::en); }

    WriteStatus write(std::vector<ModeMappings> pairs) { return desk.write(std::move(pairs)); }

    LanguageGuard language;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    ManualDesk desk{link};
    ManualEventLoop& loop = desk.loop;
    ManualBackgroundWork& background = desk.background;
    PortableWriteViewModel* model = &desk.model;
};

TEST_F(PortableWriteViewModelTest, StartsIdleWithItsLink) {
    EXPECT_EQ(model->status(), WriteStatus::idle());
    EXPECT_EQ(model->link(), link);
}

TEST_F(PortableWriteViewModelTest, ExampleWritesPKeysInOrderAndSkipsF1) {
    int notifications = 0;
    const Subscription subscription = model->subscribeScoped([&] { ++notifications; });
    model->writeAll(kExample);
    EXPECT_EQ(model->status(), WriteStatus::writing());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(link->calls().empty());

    EXPECT_EQ(background.runAll(), 1u);
    EXPECT_EQ(model->status(), WriteStatus::writing());  // published only by the main loop
    loop.runUntilIdle();
    EXPECT_EQ(model->status(), WriteStatus::done("1.0.0", {"P", "R"}, {{"R", {3}}}));
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(link->writes(), (std::vector<std::vector<std::string>>{{kP1, kP2}}));
    EXPECT_EQ(link->calls(), std::vector<std::string>{"writeMacros"});
}

// Each command as mode, key id and the first key the macro presses.
std::vector<std::string> summary(const std::vector<std::string>& commands) {
    std::vector<std::string> lines;
    for (const auto& command : commands) {
        const auto json = nlohmann::json::parse(command);
        lines.push_back(json.at("s").get<std::string>() + std::to_string(json.at("k").get<int>()) + ":" +
                        json.at("v").at(0).at("k").get<std::string>());
    }
    return lines;
}

TEST(PortableWriteViewModelPlanTest, ModesInGivenOrderKeysAscendingSkippedPerMode) {
    // Enough mappings that an unstable sort would show: keys 2, 1, 2, 1, ... typing a, b, c, ...
    std::vector<KeyMapping> interleaved;
    for (char letter = 'a'; letter <= 'x'; ++letter) {
        const bool two = (letter - 'a') % 2 == 0;
        interleaved.push_back(bind(two ? 2 : 1, Output::sequence({Key(std::string(1, letter))})));
    }

    const struct {
        const char* label;
        std::vector<ModeMappings> pairs;
        std::vector<std::string> commands;
        std::vector<std::string> modes;
        Skipped skipped;
    } rows[] = {
        {"modes keep their order, keys are sorted",
         {{"R", {bind(3, typing("c")), bind(1, typing("a"))}}, {"P", {bind(2, typing("b"))}}},
         {"R1:A", "R3:C", "P2:B"},
         {"R", "P"},
         {}},
        // What the editor shows of a key bound more than once is its first binding; the pad
        // would keep the last one written.
        {"a key bound more than once writes only its first binding", {{"M", interleaved}}, {"M1:B", "M2:A"}, {"M"}, {}},
        {"a key bound more than once is skipped once, for its first binding",
         {{"P", {bind(2, f1()), bind(1, typing("a")), bind(2, typing("b")), bind(1, f1())}}},
         {"P1:A"},
         {"P"},
         {{"P", {2}}}},
        {"skipped keys ascending, in every mode that has them",
         {{"P", {bind(3, f1()), bind(1, typing("volume_increment")), bind(2, typing("a"))}},
          {"M", {bind(2, Output::chord({Modifier::shift}, Key("f5")))}}},
         {"P2:A"},
         {"P", "M"},
         {{"P", {1, 3}}, {"M", {2}}}},
        {"two profiles of one mode: its skipped keys still ascending, each once",
         {{"P", {bind(3, f1())}}, {"P", {bind(1, f1()), bind(3, f1())}}},
         {},
         {"P", "P"},
         {{"P", {1, 3}}}},
        {"labels play no part",
         {{"P", {bind(1, typing("a"), "Copy")}}},
         {"P1:A"},
         {"P"},
         {}},
        {"a single modifier uses its sided name",
         {{"R", {bind(1, Output::modifiers({Modifier::rightOption}))}}},
         {"R1:AltRight"},
         {"R"},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto link = std::make_shared<FakeLink>([] { return std::string("2.0"); });
        ManualDesk desk(link);
        EXPECT_EQ(desk.write(row.pairs), WriteStatus::done("2.0", row.modes, row.skipped));
        ASSERT_EQ(link->writes().size(), 1u);
        EXPECT_EQ(summary(link->writes()[0]), row.commands);
    }
}

TEST_F(PortableWriteViewModelTest, EverythingSkippedStillWritesTheEmptyList) {
    EXPECT_EQ(write({{"P", {bind(2, f1()), bind(1, f1())}}, {"R", {bind(3, typing("f12"))}}}),
              WriteStatus::done("1.0.0", {"P", "R"}, {{"P", {1, 2}}, {"R", {3}}}));
    EXPECT_EQ(link->writes(), (std::vector<std::vector<std::string>>{{}}));
}

TEST_F(PortableWriteViewModelTest, NothingToWriteLeavesTheLinkAlone) {
    const std::vector<ModeMappings> rows[] = {{}, {{"P", {}}, {"M", {}}, {"R", {}}}};
    for (const auto& pairs : rows) {
        SCOPED_TRACE(pairs.size());
        EXPECT_EQ(write(pairs), WriteStatus::error(kNothingEn));
    }
    EXPECT_EQ(link->calls(), std::vector<std::string>{});
}

TEST(PortableWriteViewModelFailureTest, LinkFailuresBecomeStatuses) {
    const struct {
        const char* label;
        FakeLink::Answer answer;
        WriteStatus status;
    } rows[] = {
        {"no port", failing(TryadError::noPort()), WriteStatus::needPad()},
        {"silent before writing", failing(TryadError::dormant()), WriteStatus::needPad()},
        {"silent after writing", failing(TryadError::healthCheckFailed()), WriteStatus::error(kMidWriteEn)},
        {"busy port", failing(TryadError::io(TryadError::Operation::open, "/dev/cu.usbmodem1101", "Resource busy")),
         WriteStatus::error("Couldn't open the pad's port /dev/cu.usbmodem1101: Resource busy.")},
        {"attributes unreadable",
         failing(TryadError::io(TryadError::Operation::configure, "/dev/cu.usbmodem1101", "Not a terminal")),
         WriteStatus::error("Couldn't set up the pad's port /dev/cu.usbmodem1101: Not a terminal.")},
        {"port stuck", failing(TryadError::io(TryadError::Operation::write, "/dev/cu.usbmodem1101",
                                              "Resource temporarily unavailable")),
         WriteStatus::error("Couldn't write to the pad's port /dev/cu.usbmodem1101: Resource temporarily unavailable.")},
        // Another link's failure text, without parts, is shown as it stands.
        {"io text alone", failing(TryadError::io(std::string("it's \"x\"\\\t", 9))),
         WriteStatus::error(std::string("it's \"x\"\\\t", 9))},
        {"another kind of failure", failing(std::runtime_error("port vanished")), WriteStatus::error("port vanished")},
        {"not even an exception", failing(7), WriteStatus::error("unknown error")},
        {"empty firmware text", [] { return std::string(); }, WriteStatus::done("", {"P", "R"}, {{"R", {3}}})},
    };
    const LanguageGuard language;
    L10n::setCurrent(AppLanguage::en);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ManualDesk desk(std::make_shared<FakeLink>(row.answer));
        EXPECT_EQ(desk.write(kExample), row.status);
    }
}

TEST(PortableWriteViewModelLanguageTest, TextsAreLookedUpWhenPublished) {
    const struct {
        const char* label;
        FakeLink::Answer answer;
        std::vector<ModeMappings> pairs;
        L10n::Key key;
    } rows[] = {
        {"nothing to write", {}, {{"P", {}}}, L10n::Key::errNothingToWrite},
        {"mid-write", failing(TryadError::healthCheckFailed()), kExample, L10n::Key::errMidWrite},
    };
    const LanguageGuard language;
    for (const auto& row : rows) {
        for (const auto& [before, after] : {std::pair{AppLanguage::en, AppLanguage::zhHans},
                                           std::pair{AppLanguage::zhHans, AppLanguage::en}}) {
            SCOPED_TRACE(std::string(row.label) + " to " + std::string(rawValue(after)));
            L10n::setCurrent(before);
            ManualDesk desk(std::make_shared<FakeLink>(row.answer));
            desk.model.writeAll(row.pairs);
            // The work is done and its result waits for the main loop.
            ASSERT_EQ(desk.background.runAll(), 1u);
            L10n::setCurrent(after);
            desk.loop.runUntilIdle();
            EXPECT_EQ(desk.model.status(), WriteStatus::error(std::string(L10n::text(row.key, after))));
        }
    }
}

TEST(PortableWriteViewModelLanguageTest, APortFailureIsASentenceInTheLanguageWhenPublished) {
    const LanguageGuard language;
    L10n::setCurrent(AppLanguage::en);
    ManualDesk desk(std::make_shared<FakeLink>(
        failing(TryadError::io(TryadError::Operation::write, "/dev/cu.usbmodem1101", "Resource temporarily unavailable"))));
    desk.model.writeAll(kExample);
    ASSERT_EQ(desk.background.runAll(), 1u);
    L10n::setCurrent(AppLanguage::zhHans);
    desk.loop.runUntilIdle();
    EXPECT_EQ(desk.model.status(),
              WriteStatus::error("\u65E0\u6CD5\u5199\u5165\u952E\u76D8\u7684\u4E32\u53E3 /dev/cu.usbmodem1101\uFF1A"
                                 "Resource temporarily unavailable\u3002"));
}

TEST(PortableWriteViewModelLanguageTest, LanguageChangedWhileTheLinkWrites) {
    const LanguageGuard language;
    L10n::setCurrent(AppLanguage::en);
    ManualDesk desk(std::make_shared<FakeLink>([]() -> std::string {
        L10n::setCurrent(AppLanguage::zhHans);
        throw TryadError::healthCheckFailed();
    }));
    PortableWriteViewModel* const model = &desk.model;
    EXPECT_EQ(desk.write(kExample),
              WriteStatus::error(std::string(L10n::text(L10n::Key::errMidWrite, AppLanguage::zhHans))));
    EXPECT_EQ(model->status(), WriteStatus::error(std::string(L10n::text(L10n::Key::errMidWrite, AppLanguage::zhHans))));
    // The text was fixed when it was published.
    L10n::setCurrent(AppLanguage::en);
    EXPECT_EQ(model->status(), WriteStatus::error(std::string(L10n::text(L10n::Key::errMidWrite, AppLanguage::zhHans))));
}

TEST(PortableWriteViewModelClearTest, OnlyNeedPadTurnsIdle) {
    const struct {
        const char* label;
        std::optional<FakeLink::Answer> answer;  // none: never written
        WriteStatus before;
        WriteStatus after;
    } rows[] = {
        {"idle", std::nullopt, WriteStatus::idle(), WriteStatus::idle()},
        {"need pad", failing(TryadError::noPort()), WriteStatus::needPad(), WriteStatus::idle()},
        {"done", [] { return std::string("1.0.0"); }, WriteStatus::done("1.0.0", {"P", "R"}, {{"R", {3}}}),
         WriteStatus::done("1.0.0", {"P", "R"}, {{"R", {3}}})},
        {"error", failing(TryadError::io("tcgetattr failed")), WriteStatus::error("tcgetattr failed"),
         WriteStatus::error("tcgetattr failed")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ManualDesk desk(std::make_shared<FakeLink>(row.answer.value_or(nullptr)));
        PortableWriteViewModel* const model = &desk.model;
        if (row.answer) desk.write(kExample);
        ASSERT_EQ(model->status(), row.before);
        int notifications = 0;
        const Subscription subscription = model->subscribeScoped([&] { ++notifications; });
        model->clearNeedPad();
        EXPECT_EQ(model->status(), row.after);
        EXPECT_EQ(notifications, row.before == row.after ? 0 : 1);
    }
}

TEST_F(PortableWriteViewModelTest, ClearWhileWritingChangesNothing) {
    model->writeAll(kExample);
    model->clearNeedPad();
    EXPECT_EQ(model->status(), WriteStatus::writing());
    background.runAll();
    loop.runUntilIdle();
    EXPECT_EQ(model->status().kind(), WriteStatus::Kind::done);
}

TEST_F(PortableWriteViewModelTest, AWriteAllWhileWritingDoesNothing) {
    int notifications = 0;
    const Subscription subscription = model->subscribeScoped([&] { ++notifications; });
    model->writeAll(kExample);
    model->writeAll({{"M", {bind(1, typing("a"))}}});
    EXPECT_EQ(notifications, 1);
    // One write runs, so its outcome is the status: no second write is left running after it.
    EXPECT_EQ(background.queuedCount(), 1u);
    background.runAll();
    loop.runUntilIdle();
    EXPECT_EQ(model->status(), WriteStatus::done("1.0.0", {"P", "R"}, {{"R", {3}}}));
    EXPECT_EQ(link->writes(), (std::vector<std::vector<std::string>>{{kP1, kP2}}));
    EXPECT_EQ(background.queuedCount(), 0u);
    EXPECT_EQ(notifications, 2);
}

TEST_F(PortableWriteViewModelTest, RefusedBackgroundWorkEndsTheWrite) {
    background.stop();
    std::vector<WriteStatus> seen;
    const Subscription subscription = model->subscribeScoped([&] { seen.push_back(model->status()); });
    model->writeAll(kExample);
    EXPECT_EQ(model->status(), WriteStatus::error(std::generic_category().message(EAGAIN)));
    EXPECT_EQ(seen, std::vector<WriteStatus>{model->status()}) << "one notification, with the final status";
    EXPECT_TRUE(link->calls().empty());
}

TEST(PortableWriteViewModelLifetimeTest, AnOutcomeArrivingAfterTheModelWentIsDropped) {
    const auto link = std::make_shared<FakeLink>();
    ManualEventLoop loop;
    ManualBackgroundWork background;
    auto model = std::make_unique<PortableWriteViewModel>(link, loop, background);
    model->writeAll(kExample);
    model.reset();  // the panel went away mid-write
    EXPECT_EQ(background.runAll(), 1u);
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.runUntilIdle();
    EXPECT_EQ(link->writes().size(), 1u);
}

// Two write panels of one process over the one link: say the window closed mid-write and a new one
// opened. Their writes take turns on the port.
class PortableWriteTurnsTest : public ::testing::Test {
protected:
    PortableWriteTurnsTest() { L10n::setCurrent(AppLanguage::en); }

    std::unique_ptr<PortableWriteViewModel> panel() {
        return std::make_unique<PortableWriteViewModel>(link, loop, background);
    }
    // The write that holds the port runs to its end and publishes; the next one, if any, starts.
    void finishOne() {
        EXPECT_EQ(background.runAll(), 1u);
        loop.runUntilIdle();
    }

    LanguageGuard language;
    ManualEventLoop loop;
    ManualBackgroundWork background;
    std::shared_ptr<FakeLink> link = std::make_shared<FakeLink>();
    const std::vector<ModeMappings> kOther{{"M", {bind(1, typing("a"))}}};
};

TEST_F(PortableWriteTurnsTest, ASecondWriteOnTheSamePortWaitsForTheFirstAndSaysSo) {
    const auto first = panel();
    const auto second = panel();
    first->writeAll(kExample);
    std::vector<WriteStatus> seen;
    const Subscription subscription = second->subscribeScoped([&] { seen.push_back(second->status()); });
    second->writeAll(kOther);
    EXPECT_EQ(first->status(), WriteStatus::writing());
    EXPECT_EQ(second->status(), WriteStatus::waiting());
    EXPECT_EQ(background.queuedCount(), 1u) << "only the first write runs";
    second->writeAll(kOther);  // a second click while waiting changes nothing
    EXPECT_EQ(background.queuedCount(), 1u);

    finishOne();
    EXPECT_EQ(first->status(), WriteStatus::done("1.0.0", {"P", "R"}, {{"R", {3}}}));
    EXPECT_EQ(second->status(), WriteStatus::writing());
    finishOne();
    EXPECT_EQ(second->status(), WriteStatus::done("1.0.0", {"M"}, {}));
    EXPECT_EQ(seen, (std::vector<WriteStatus>{WriteStatus::waiting(), WriteStatus::writing(),
                                              WriteStatus::done("1.0.0", {"M"}, {})}));
    ASSERT_EQ(link->writes().size(), 2u);
    EXPECT_EQ(link->writes()[0], (std::vector<std::string>{kP1, kP2}));
    EXPECT_EQ(link->writes()[1].size(), 1u);
}

TEST_F(PortableWriteTurnsTest, APanelThatWentMidWriteStillHoldsThePortUntilItsWriteEnds) {
    auto closed = panel();
    closed->writeAll(kExample);
    closed.reset();
    const auto reopened = panel();
    reopened->writeAll(kOther);
    EXPECT_EQ(reopened->status(), WriteStatus::waiting());
    finishOne();
    EXPECT_EQ(reopened->status(), WriteStatus::writing());
    finishOne();
    EXPECT_EQ(reopened->status(), WriteStatus::done("1.0.0", {"M"}, {}));
    EXPECT_EQ(link->writes().size(), 2u);
}

TEST_F(PortableWriteTurnsTest, AWaitingPanelThatWentIsPassedOver) {
    const auto first = panel();
    auto gone = panel();
    const auto third = panel();
    first->writeAll(kExample);
    gone->writeAll(kExample);
    third->writeAll(kOther);
    gone.reset();
    finishOne();
    EXPECT_EQ(third->status(), WriteStatus::writing());
    finishOne();
    EXPECT_EQ(third->status(), WriteStatus::done("1.0.0", {"M"}, {}));
    EXPECT_EQ(link->writes().size(), 2u);
    EXPECT_EQ(background.queuedCount(), 0u);
}

TEST_F(PortableWriteTurnsTest, AWriteThatCannotStartPassesThePortOn) {
    const auto first = panel();
    const auto second = panel();
    first->writeAll(kExample);
    second->writeAll(kOther);
    EXPECT_EQ(background.runAll(), 1u);
    background.stop();  // quitting: the next write is refused
    loop.runUntilIdle();
    EXPECT_EQ(second->status(), WriteStatus::error(std::generic_category().message(EAGAIN)));
    EXPECT_FALSE(link->writeTurns().taken());
}

// Real threads: the second write never enters the link while the first is inside it.
TEST(PortableWriteTurnsOnThreadsTest, TheLinkSeesOneWriteAtATime) {
    const auto link = std::make_shared<FakeLink>([] { return std::string("1.0.0"); }, true);
    ManualEventLoop loop;
    ThreadBackgroundWork background;
    PortableWriteViewModel first(link, loop, background);
    PortableWriteViewModel second(link, loop, background);
    first.writeAll(kExample);
    ASSERT_TRUE(link->waitUntilEntered());
    second.writeAll({{"M", {bind(1, typing("a"))}}});
    EXPECT_EQ(second.status(), WriteStatus::waiting());
    EXPECT_EQ(link->writes().size(), 1u);
    link->release();
    ASSERT_TRUE(loop.waitForPosted(5s));
    loop.runUntilIdle();
    EXPECT_EQ(first.status(), WriteStatus::done("1.0.0", {"P", "R"}, {{"R", {3}}}));
    EXPECT_EQ(second.status(), WriteStatus::writing());
    ASSERT_TRUE(link->waitUntilEntered(2));
    EXPECT_EQ(link->writes().size(), 2u);
    link->release();
    ASSERT_TRUE(loop.waitForPosted(5s));
    loop.runUntilIdle();
    EXPECT_EQ(second.status(), WriteStatus::done("1.0.0", {"M"}, {}));
    EXPECT_EQ(link->writes().size(), 2u);
}

TEST_F(PortableWriteViewModelTest, LaterWriteStartsAgainFromAnyStatus) {
    EXPECT_EQ(write({{"P", {}}}), WriteStatus::error(kNothingEn));
    EXPECT_EQ(write(kExample), WriteStatus::done("1.0.0", {"P", "R"}, {{"R", {3}}}));
    EXPECT_EQ(write({{"M", {bind(1, typing("a"))}}}), WriteStatus::done("1.0.0", {"M"}, {}));
    EXPECT_EQ(link->writes().size(), 2u);
}

// ---- over the serial link, with the emulated firmware on a pseudo-terminal ----

TryadSerialLink::Timing fastTiming(std::chrono::nanoseconds firmwareCheck) {
    return {.settle = 1ms, .firmwareCheck = firmwareCheck, .emptyReadPause = 1ms, .framePause = 1ms};
}
constexpr auto kAnsweredCheck = 500ms;  // the emulated pad answers within milliseconds
constexpr auto kSilentCheck = 40ms;

// Runs a write to its end over the world's serial port on the background threads the app uses.
WriteStatus writtenOnThreads(ManualEventLoop& loop, SimWorld& world, TryadSerialLink::Timing timing,
                             std::vector<ModeMappings> pairs) {
    ThreadBackgroundWork background;
    PortableWriteViewModel model(std::make_shared<TryadSerialLink>(world, timing), loop, background);
    model.writeAll(std::move(pairs));
    EXPECT_EQ(model.status(), WriteStatus::writing());
    EXPECT_TRUE(loop.waitForPosted(5s));
    loop.runUntilIdle();
    return model.status();
}

class PortableWriteOverSerialTest : public ::testing::Test {
protected:
    PortableWriteOverSerialTest() { L10n::setCurrent(AppLanguage::en); }

    WriteStatus writeOver(std::chrono::nanoseconds firmwareCheck, std::vector<ModeMappings> pairs) {
        return writtenOnThreads(loop, world, fastTiming(firmwareCheck), std::move(pairs));
    }

    LanguageGuard language;
    ManualEventLoop loop;
    SimWorld world{loop};
};

TEST_F(PortableWriteOverSerialTest, ExampleReachesThePad) {
    EmulatedTryad pad{world};
    EmulatedTryad::Behaviour behaviour;
    behaviour.firmware = "0.9.4-beta";
    pad.setBehaviour(behaviour);
    EXPECT_EQ(writeOver(kAnsweredCheck, kExample), WriteStatus::done("0.9.4-beta", {"P", "R"}, {{"R", {3}}}));
    const std::string query(TryadLink::firmwareQuery);
    EXPECT_EQ(pad.commands(), (std::vector<std::string>{query, kP1, kP2, query}));
    EXPECT_TRUE(pad.macro("P", 1).has_value());
    EXPECT_TRUE(pad.macro("P", 2).has_value());
    EXPECT_EQ(pad.macro("R", 3), std::nullopt);
}

TEST_F(PortableWriteOverSerialTest, OnlySkippedKeysStillCheckThePadTwice) {
    EmulatedTryad pad{world};
    EXPECT_EQ(writeOver(kAnsweredCheck, {{"R", {bind(3, f1())}}}), WriteStatus::done("1.0.0", {"R"}, {{"R", {3}}}));
    const std::string query(TryadLink::firmwareQuery);
    EXPECT_EQ(pad.commands(), (std::vector<std::string>{query, query}));
}

TEST_F(PortableWriteOverSerialTest, PadFailures) {
    const std::string missing = "/nonexistent-quillbeam-dir/cu.usbmodem-gone";
    const struct {
        const char* label;
        bool plugged;
        std::optional<std::size_t> answerLimit;
        bool missingPort;
        WriteStatus status;
    } rows[] = {
        {"unplugged", false, std::nullopt, false, WriteStatus::needPad()},
        {"silent", true, 0, false, WriteStatus::needPad()},
        {"lost mid-write", true, 1, false, WriteStatus::error(kMidWriteEn)},
        {"port gone", false, std::nullopt, true,
         WriteStatus::error("Couldn't open the pad's port " + missing + ": No such file or directory.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ManualEventLoop loop;
        SimWorld world{loop};
        std::optional<EmulatedTryad> pad;
        if (row.plugged) {
            EmulatedTryad::Behaviour behaviour;
            behaviour.answerLimit = row.answerLimit;
            pad.emplace(world).setBehaviour(behaviour);
        }
        if (row.missingPort) world.addSerialPort(missing, TryadLink::usbVendorId);
        EXPECT_EQ(writtenOnThreads(loop, world, fastTiming(kSilentCheck), kExample), row.status);
    }
}

}  // namespace
}  // namespace quillbeam


namespace quillbeam {
namespace {

// ---- quitting mid-write: stop the background work, then the view model and the loop go ----

// The application's parts at quit, each of which may go in turn.
struct QuittingApp {
    explicit QuittingApp(std::shared_ptr<TryadLinking> link)
        : loop(std::make_unique<ManualEventLoop>()),
          model(std::make_unique<PortableWriteViewModel>(std::move(link), *loop, background)) {}

    ThreadBackgroundWork background;
    std::unique_ptr<ManualEventLoop> loop;
    std::unique_ptr<PortableWriteViewModel> model;
};

TEST(PortableWriteQuitTest, QuittingWhileTheLinkWritesDropsTheOutcome) {
    using Step = std::function<void(QuittingApp&, FakeLink&)>;
    const Step release = [](QuittingApp&, FakeLink& link) { link.release(); };
    const Step close = [](QuittingApp& app, FakeLink&) { app.loop->close(); };
    const Step stop = [](QuittingApp& app, FakeLink&) { app.background.stop(); };
    const Step dropModel = [](QuittingApp& app, FakeLink&) { app.model.reset(); };
    const Step dropLoop = [](QuittingApp& app, FakeLink&) { app.loop.reset(); };
    const struct {
        const char* label;
        std::vector<Step> steps;
    } rows[] = {
        // The application's order: the loop has stopped turning, the write ends within the link's
        // time-outs, its outcome finds the loop closed.
        {"close, write ends, stop, then the rest", {close, release, stop, dropModel, dropLoop}},
        {"write ends while the loop closes", {release, close, stop, dropModel, dropLoop}},
        // Everything gone before the write ends: the outcome has nowhere to go.
        {"model and loop gone first", {dropModel, dropLoop, release, stop}},
        {"model gone, outcome reaches the loop", {dropModel, release, stop, dropLoop}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto link = std::make_shared<FakeLink>([] { return std::string("1.0.0"); }, true);
        QuittingApp app(link);
        app.model->writeAll(kExample);
        ASSERT_TRUE(link->waitUntilEntered());
        for (const Step& step : row.steps) step(app, *link);
        EXPECT_TRUE(app.background.isStopped());
        EXPECT_EQ(app.background.threadCount(), 0u);
        if (app.loop) {
            app.loop->runUntilIdle();  // an outcome that reached the loop finds no view model
        }
        EXPECT_EQ(link->writes().size(), 1u);
    }
}

TEST(PortableWriteQuitTest, QuittingMidWriteToASilentPadWaitsOnlyForTheLinksTimeOuts) {
    ManualEventLoop worldLoop;
    SimWorld world{worldLoop};
    EmulatedTryad pad{world};
    EmulatedTryad::Behaviour behaviour;
    behaviour.answerLimit = 1;  // answers the first check, then falls silent
    pad.setBehaviour(behaviour);
    QuittingApp app(std::make_shared<TryadSerialLink>(
        world, TryadSerialLink::Timing{.settle = 1ms, .firmwareCheck = 40ms, .emptyReadPause = 1ms, .framePause = 1ms}));
    app.model->writeAll(kExample);
    ASSERT_TRUE(pad.waitForCommands(1, 5s));
    app.loop->close();
    app.background.stop();  // returns once the link gave up on the silent pad
    EXPECT_EQ(app.model->status(), WriteStatus::writing());
    app.model.reset();
    app.loop.reset();
    EXPECT_EQ(pad.commands().size(), 4u);  // the check, both macros, the check nobody answered
}

}  // namespace
}  // namespace quillbeam
