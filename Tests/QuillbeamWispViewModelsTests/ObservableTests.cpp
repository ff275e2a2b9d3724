#include "QuillbeamWispViewModels/Observable.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillbeam {
namespace {

// A small view model with two published properties.
class CounterViewModel : public Observable {
public:
    int count() const { return count_; }
    const std::string& title() const { return title_; }
    void setCount(int value) { publish(count_, value); }
    void setTitle(std::string value) { publish(title_, std::move(value)); }
    void ping() { notifyChanged(); }
    // One operation over both properties; `nested` opens a second scope inside the first.
    void setBoth(int count, std::string title, bool nested = false) {
        const auto scope = notificationScope();
        publish(count_, count);
        if (nested) {
            const auto inner = notificationScope();
            publish(title_, std::move(title));
            ping();
        } else {
            publish(title_, std::move(title));
        }
    }
    // An operation that ends up changing nothing.
    void touch() { const auto scope = notificationScope(); }

private:
    int count_ = 0;
    std::string title_;
};

TEST(ObservableTest, EveryAssignmentNotifiesEvenWithoutChange) {
    CounterViewModel model;
    std::vector<int> seen;
    const auto sub = model.subscribeScoped([&] { seen.push_back(model.count()); });

    model.setCount(1);
    model.setCount(1);
    model.setCount(0);
    model.setTitle("");
    model.setTitle("x");

    // The value is already assigned when subscribers hear of it.
    EXPECT_EQ(seen, (std::vector<int>{1, 1, 0, 0, 0}));
    EXPECT_EQ(model.title(), "x");
}

TEST(ObservableTest, AScopeNotifiesOnceWhenTheOutermostEndsAlsoWithoutChange) {
    const struct {
        const char* what;
        void (*operation)(CounterViewModel&);
        std::vector<std::string> seen;
    } cases[] = {
        {"two properties", [](CounterViewModel& m) { m.setBoth(2, "two"); }, {"2two"}},
        {"nested scope and an explicit notification", [](CounterViewModel& m) { m.setBoth(3, "three", true); },
         {"3three"}},
        {"nothing published", [](CounterViewModel& m) { m.touch(); }, {"0"}},
        {"two operations",
         [](CounterViewModel& m) {
             m.setBoth(1, "a");
             m.setBoth(1, "a");
         },
         {"1a", "1a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CounterViewModel model;
        std::vector<std::string> seen;
        const auto sub = model.subscribeScoped([&] { seen.push_back(std::to_string(model.count()) + model.title()); });
        c.operation(model);
        EXPECT_EQ(seen, c.seen);
    }
}

TEST(ObservableTest, AnOperationStartedByAScopesNotificationNotifiesOnItsOwn) {
    CounterViewModel model;
    std::vector<std::string> seen;
    const auto sub = model.subscribeScoped([&] {
        seen.push_back(std::to_string(model.count()) + model.title());
        if (model.count() == 1) model.setBoth(2, "b");
    });
    model.setBoth(1, "a");
    model.setCount(5);  // outside any scope each assignment notifies again
    EXPECT_EQ(seen, (std::vector<std::string>{"1a", "2b", "5b"}));
}

TEST(ObservableTest, DestroyedByTheNotificationOfAScope) {
    auto model = std::make_unique<CounterViewModel>();
    int calls = 0;
    const auto a = model->subscribe([&] {
        ++calls;
        model.reset();
    });
    const auto b = model->subscribe([&] { ++calls; });
    (void)a;
    (void)b;
    model->setBoth(1, "x");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(model, nullptr);
}

TEST(ObservableTest, CallbacksRunInSubscriptionOrderUntilUnsubscribed) {
    CounterViewModel model;
    std::string log;
    const auto a = model.subscribe([&] { log += 'a'; });
    const auto b = model.subscribe([&] { log += 'b'; });
    model.ping();
    model.unsubscribe(a);
    model.ping();
    model.unsubscribe(a);  // twice is harmless
    model.unsubscribe(b);
    model.ping();
    EXPECT_EQ(log, "abb");
}

TEST(ObservableTest, ScopedSubscriptionEndsWithItsHandle) {
    CounterViewModel model;
    int calls = 0;
    {
        auto sub = model.subscribeScoped([&] { ++calls; });
        EXPECT_TRUE(sub.active());
        model.ping();
        Subscription moved = std::move(sub);
        EXPECT_FALSE(sub.active());
        EXPECT_TRUE(moved.active());
        model.ping();
    }
    model.ping();
    EXPECT_EQ(calls, 2);

    auto sub = model.subscribeScoped([&] { ++calls; });
    sub.reset();
    EXPECT_FALSE(sub.active());
    model.ping();
    EXPECT_EQ(calls, 2);
}

TEST(ObservableTest, MoveAssignmentDropsTheOverwrittenSubscription) {
    CounterViewModel model;
    std::string log;
    auto first = model.subscribeScoped([&] { log += '1'; });
    auto second = model.subscribeScoped([&] { log += '2'; });
    first = std::move(second);
    model.ping();
    EXPECT_EQ(log, "2");
}

TEST(ObservableTest, HandleMayOutliveTheObservable) {
    Subscription sub;
    {
        CounterViewModel model;
        sub = model.subscribeScoped([] {});
        EXPECT_TRUE(sub.active());
    }
    EXPECT_FALSE(sub.active());
    sub.reset();  // must not touch the destroyed model
}

TEST(ObservableTest, UnsubscribingDuringNotificationIsSafe) {
    const struct {
        const char* name;
        bool firstRemovesSecond;  // else the first removes itself
        const char* expected;
    } cases[] = {
        {"removes itself", false, "ab|b"},
        {"removes a later one", true, "a|a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CounterViewModel model;
        std::string log;
        Observable::Token a = 0;
        Observable::Token b = 0;
        a = model.subscribe([&] {
            log += 'a';
            model.unsubscribe(c.firstRemovesSecond ? b : a);
        });
        b = model.subscribe([&] { log += 'b'; });
        model.ping();
        log += '|';
        model.ping();
        EXPECT_EQ(log, c.expected);
    }
}

TEST(ObservableTest, ScopedHandleResetInsideItsOwnCallback) {
    CounterViewModel model;
    int calls = 0;
    Subscription sub;
    sub = model.subscribeScoped([&] {
        ++calls;
        sub.reset();  // destroys nothing the running call still needs
    });
    model.ping();
    model.ping();
    EXPECT_EQ(calls, 1);
}

TEST(ObservableTest, SubscribingDuringNotificationTakesEffectNextTime) {
    CounterViewModel model;
    std::string log;
    std::vector<Subscription> added;
    const auto sub = model.subscribeScoped([&] {
        log += 'a';
        added.push_back(model.subscribeScoped([&] { log += 'n'; }));
    });
    model.ping();
    log += '|';
    model.ping();
    EXPECT_EQ(log, "a|an");
}

TEST(ObservableTest, NestedPublishNotifiesAgain) {
    CounterViewModel model;
    std::vector<std::string> seen;
    const auto sub = model.subscribeScoped([&] {
        seen.push_back(std::to_string(model.count()) + model.title());
        if (model.count() == 1 && model.title().empty()) {
            model.setTitle("t");
        }
    });
    model.setCount(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "1t"}));
}

TEST(ObservableTest, DestroyedDuringNotificationStopsCallingOthers) {
    auto model = std::make_unique<CounterViewModel>();
    std::string log;
    const auto a = model->subscribe([&] {
        log += 'a';
        model.reset();
    });
    const auto b = model->subscribe([&] { log += 'b'; });
    (void)a;
    (void)b;
    model->ping();
    EXPECT_EQ(log, "a");
    EXPECT_EQ(model, nullptr);
}

}  // namespace
}  // namespace quillbeam
