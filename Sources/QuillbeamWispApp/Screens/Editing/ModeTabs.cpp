#include "QuillbeamWispApp/Screens/Editing/ModeTabs.hpp"

#include "QuillbeamWispApp/Theme/Fonts.hpp"
#include "QuillbeamWispApp/Theme/Theme.hpp"
#include "QuillbeamWispViewModels/ProfileListViewModel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace quillbeam {
namespace {

// The tab's profile as listed now, or nothing once it is gone.
const Profile* listed(const ProfileListViewModel& profiles, const Uuid& id) {
    const auto& all = profiles.profiles();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Profile& profile) { return profile.id == id; });
    return found == all.end() ? nullptr : &*found;
}

std::vector<Uuid> idsOf(const std::vector<Profile>& profiles) {
    std::vector<Uuid> ids;
    ids.reserve(profiles.size());
    for (const Profile& profile : profiles) ids.push_back(profile.id);
    return ids;
}

class Hairline final : public QWidget {
public:
    explicit Hairline(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Theme::stroke.on(this));
    }
};

}  // namespace

ModeTabStrip::ModeTabStrip(ProfileListViewModel& profiles, QWidget* parent) : QWidget(parent), profiles_(profiles) {
    setObjectName(QStringLiteral("editing.modeTabs"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("editing.modeTabs.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setWidgetResizable(false);
    scroll_->viewport()->setAutoFillBackground(false);

    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("editing.modeTabs.row"));
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(22, 14, 22, 14);
    rowLayout_->setSpacing(6);
    rowLayout_->setSizeConstraint(QLayout::SetFixedSize);
    scroll_->setWidget(row_);
    scroll_->viewport()->installEventFilter(this);
    // The scroll area fills its widget's background; the strip's own panel must show through.
    row_->setAutoFillBackground(false);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll_);

    bottomLine_ = new Hairline(this);
    sync();
}

SurfaceButton* ModeTabStrip::makeTab(const Uuid& id) {
    ContentRow content;
    content.text = [this, id] {
        const Profile* profile = listed(profiles_, id);
        return profile ? profile->name : std::string();
    };
    content.font = Fonts::system(12, QFont::DemiBold);
    SurfaceShape shape{QMarginsF(14, 7, 14, 7), 8};
    shape.minContentWidth = 30;
    auto* tab = new SurfaceButton(
        content, shape,
        [this, id](const QWidget* widget) {
            const bool active = profiles_.activeId() == id;
            return SurfaceLooks{active ? SurfaceLooks::Fill::color : SurfaceLooks::Fill::clear,
                                Theme::panel.on(widget),
                                active ? Theme::txt.on(widget) : Theme::muted.on(widget),
                                active ? Theme::stroke.on(widget) : QColor(Qt::transparent),
                                {}};
        },
        row_);
    connect(tab, &QAbstractButton::clicked, this, [this, id] { profiles_.setActive(id); });
    return tab;
}

void ModeTabStrip::sync() {
    const std::vector<Uuid> ids = idsOf(profiles_.profiles());
    if (ids != tabIds_) {
        for (SurfaceButton* tab : tabs_) {
            rowLayout_->removeWidget(tab);
            tab->deleteLater();
        }
        tabs_.clear();
        tabIds_ = ids;
        for (std::size_t index = 0; index < ids.size(); ++index) {
            SurfaceButton* tab = makeTab(ids[index]);
            tab->setObjectName(QStringLiteral("editing.modeTabs.tab%1").arg(index));
            rowLayout_->addWidget(tab, 0, Qt::AlignVCenter);
            tabs_.push_back(tab);
        }
    }
    for (SurfaceButton* tab : tabs_) tab->relabel();
    rowLayout_->activate();
    setFixedHeight(row_->sizeHint().height());
    update();
}

bool ModeTabStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = scroll_->horizontalScrollBar();
        bar->setValue(bar->value() - steps * bar->singleStep() / 40);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ModeTabStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::panel.on(this));
}

void ModeTabStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    bottomLine_->setGeometry(0, height() - 1, width(), 1);
    bottomLine_->raise();
}

}  // namespace quillbeam
