#include "app/ui/mass_message_editor.h"

#include "app/ui/control_placement.h"
#include "app/ui/window_font.h"
#include "app/ui/screen_fit.h"

#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace velmo {

using namespace Qt::StringLiterals;

namespace {

constexpr QSize kDesignSize(822, 632);

}  // namespace

MassMessageEditor::MassMessageEditor(QWidget* parent) : QDialog(parent) {
    setObjectName(u"群发内容编辑"_s);
    setWindowTitle(u"群发内容编辑"_s);
    setFont(windowFont());
    setMinimumSize(360, 280);

    auto& c = m_controls;
    const QString groupCaption = u"群发文本说明"_s;
    // The frame starts below the title, so the box is 4 pixels taller and the line
    // 8 pixels lower than first drawn; that keeps the line inside the frame.
    c.分组框1 = place(new QGroupBox(groupCaption, this), u"分组框1"_s, groupCaption, QRect(8, 8, 792, 52));

    // The trailing blanks are part of the text as the users know it.
    const QString help = u"①给单个好友发多次内容使用符号'|'   ②给不同好友发送不同的内容换行    "
                         u"③每条群发内容要换行使用符号'\\'         "_s;
    c.标签1 = place(new QLabel(help, c.分组框1), u"标签1"_s, help, QRect(8, 24, 744, 24));
    c.标签1->setWordWrap(true);

    c.编辑框_群发内容 = place(new QPlainTextEdit(this), u"编辑框_群发内容"_s, u"编辑框_群发内容"_s,
                              QRect(8, 64, 800, 488));
    c.按钮_确定编辑 = place(new QPushButton(u"确定"_s, this), u"按钮_确定编辑"_s, u"确定"_s, QRect(296, 560, 64, 32));
    c.按钮_取消编辑 = place(new QPushButton(u"取消"_s, this), u"按钮_取消编辑"_s, u"取消"_s, QRect(408, 560, 64, 32));
    setAccessibleName(u"群发内容编辑"_s);
    c.标签_热键 = place(new QLabel(this), u"标签_热键"_s, u"标签_热键"_s, QRect(728, 568, 56, 24));

    // The edit box has its own Ctrl+A only while it has the focus; this one works
    // from anywhere in the window, and moves the focus there so a following
    // Ctrl+C copies the text.
    c.热键_全选 = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), this);
    c.热键_全选->setObjectName(u"热键_全选"_s);
    c.热键_全选->setContext(Qt::WindowShortcut);
    QPlainTextEdit* edit = c.编辑框_群发内容;
    connect(c.热键_全选, &QShortcut::activated, edit, [edit] {
        edit->setFocus(Qt::ShortcutFocusReason);
        edit->selectAll();
    });

    resize(kDesignSize);
    fitIntoScreen(*this);
}

void MassMessageEditor::reject() {
    if (!m_mayClose || m_mayClose()) QDialog::reject();
}

void MassMessageEditor::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOut(size());
}

void MassMessageEditor::layOut(QSize size) {
    auto& c = m_controls;
    const int width = size.width();
    const int height = size.height();
    const int labelWidth = width - 78;
    const int labelHeight = std::max(24, c.标签1->heightForWidth(labelWidth));
    c.分组框1->setGeometry(8, 8, width - 30, labelHeight + 28);
    c.标签1->setGeometry(8, 24, labelWidth, labelHeight);
    const int editTop = 8 + labelHeight + 28 + 4;
    const int buttonsTop = height - 72;
    c.编辑框_群发内容->setGeometry(8, editTop, width - 22, std::max(40, buttonsTop - 8 - editTop));
    const int shift = (width - kDesignSize.width()) / 2;
    c.按钮_确定编辑->setGeometry(296 + shift, buttonsTop, 64, 32);
    c.按钮_取消编辑->setGeometry(408 + shift, buttonsTop, 64, 32);
    c.标签_热键->setGeometry(width - 94, height - 64, 56, 24);
}

}  // namespace velmo
