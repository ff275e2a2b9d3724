#include "QuillbeamWispApp/Platform/AppBackgroundWork.hpp"

#include <QCoreApplication>

namespace quillbeam {

AppBackgroundWork::AppBackgroundWork()
    : quit_(QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [this] { stop(); })) {}

AppBackgroundWork::~AppBackgroundWork() {
    QObject::disconnect(quit_);
}

}  // namespace quillbeam
