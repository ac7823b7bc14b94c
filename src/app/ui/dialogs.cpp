#include "app/ui/dialogs.h"

#include <QAbstractButton>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace velmo {

using namespace Qt::StringLiterals;

namespace {

// Qt's own button texts stay English unless a translator is installed; the rest
// of the program speaks Chinese, so the boxes name their buttons themselves.
const QString kOk = u"确定"_s;
const QString kCancel = u"取消"_s;

// The program's name as its users write it, not the executable's.
QString boxTitle() { return u"Velmo"_s; }

}  // namespace

Dialogs::~Dialogs() = default;

bool QtDialogs::askOkCancel(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, boxTitle(), text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Ok)->setText(kOk);
    box.button(QMessageBox::Cancel)->setText(kCancel);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

int QtDialogs::askChoice(QWidget* parent, const QString& text, const QStringList& buttons, const QString& title) {
    QMessageBox box(QMessageBox::Question, title.isEmpty() ? boxTitle() : title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (const QString& caption : buttons) {
        QPushButton* button = box.addButton(caption, QMessageBox::AcceptRole);
        button->setAccessibleName(caption);
        added.append(button);
    }
    if (!added.isEmpty()) box.setDefaultButton(qobject_cast<QPushButton*>(added.front()));
    // Esc and the title bar's close decide nothing: they are a "取消" of the box's own, or the one it has.
    if (const auto cancel = buttons.indexOf(kCancel); cancel >= 0) {
        box.setEscapeButton(added[cancel]);
    } else {
        QPushButton* none = box.addButton(kCancel, QMessageBox::RejectRole);
        none->setAccessibleName(kCancel);
        box.setEscapeButton(none);
    }
    box.exec();
    return static_cast<int>(added.indexOf(box.clickedButton()));
}

void QtDialogs::showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, boxTitle(), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(kOk);
    box.exec();
}

std::optional<QString> QtDialogs::inputText(QWidget* parent, const QString& title, const QString& label,
                                            const QString& initial) {
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(initial);
    // Typing replaces what is there; an arrow key keeps it for editing.
    if (auto* field = dialog.findChild<QLineEdit*>()) field->selectAll();
    dialog.setOkButtonText(kOk);
    dialog.setCancelButtonText(kCancel);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

QString QtDialogs::openFileName(QWidget* parent, const QString& caption, const QString& directory) {
    return QFileDialog::getOpenFileName(parent, caption, directory);
}

void QtDialogs::runModal(QDialog& dialog) { dialog.exec(); }

}  // namespace velmo
