// Boxes that never wait for a user: every question is cancelled, every message dropped.
#pragma once

#include "app/ui/dialogs.h"

namespace velmo::bench {

class NoDialogs final : public Dialogs {
public:
    bool askOkCancel(QWidget*, const QString&) override { return false; }
    void showMessage(QWidget*, const QString&) override {}
    int askChoice(QWidget*, const QString&, const QStringList&, const QString&) override { return -1; }
    std::optional<QString> inputText(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString openFileName(QWidget*, const QString&, const QString&) override { return {}; }
    void runModal(QDialog&) override {}
};

}  // namespace velmo::bench
