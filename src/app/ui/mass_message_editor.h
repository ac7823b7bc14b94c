// The editor for the text sent to friends. Loading and saving the text, and what
// the two buttons do, belong to the caller.
#pragma once

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShortcut;

namespace velmo {

struct MassMessageEditorControls {
    QGroupBox* 分组框1 = nullptr;
    QLabel* 标签1 = nullptr;
    QPlainTextEdit* 编辑框_群发内容 = nullptr;
    QPushButton* 按钮_确定编辑 = nullptr;
    QPushButton* 按钮_取消编辑 = nullptr;
    QLabel* 标签_热键 = nullptr;
    // Ctrl+A anywhere in this window selects the whole text.
    QShortcut* 热键_全选 = nullptr;
};

class MassMessageEditor : public QDialog {
    Q_OBJECT
public:
    explicit MassMessageEditor(QWidget* parent = nullptr);

    const MassMessageEditorControls& controls() const { return m_controls; }
    // Asked before the editor closes without saving (Esc, "取消", the title bar); false keeps it open.
    void setCloseWithoutSavingCheck(std::function<bool()> mayClose) { m_mayClose = std::move(mayClose); }

    void reject() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The controls at their places for a window of that size: at the design size exactly as
    // designed; a smaller window (a small screen, a large scale) shrinks the edit box and
    // lets the help text take more lines, so the buttons stay in view.
    void layOut(QSize size);

    MassMessageEditorControls m_controls;
    std::function<bool()> m_mayClose;
};

}  // namespace velmo
