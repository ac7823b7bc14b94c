// The editor for the text sent to friends. Loading and saving the text, and what
// the two buttons do, belong to the caller.
#pragma once

#include <QDialog>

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

private:
    MassMessageEditorControls m_controls;
};

}  // namespace velmo
