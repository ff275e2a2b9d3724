// The "Simulated Tryad" window over its demonstration world: as it starts, and after a binding was
// written and played, with the firmware's macro and the events that reached the applications.

#include "QuillbeamWispAppShots/Shots.hpp"

#include "QuillbeamPlatform/ManualBackgroundWork.hpp"
#include "QuillbeamWispApp/Demo/DemoWindow.hpp"
#include "QuillbeamWispApp/Demo/DemoWorld.hpp"

#include <QVBoxLayout>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

namespace quillbeam::shots {
namespace {

// Keeps the world alive as long as its rendered window.
class DemoHost final : public QWidget {
public:
    explicit DemoHost(ManualEventLoop& loop) : demo(loop, background) {
        window = new DemoWindow(demo, this);
        window->setWindowFlags(Qt::Widget);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(window);
    }

    ManualBackgroundWork background;
    DemoWorld demo;
    DemoWindow* window;
};

// The command the write panel sends for Command+C on key 1 of mode "P", framed as the link does.
void storeCommandC(EmulatedTryad& firmware) {
    const std::string command =
        R"({"o":"set","k":1,"m":"keyboard","e":"click","v":[{"t":"down","k":"Meta","c":91},{"t":"wait","ms":30},)"
        R"({"t":"down","k":"C","c":67},{"t":"wait","ms":30},{"t":"up","k":"C","c":67},{"t":"wait","ms":30},)"
        R"({"t":"up","k":"Meta","c":91}],"r":1,"s":"P"})";
    const int port = ::open(firmware.portPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const std::size_t count = (command.size() + 54) / 55;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string frame =
            "S1[" + std::to_string(i + 1) + "/" + std::to_string(count) + "]" + command.substr(i * 55, 55);
        [[maybe_unused]] const ssize_t written = ::write(port, frame.data(), frame.size());
    }
    ::close(port);
    firmware.waitForCommands(1, std::chrono::seconds(5));
}

QUILLBEAM_SHOT("demo", "start") { env.present(std::make_unique<DemoHost>(env.loop), QSize(760, 600)); }

QUILLBEAM_SHOT("demo", "played") {
    auto host = std::make_unique<DemoHost>(env.loop);
    DemoWorld& demo = host->demo;
    demo.setGranted(DemoPermission::accessibility, true);
    storeCommandC(demo.firmware());
    demo.pad().keyDown(1, SimTransport::bluetooth);
    env.loop.advance(std::chrono::milliseconds(100));
    demo.pad().keyUp(1, SimTransport::bluetooth);
    demo.world().pressAndRelease(demo.builtInKeyboard(), SimUsage::rightCommand);
    env.loop.runUntilIdle();
    env.present(std::move(host), QSize(760, 600));
}

}  // namespace
}  // namespace quillbeam::shots
