#include "app/ui/mass_editor_commands.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "app/ui/dialogs.h"
#include "app/ui/mass_message_editor.h"
#include "app/ui/qt_text.h"
#include "core/save_failure.h"
#include "screening/mass_messages.h"

namespace velmo {

using namespace Qt::StringLiterals;

namespace {

// The file's lines end with CR LF; the edit box works with LF alone.
QString editorLines(const Text& fileText) { return qText(fileText).replace(u"\r\n"_s, u"\n"_s); }

Text fileLines(const QString& editorText) { return fromQString(QString(editorText).replace(u'\n', u"\r\n"_s)); }

}  // namespace

void wireMassEditor(MassMessageEditor& editor, ProgramState& state, Dialogs& dialogs) {
    const auto& c = editor.controls();
    c.编辑框_群发内容->setPlainText(editorLines(massEditorText(state)));
    QObject::connect(c.按钮_确定编辑, &QPushButton::clicked, &editor, [&editor, &state, &dialogs] {
        const std::error_code error = saveMassMessages(state, fileLines(editor.controls().编辑框_群发内容->toPlainText()));
        if (error) {
            // The editor stays open, so the text the user wrote is not lost.
            dialogs.showMessage(&editor, qText(saveFailureText(error)));
            return;
        }
        editor.accept();
    });
    QObject::connect(c.按钮_取消编辑, &QPushButton::clicked, &editor, &QDialog::reject);
    // Esc, "取消" or the title bar would throw away what was typed: that is asked first.
    editor.setCloseWithoutSavingCheck([&editor, &dialogs, shown = c.编辑框_群发内容->toPlainText()] {
        return editor.controls().编辑框_群发内容->toPlainText() == shown ||
               dialogs.askOkCancel(&editor, u"发送内容已修改，不保存就关闭吗？"_s);
    });
}

void openMassEditor(QWidget* parent, ProgramState& state, Dialogs& dialogs) {
    MassMessageEditor editor(parent);
    wireMassEditor(editor, state, dialogs);
    dialogs.runModal(editor);
}

}  // namespace velmo
