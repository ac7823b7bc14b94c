// Dialogs for window tests: modal windows are recorded and closed at once,
// questions are answered from a script, nothing ever blocks.
#pragma once

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

#include "app/ui/dialogs.h"

namespace velmo::test {

class ScriptedDialogs : public Dialogs {
public:
    bool askOkCancel(QWidget*, const QString& text) override {
        questions.append(text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showMessage(QWidget*, const QString& text) override { messages.append(text); }
    int askChoice(QWidget*, const QString& text, const QStringList& buttons, const QString& title) override {
        questions.append(text);
        choiceTitles.append(title);
        choiceButtons.append(buttons.join(QStringLiteral("|")));
        if (choices.empty()) return 0;
        const int choice = choices.front();
        choices.pop_front();
        return choice;
    }
    std::optional<QString> inputText(QWidget*, const QString& title, const QString& label, const QString& initial) override {
        inputTitles.append(title);
        inputInitials.append(initial);
        questions.append(label);
        if (inputs.empty()) return std::nullopt;
        const QString input = inputs.front();
        inputs.pop_front();
        return input;
    }
    QString openFileName(QWidget*, const QString&, const QString& directory) override {
        openedIn = directory;
        return fileToOpen;
    }
    void runModal(QDialog& dialog) override {
        modalTitles.append(dialog.windowTitle());
        if (duringModal) duringModal(dialog);
    }

    std::deque<bool> answers;
    std::deque<int> choices;   // answers to askChoice: a button's index, -1 for none; the first once used up
    QStringList choiceButtons;  // each choice's buttons, joined by "|"
    QStringList choiceTitles;   // each choice's title, "" for the program's own
    std::deque<QString> inputs;
    QString fileToOpen;
    QString openedIn;  // the folder the last file dialog opened in
    QStringList questions;
    QStringList inputTitles;
    QStringList inputInitials;  // what each input box held when it opened
    QStringList messages;
    QStringList modalTitles;
    // Acts on a modal window while it is "open"; the window is gone when this returns.
    std::function<void(QDialog&)> duringModal;
};

}  // namespace velmo::test
