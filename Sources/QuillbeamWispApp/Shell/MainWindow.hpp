#pragma once

// The application's window: titled "Quillbeam", with the desktop's own title bar, holding a fresh
// AppRoot. Closing it destroys it with its root; the once-per-process objects stay.

#include <QWidget>

namespace quillbeam {

class AppContext;
class AppRoot;

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& context, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] AppRoot& root() const { return *root_; }

private:
    AppRoot* root_;
};

}  // namespace quillbeam
