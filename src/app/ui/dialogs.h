// Modal boxes behind an interface, so the window logic can be driven by tests
// without anything ever blocking on a real message box.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QDialog;
class QWidget;

namespace velmo {

class Dialogs {
public:
    virtual ~Dialogs();

    // True when the user chose OK.
    virtual bool askOkCancel(QWidget* parent, const QString& text) = 0;
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // The index of the button chosen, -1 when the box was closed without a choice.
    virtual int askChoice(QWidget* parent, const QString& text, const QStringList& buttons, const QString& title) = 0;
    // The entered text, or nothing when cancelled.
    virtual std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& label,
                                             const QString& initial) = 0;
    // The chosen file's path, "" when cancelled; the dialog opens in `directory`.
    virtual QString openFileName(QWidget* parent, const QString& caption, const QString& directory) = 0;
    virtual void runModal(QDialog& dialog) = 0;
};

// The real boxes. Callers pass the main window as parent so the boxes centre on it
// and block it while open.
class QtDialogs final : public Dialogs {
public:
    bool askOkCancel(QWidget* parent, const QString& text) override;
    void showMessage(QWidget* parent, const QString& text) override;
    int askChoice(QWidget* parent, const QString& text, const QStringList& buttons, const QString& title) override;
    std::optional<QString> inputText(QWidget* parent, const QString& title, const QString& label,
                                     const QString& initial) override;
    QString openFileName(QWidget* parent, const QString& caption, const QString& directory) override;
    void runModal(QDialog& dialog) override;
};

}  // namespace velmo
