#pragma once

#include "QuillbeamPlatform/BackgroundWork.hpp"
#include "QuillbeamPlatform/EventLoop.hpp"
#include "QuillbeamPlatform/Events.hpp"
#include "QuillbeamPlatform/Hid.hpp"
#include "QuillbeamPlatform/Permissions.hpp"
#include "QuillbeamPlatform/PreferredLanguages.hpp"
#include "QuillbeamPlatform/Registry.hpp"
#include "QuillbeamPlatform/UserDefaults.hpp"

namespace quillbeam {

// The platform services an engine object is handed at construction. Every service outlives the
// objects built on it.
struct Platform {
    EventLoop& loop;
    Registry& registry;
    HidSystem& hid;
    EventSystem& events;
    Permissions& permissions;
    UserDefaults& defaults;
    PreferredLanguages& languages;
    BackgroundWork& background;
};

}  // namespace quillbeam
