#pragma once

namespace quillbeam {

// The Input Monitoring (listen-event) access check's answers.
enum class ListenEventAccess { granted, denied, unknown };

enum class AccessibilityPrompt {
    noPrompt,
    promptIfNotTrusted,  // asks the system to show its prompt when the process is not trusted
};

// The two permissions the engine needs. Main thread.
class Permissions {
public:
    virtual ~Permissions() = default;

    // The Accessibility trust check: may this process tap and post events?
    virtual bool isAccessibilityTrusted(AccessibilityPrompt prompt) = 0;

    // The Input Monitoring check: may HID managers deliver input values to this process?
    virtual ListenEventAccess checkListenEventAccess() = 0;
};

}  // namespace quillbeam
