#include "QuillbeamWispApp/Platform/ObservableBridge.hpp"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace quillbeam {
namespace {

class Model final : public Observable {
public:
    void change() { notifyChanged(); }
};

// Counts its re-layouts and paints; holds its bridge as a member, as screens do.
class Panel final : public QWidget {
public:
    explicit Panel(Model& model) : bridge_(*this, model, [this] { ++relayouts; }) {}
    void observeToo(Model& model) { bridge_.observe(model); }

    int relayouts = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }

private:
    ObservableBridge bridge_;
};

void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST(ObservableBridgeTest, EachNotificationRelaysOutOnceAndRepaints) {
    Model model;
    Panel panel(model);
    panel.resize(40, 30);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    settle();
    panel.paints = 0;

    settle();
    EXPECT_EQ(panel.paints, 0);

    model.change();
    EXPECT_EQ(panel.relayouts, 1);
    settle();
    EXPECT_EQ(panel.paints, 1);

    // Paints coalesce; re-layouts do not.
    model.change();
    model.change();
    EXPECT_EQ(panel.relayouts, 3);
    settle();
    EXPECT_EQ(panel.paints, 2);
}

TEST(ObservableBridgeTest, FollowsEveryModelItIsGiven) {
    Model first;
    Model second;
    Panel panel(first);
    panel.observeToo(second);
    first.change();
    second.change();
    EXPECT_EQ(panel.relayouts, 2);
}

TEST(ObservableBridgeTest, AGoneWidgetHearsNothingMore) {
    Model model;
    int relayouts = 0;
    auto panel = std::make_unique<QWidget>();
    // A bridge that outlives its widget.
    ObservableBridge bridge(*panel, model, [&relayouts] { ++relayouts; });
    model.change();
    panel.reset();
    model.change();
    EXPECT_EQ(relayouts, 1);

    auto member = std::make_unique<Panel>(model);
    member.reset();
    model.change();  // would reach freed memory if the member bridge had stayed subscribed
}

TEST(ObservableBridgeTest, AHandlerMayDestroyItsWidget) {
    Model model;
    auto* panel = new QWidget;
    auto bridge = std::make_unique<ObservableBridge>(*panel, model, [&] { delete panel; });
    int later = 0;
    auto after = model.subscribeScoped([&later] { ++later; });
    model.change();
    EXPECT_EQ(later, 1);  // the rest of the round goes on
    model.change();
    EXPECT_EQ(later, 2);
}

TEST(ObservableBridgeTest, AModelMayGoFirst) {
    auto model = std::make_unique<Model>();
    Panel panel(*model);
    model.reset();
    EXPECT_EQ(panel.relayouts, 0);
}

}  // namespace
}  // namespace quillbeam
