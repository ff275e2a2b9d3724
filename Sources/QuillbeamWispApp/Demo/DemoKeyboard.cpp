#include "QuillbeamWispApp/Demo/DemoKeyboard.hpp"

#include "QuillbeamWispApp/Shell/AppRoot.hpp"
#include "QuillbeamWispViewModels/MappingViewModel.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <array>
#include <utility>

namespace quillbeam {
namespace {

// xkb key codes (the evdev codes plus 8) to keyboard usages.
constexpr std::array<std::pair<std::uint32_t, std::int64_t>, 77> scanCodes{{
    {9, 0x29},   {10, 0x1E},  {11, 0x1F},  {12, 0x20},  {13, 0x21},  {14, 0x22},  {15, 0x23},  {16, 0x24},
    {17, 0x25},  {18, 0x26},  {19, 0x27},  {20, 0x2D},  {21, 0x2E},  {22, 0x2A},  {23, 0x2B},  {24, 0x14},
    {25, 0x1A},  {26, 0x08},  {27, 0x15},  {28, 0x17},  {29, 0x1C},  {30, 0x18},  {31, 0x0C},  {32, 0x12},
    {33, 0x13},  {34, 0x2F},  {35, 0x30},  {36, 0x28},  {37, 0xE0},  {38, 0x04},  {39, 0x16},  {40, 0x07},
    {41, 0x09},  {42, 0x0A},  {43, 0x0B},  {44, 0x0D},  {45, 0x0E},  {46, 0x0F},  {47, 0x33},  {48, 0x34},
    {49, 0x35},  {50, 0xE1},  {51, 0x31},  {52, 0x1D},  {53, 0x1B},  {54, 0x06},  {55, 0x19},  {56, 0x05},
    {57, 0x11},  {58, 0x10},  {59, 0x36},  {60, 0x37},  {61, 0x38},  {62, 0xE5},  {64, 0xE2},  {65, 0x2C},
    {67, 0x3A},  {68, 0x3B},  {69, 0x3C},  {70, 0x3D},  {71, 0x3E},  {72, 0x3F},  {73, 0x40},  {74, 0x41},
    {75, 0x42},  {76, 0x43},  {95, 0x44},  {96, 0x45},  {105, 0xE4}, {108, 0xE6}, {111, 0x52}, {113, 0x50},
    {114, 0x4F}, {116, 0x51}, {133, 0xE3}, {134, 0xE7}, {104, 0x28},
}};

constexpr std::array<std::pair<int, std::int64_t>, 31> qtKeys{{
    {Qt::Key_Return, 0x28},     {Qt::Key_Enter, 0x28},       {Qt::Key_Escape, 0x29},     {Qt::Key_Backspace, 0x2A},
    {Qt::Key_Tab, 0x2B},        {Qt::Key_Backtab, 0x2B},     {Qt::Key_Space, 0x2C},      {Qt::Key_Minus, 0x2D},
    {Qt::Key_Equal, 0x2E},      {Qt::Key_BracketLeft, 0x2F}, {Qt::Key_BracketRight, 0x30}, {Qt::Key_Backslash, 0x31},
    {Qt::Key_Semicolon, 0x33},  {Qt::Key_Apostrophe, 0x34},  {Qt::Key_QuoteLeft, 0x35},  {Qt::Key_Comma, 0x36},
    {Qt::Key_Period, 0x37},     {Qt::Key_Slash, 0x38},       {Qt::Key_Right, 0x4F},      {Qt::Key_Left, 0x50},
    {Qt::Key_Down, 0x51},       {Qt::Key_Up, 0x52},          {Qt::Key_Control, 0xE0},    {Qt::Key_Shift, 0xE1},
    {Qt::Key_Alt, 0xE2},        {Qt::Key_Meta, 0xE3},        {Qt::Key_Super_L, 0xE3},    {Qt::Key_AltGr, 0xE6},
    {Qt::Key_Super_R, 0xE7},    {Qt::Key_Hyper_L, 0xE3},     {Qt::Key_Hyper_R, 0xE7},
}};

template <typename Table, typename From>
std::optional<std::int64_t> lookUp(const Table& table, From from) {
    for (const auto& [key, usage] : table) {
        if (key == from) return usage;
    }
    return std::nullopt;
}

// A widget of a window that holds the application's root (not the demonstration's own window).
bool inAppWindow(QObject* watched) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    QWidget* window = widget->window();
    return qobject_cast<AppRoot*>(window) != nullptr || window->findChild<AppRoot*>() != nullptr;
}

}  // namespace

std::optional<HidUsagePair> typedKeyUsage(int qtKey, std::uint32_t nativeScanCode) {
    if (const auto usage = lookUp(scanCodes, nativeScanCode)) return SimUsage::key(*usage);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return SimUsage::key(0x04 + (qtKey - Qt::Key_A));
    if (qtKey == Qt::Key_0) return SimUsage::key(0x27);
    if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) return SimUsage::key(0x1E + (qtKey - Qt::Key_1));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return SimUsage::key(0x3A + (qtKey - Qt::Key_F1));
    if (const auto usage = lookUp(qtKeys, qtKey)) return SimUsage::key(*usage);
    return std::nullopt;
}

DemoKeyboard::DemoKeyboard(SimWorld& world, SimDeviceId keyboard, MappingViewModel& mapping, QObject* parent)
    : QObject(parent), world_(world), keyboard_(keyboard), mapping_(mapping) {
    editor_ = mapping_.subscribeScoped([this] { follow(); });
    follow();
}

DemoKeyboard::~DemoKeyboard() {
    if (filtering_) qApp->removeEventFilter(this);
}

void DemoKeyboard::follow() {
    const bool capturing = mapping_.isRecording() || mapping_.isLearning();
    if (capturing == filtering_) return;
    filtering_ = capturing;
    if (capturing) {
        qApp->installEventFilter(this);
    } else {
        qApp->removeEventFilter(this);
        releaseAll();
    }
}

void DemoKeyboard::releaseAll() {
    const std::set<std::int64_t> down = std::exchange(down_, {});
    if (!world_.isPlugged(keyboard_)) return;
    for (const std::int64_t usage : down) world_.release(keyboard_, SimUsage::key(usage));
}

bool DemoKeyboard::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
    if (!inAppWindow(watched)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto usage = typedKeyUsage(key->key(), key->nativeScanCode());
    if (!usage) return false;
    // Taken whole: no shortcut of the window fires while the user types a shortcut to record.
    event->accept();
    if (type == QEvent::ShortcutOverride || key->isAutoRepeat() || !world_.isPlugged(keyboard_)) return true;
    if (type == QEvent::KeyPress) {
        if (down_.insert(usage->usage).second) world_.press(keyboard_, *usage);
    } else if (down_.erase(usage->usage) != 0) {
        world_.release(keyboard_, *usage);
    }
    return true;
}

}  // namespace quillbeam
