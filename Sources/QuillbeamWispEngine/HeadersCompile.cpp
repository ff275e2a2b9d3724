#include "QuillbeamWispEngine/HotplugWatching.hpp"
#include "QuillbeamWispEngine/RemapEngine.hpp"
#include "QuillbeamWispEngine/SenderResolving.hpp"
