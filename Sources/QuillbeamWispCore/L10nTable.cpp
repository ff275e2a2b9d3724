#include "QuillbeamWispCore/L10nTable.hpp"

#include <array>
#include <cstddef>

namespace quillbeam::l10n_table {
namespace {

// The name column comes from the case itself, so a row cannot carry another key's name.
#define ROW(key, english, chinese) Row{L10n::Key::key, #key, english, chinese}

// key, English, Chinese. Each Chinese text keeps its English text's placeholders, in order.
constexpr std::array table{
    ROW(chipUSBReady, "Tryad · USB — ready to write", "Tryad · USB — 可写入"),
    ROW(chipWireless, "%@ · wireless", "%@ · 无线"),
    ROW(chipNone, "No Tryad detected", "未检测到 Tryad"),
    ROW(deviceLabel, "DEVICE", "设备"),
    ROW(active, "Active", "运行中"),
    ROW(refresh, "Refresh", "刷新"),
    ROW(popUSB, "USB cable connected — Write to pad is ready.", "USB 线已连接 — 可以写入键盘。"),
    ROW(popWireless, "Connected over Bluetooth. Recording and editing work — plug in the USB cable to write.", "已通过蓝牙连接。可以录制和编辑 — 写入需要插入 USB 线。"),
    ROW(popNone, "Nothing on USB or Bluetooth. You can still record and edit — connect the cable to write.", "USB 和蓝牙均未连接。仍可录制和编辑 — 写入请连接数据线。"),
    ROW(settingsLabel, "SETTINGS", "设置"),
    ROW(language, "Language", "语言"),
    ROW(appearance, "Appearance", "外观"),
    ROW(appearanceDark, "Dark", "深色"),
    ROW(appearanceLight, "Light", "浅色"),
    ROW(appearanceSystem, "System", "跟随系统"),
    ROW(startAtLogin, "Start at login", "登录时启动"),
    ROW(menuOpen, "Open Quillbeam", "打开 Quillbeam"),
    ROW(menuQuit, "Quit Quillbeam", "退出 Quillbeam"),
    ROW(noKeySelected, "No key selected", "未选择按键"),
    ROW(keyN, "Key %d", "按键 %d"),
    ROW(keyNNamed, "Key %d — %@", "按键 %d — %@"),
    ROW(ready, "ready", "已就绪"),
    ROW(recordCustom, "Record custom", "录制自定义快捷键"),
    ROW(recordingNow, "Press your shortcut now…", "现在按下你的快捷键…"),
    ROW(chooseOnKeyboard, "Choose on keyboard…", "在键盘上选择…"),
    ROW(writeToPad, "Write to pad", "写入键盘"),
    ROW(writeHelper, "Writes every mode (P/M/R) in one go — USB cable needed. The bindings then work over Bluetooth; over the cable itself the pad keeps its factory keys.", "一次写入全部模式（P/M/R）— 需要 USB 线。写入后按键通过蓝牙生效；使用数据线连接时键盘保持出厂按键。"),
    ROW(writing, "Writing…", "写入中…"),
    ROW(needPad, "Plug in / reconnect the Tryad via USB (replug if unresponsive)", "请通过 USB 连接/重新连接 Tryad（无响应时请重新插拔）"),
    ROW(writtenFmt, "Written %@ (firmware %@)", "已写入 %@（固件 %@）"),
    ROW(modeOKFmt, "%@ ✓", "%@ ✓"),
    ROW(modeSkippedFmt, "%@ — keys %@ skipped (no firmware equivalent)", "%@ — 按键 %@ 已跳过（固件不支持）"),
    ROW(errNothingToWrite, "Nothing to write yet — record a key first.", "还没有可写入的内容 — 请先录制一个按键。"),
    ROW(errMidWrite, "Pad stopped responding mid-write — reconnect (replug) the Tryad and try again.", "写入过程中键盘停止响应 — 请重新插拔 Tryad 后重试。"),
    ROW(errPortOpenFmt, "Couldn't open the pad's port %@: %@.", "无法打开键盘的串口 %@：%@。"),
    ROW(errPortSetupFmt, "Couldn't set up the pad's port %@: %@.", "无法设置键盘的串口 %@：%@。"),
    ROW(errPortWriteFmt, "Couldn't write to the pad's port %@: %@.", "无法写入键盘的串口 %@：%@。"),
    ROW(stageHintConnected, "Tap a key — or its label — to select it, then assign from the library →", "点击按键或其标签进行选择，然后在右侧指定操作 →"),
    ROW(stageHintOffline, "Tryad not connected — you can still record and edit. Plug in USB only to write.", "Tryad 未连接 — 仍可录制和编辑。仅写入时需要插入 USB 线。"),
    ROW(undiscoveredTitle, "Mode %@ hasn't been discovered yet", "模式 %@ 尚未识别"),
    ROW(undiscoveredDetail, "You can still assign keys and write them over USB — these bindings live on the pad. Discovery only adds in-app key normalization for this mode.", "你仍然可以指定按键并通过 USB 写入 — 这些绑定保存在硬件上。识别只是为该模式额外提供应用内的按键归一化。"),
    ROW(discoverThisMode, "Discover this mode", "识别此模式"),
    ROW(empty, "Empty", "未设置"),
    ROW(hold, "hold", "长按"),
    ROW(helpAssignFirst, "Assign an action first", "请先指定操作"),
    ROW(helpRename, "Double-click to rename", "双击可重命名"),
    ROW(renamePlaceholder, "Name", "名称"),
    ROW(errLearnFirst, "Learn this key first.", "请先学习此按键。"),
    ROW(errNoCatchKey, "Didn't catch that key — make sure the device is selected, then press it again.", "未捕捉到按键 — 请确认设备已选中后再按一次。"),
    ROW(errNoCatchShortcut, "Didn't catch a shortcut — press the keys you want, then release.", "未捕捉到快捷键 — 请按住所需按键后松开。"),
    ROW(errNoCatchDiscovery, "Didn't catch that key — press it again.", "未捕捉到按键 — 请再按一次。"),
    ROW(errPadNotSeen, "Couldn't see the pad in %@ mode — flip the switch to %@ and try again.", "未检测到处于 %@ 模式的键盘 — 请将开关拨到 %@ 后重试。"),
    ROW(errNotInRegistry, "Tryad not in device registry", "设备注册表中没有 Tryad"),
    ROW(unmappableKey, "Unmappable — this key can't be remapped", "无法重映射 — 此按键不可重映射"),
    ROW(volumeUp, "Volume Up", "音量 +"),
    ROW(volumeDown, "Volume Down", "音量 −"),
    ROW(mute, "Mute", "静音"),
    ROW(playPause, "Play / Pause", "播放 / 暂停"),
    ROW(button1, "Button 1", "按钮 1"),
    ROW(button2, "Button 2", "按钮 2"),
    ROW(button3, "Button 3", "按钮 3"),
    ROW(discoverTitle, "Discover Mode %@", "识别模式 %@"),
    ROW(close, "Close", "关闭"),
    ROW(flipTitle, "Flip the switch to %@", "将开关拨到 %@"),
    ROW(flipDetail, "Slide the Tryad's P/M/R switch to %@, then confirm it's connected.", "将 Tryad 的 P/M/R 开关拨到 %@，并确认已连接。"),
    ROW(checkConnection, "Check connection", "检查连接"),
    ROW(pressKeyTitle, "Press Key %d on your Tryad", "按下 Tryad 上的按键 %d"),
    ROW(pressKeyDetail, "Press and release Key %d.", "按下并松开按键 %d。"),
    ROW(listening, "Listening…", "监听中…"),
    ROW(captureKeyN, "Capture Key %d", "捕捉按键 %d"),
    ROW(captured, "Captured", "已捕捉"),
    ROW(saveMode, "Save Mode %@", "保存模式 %@"),
    ROW(modeDiscovered, "Mode %@ discovered.", "模式 %@ 识别完成。"),
    ROW(done, "Done", "完成"),
    ROW(composeShortcut, "Compose a shortcut", "组合快捷键"),
    ROW(clickKeysBelow, "Click keys below", "点击下方按键"),
    ROW(cancel, "Cancel", "取消"),
    ROW(assignToKey, "Assign to Key %@", "指定给按键 %@"),
    ROW(setupLabel, "SETUP", "设置"),
    ROW(onboardTitle, "Let's get Quillbeam running", "让 Quillbeam 跑起来"),
    ROW(onboardSubtitle, "Two quick approvals from macOS — we'll show you exactly what to click.", "只需 macOS 的两次快速授权 — 我们会告诉你具体点哪里。"),
    ROW(step1Title, "Grant Accessibility", "授予“辅助功能”权限"),
    ROW(step1Why, "Quillbeam remaps your keypad with its own built-in engine — macOS just needs your OK under Privacy & Security → Accessibility. No extra software to install.", "Quillbeam 用内置引擎重映射你的键盘 — 只需在“隐私与安全性 → 辅助功能”中授权，无需安装任何额外软件。"),
    ROW(step2Title, "Grant Input Monitoring", "授予“输入监控”权限"),
    ROW(step2Why, "Quillbeam needs to see your key presses to remap them. This is the one that trips everyone up.", "Quillbeam 需要看到你的按键才能重映射。大多数人都是卡在这一步。"),
    ROW(step3Title, "Activate your Quillbeam keypad", "激活你的 Quillbeam 键盘"),
    ROW(step3Why, "We switch your Quillbeam on automatically the moment Step 2 is granted.", "第 2 步授权完成后，我们会自动开启你的 Quillbeam。"),
    ROW(openInputMonitoring, "Open Input Monitoring settings", "打开“输入监控”设置"),
    ROW(openAccessibility, "Open Accessibility settings", "打开“辅助功能”设置"),
    ROW(continueButton, "Continue", "继续"),
    ROW(heroCaption, "Your Tryad — 3 keys, ready to remap", "你的 Tryad — 3 个按键，随时可重映射"),
    ROW(badgeDone, "DONE", "完成"),
    ROW(badgeWaiting, "WAITING", "等待中"),
    ROW(badgeAutomatic, "AUTOMATIC", "自动"),
    ROW(writeWaiting, "Waiting for the write already running to finish…", "正在等待进行中的写入完成…"),
};

#undef ROW

constexpr bool rowsFollowCaseOrder() {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (static_cast<std::size_t>(table[i].key) != i) return false;
    }
    return true;
}

static_assert(table.size() == L10n::keyCount, "one row per key");
static_assert(rowsFollowCaseOrder(), "row i holds the key of case index i");

}  // namespace

std::span<const Row> rows() noexcept { return table; }

}  // namespace quillbeam::l10n_table
