/*
 * Builds the three help dialogs from one table. layoutFor gives each page its title, design size,
 * text-box and button rectangles, button name and caption, and text, and the constructor places a
 * read-only text box and one closing button there. resizeEvent re-places both against the stored
 * design size: the text box takes the whole difference and the button follows the bottom edge.
 * Only createHelpWindow, a friend, can call the private constructor.
 */
#include "app/ui/help_window.h"

#include "app/ui/control_placement.h"
#include "app/ui/screen_fit.h"

#include "app/ui/window_font.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdlib>

namespace velmo {

using namespace Qt::StringLiterals;

namespace {

// One page's reference layout. name serves as object name, title and accessible name; editBox and
// button are rectangles within size.
struct PageLayout {
    QString name;
    QSize size;
    QRect editBox;
    QString buttonName;
    QString buttonCaption;
    QRect button;
    QString text;
};

// Newest first.
QString updateLogText() {
    return u"2017/01/22\n"
           u"修复已知bug\n"
           u"\n"
           u"2016/12/27\n"
           u"修复部分好友不能显示的问题\n"
           u"\n"
           u"2016/9/6\n"
           u"更新新的界面与内容\n"
           u"\n"
           u"2016/8/27\n"
           u"解决部分账号无法接收消息的问题"_s;
}

// Plain text with \n breaks; the read-only QPlainTextEdit shows it as is and wraps lines wider
// than the box.
QString faqText() {
    return u"问：这个软件是在手机上使用的吗？\n"
           u"答：不是。本软件在电脑端运行，手机上不需要安装任何东西，只需要用手机微信扫码登录。\n"
           u"\n"
           u"问：软件是怎样找出僵尸粉的？\n"
           u"答：开始筛选后，软件会给每位好友发送一条消息。如果对方已经把你删除，软件就能检测出来，并给这位好友加上备注作为标记。\n"
           u"\n"
           u"问：有没有软件找不出来的僵尸粉？\n"
           u"答：有。对方删除了你，但关闭了“加我为朋友时需要验证”，消息仍会送达，微信不会给出任何提示，软件也就无法发现这样的好友。\n"
           u"\n"
           u"问：一天能检测多少人？\n"
           u"答：默认每天最多给500位好友发消息，到了上限检测会停下，第二天点“开始”可以继续。"
           u"微信多次以“发送过于频繁”拒收时，软件会先冷却30分钟再继续。这两个数可以在运行目录的 zi_zeru_ve.ini 里"
           u"[auto_reply] 下用“每日发送上限”（0 为不限）和“冷却分钟”修改。\n"
           u"\n"
           u"问：软件会帮我删除僵尸粉吗？\n"
           u"答：不会。软件只做标记，不会删除任何好友。需要删除的话，请在手机上手动删除。\n"
           u"\n"
           u"问：对电脑有什么要求？\n"
           u"答：没有特别的要求，能运行本软件的电脑都可以使用。\n"
           u"\n"
           u"问：可以同时使用多个微信号吗？\n"
           u"答：可以。软件可以同时打开多个，每个软件登录一个微信号即可。"_s;
}

QString tutorialText() {
    return u"第一步：登录\n"
           u"点击“登录”按钮，用手机微信扫描弹出的二维码，然后在手机上确认登录。\n"
           u"\n"
           u"第二步：勾选好友\n"
           u"点击“全选/取消”可以勾选或取消勾选全部好友。只想勾选一部分时，先点击编号1，"
           u"按住Shift键再点击编号N，然后点击右键，选择“选择”或“取消选择”。\n"
           u"\n"
           u"第三步：开始标记\n"
           u"点击“开始”，软件开始自动标记已经删除你的好友；再点击一次即停止。\n"
           u"\n"
           u"第四步：查看结果\n"
           u"在手机上打开通讯录，在星标好友的下方就能找到已经标记的僵尸粉。"_s;
}

// Tutorial returns after the switch, so it also covers any value outside the three enumerators.
// UpdateLog has the smaller window; Faq and Tutorial share one layout.
PageLayout layoutFor(HelpPage page) {
    switch (page) {
    case HelpPage::UpdateLog:
        return {u"更新记录"_s,  QSize(464, 306),     QRect(16, 16, 424, 224), u"按钮_关毕"_s,
                u"确认"_s,      QRect(192, 248, 56, 24), updateLogText()};
    case HelpPage::Faq:
        return {u"常见问题"_s, QSize(572, 468),      QRect(16, 16, 536, 384), u"按钮1"_s,
                u"确定"_s,     QRect(488, 408, 64, 24), faqText()};
    case HelpPage::Tutorial:
        break;
    }
    return {u"操作教程"_s, QSize(572, 468),      QRect(16, 16, 536, 384), u"按钮1"_s,
            u"确定"_s,     QRect(488, 408, 64, 24), tutorialText()};
}

// 宋体 is what these texts were written for; where it is missing the Noto CJK
// faces keep the Chinese readable.
QFont helpTextFont() {
    QFont font = windowFont();
    font.setFamilies({u"宋体"_s, u"SimSun"_s, u"NSimSun"_s, u"Noto Serif CJK SC"_s, u"Noto Sans CJK SC"_s});
    return font;
}

}  // namespace

// Non-modal, so the main window stays usable; the constructor builds and sizes the window but does
// not show it.
HelpWindow::HelpWindow(HelpPage page, QWidget* parent) : QDialog(parent), m_page(page) {
    const PageLayout layout = layoutFor(page);
    setObjectName(layout.name);
    setWindowTitle(layout.name);
    setFont(windowFont());
    setAccessibleName(layout.name);
    setMinimumSize(240, 160);
    setModal(false);
    m_designSize = layout.size;
    m_designEditBox = layout.editBox;
    m_designButton = layout.button;

    auto* edit = place(new QPlainTextEdit(this), u"编辑框1"_s, u"编辑框1"_s, layout.editBox);
    edit->setFont(helpTextFont());
    edit->setReadOnly(true);
    edit->setPlainText(layout.text);
    m_controls.编辑框1 = edit;

    auto* button = captioned<QPushButton>(this, layout.buttonName, layout.buttonCaption, layout.button);
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &QDialog::close);
    (page == HelpPage::UpdateLog ? m_controls.按钮_关毕 : m_controls.按钮1) = button;
    // Sized to the design before fitIntoScreen, so the fitting starts from the layout the
    // rectangles assume.
    resize(layout.size);
    fitIntoScreen(*this);
}

void HelpWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // dx and dy are negative when the window is smaller than the design, down to the 240×160
    // minimum. E.g. a Faq window at 472×368 gives −100 for each and a text box of 436×284.
    const int dx = width() - m_designSize.width();
    const int dy = height() - m_designSize.height();
    if (m_controls.编辑框1 != nullptr) m_controls.编辑框1->setGeometry(m_designEditBox.adjusted(0, 0, dx, dy));
    // A button centred in the design stays centred; one at the right edge stays there.
    const bool centred = std::abs(m_designButton.center().x() - m_designSize.width() / 2) <= 4;
    // Within 4 pixels of half the design width counts as centred. With the tables above, the
    // update log's button centre is 219 against 232 and the other pages' is 519 against 286, so
    // each page moves its button by the whole dx. A negative dy lifts the button with the bottom
    // edge.
    if (QPushButton* button = closeButton()) button->setGeometry(m_designButton.translated(centred ? dx / 2 : dx, dy));
}

QPushButton* HelpWindow::closeButton() const {
    return m_controls.按钮_关毕 != nullptr ? m_controls.按钮_关毕 : m_controls.按钮1;
}

HelpWindow* createHelpWindow(HelpPage page, QWidget* parent) { return new HelpWindow(page, parent); }

HelpWindow* createUpdateLogWindow(QWidget* parent) { return createHelpWindow(HelpPage::UpdateLog, parent); }

HelpWindow* createFaqWindow(QWidget* parent) { return createHelpWindow(HelpPage::Faq, parent); }

HelpWindow* createTutorialWindow(QWidget* parent) { return createHelpWindow(HelpPage::Tutorial, parent); }

}  // namespace velmo
