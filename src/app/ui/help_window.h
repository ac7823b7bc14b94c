// The three read-only help windows: update log, FAQ and tutorial.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace velmo {

enum class HelpPage { UpdateLog, Faq, Tutorial };

struct HelpWindowControls {
    QPlainTextEdit* 编辑框1 = nullptr;
    // The one button closes the window; the update log calls it 按钮_关毕, the
    // other two 按钮1. The field of the other name stays null.
    QPushButton* 按钮_关毕 = nullptr;
    QPushButton* 按钮1 = nullptr;
};

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    const HelpWindowControls& controls() const { return m_controls; }
    HelpPage page() const { return m_page; }
    QPushButton* closeButton() const;

protected:
    // At the design size the controls stand as designed; smaller (a small screen, a large
    // scale) the text box gives up the room and the button keeps its place at the bottom.
    void resizeEvent(QResizeEvent* event) override;

private:
    HelpWindow(HelpPage page, QWidget* parent);

    friend HelpWindow* createHelpWindow(HelpPage page, QWidget* parent);

    HelpPage m_page;
    HelpWindowControls m_controls;
    QSize m_designSize;
    QRect m_designEditBox;
    QRect m_designButton;
};

// The window's title and objectName are 更新记录, 常见问题 or 操作教程. It is owned
// by `parent` when one is given, otherwise by the caller.
HelpWindow* createHelpWindow(HelpPage page, QWidget* parent = nullptr);
HelpWindow* createUpdateLogWindow(QWidget* parent = nullptr);
HelpWindow* createFaqWindow(QWidget* parent = nullptr);
HelpWindow* createTutorialWindow(QWidget* parent = nullptr);

}  // namespace velmo
