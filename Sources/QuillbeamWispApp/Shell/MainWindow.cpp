#include "QuillbeamWispApp/Shell/MainWindow.hpp"

#include "QuillbeamWispApp/Shell/AppRoot.hpp"

#include <QVBoxLayout>

namespace quillbeam {

MainWindow::MainWindow(AppContext& context, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quillbeam"));
    setAttribute(Qt::WA_DeleteOnClose);
    root_ = new AppRoot(context, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root_);
    setMinimumSize(AppRoot::minimumSize);
    resize(AppRoot::minimumSize);
}

MainWindow::~MainWindow() = default;

}  // namespace quillbeam
