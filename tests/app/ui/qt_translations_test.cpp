// Qt's own dialogs speak the window's language: a file dialog's Open button reads
// "打开" under a Chinese locale, and under any other, since the window is Chinese.

#include "app/ui/qt_translations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

using namespace velmo;
using namespace Qt::StringLiterals;

// Qt Test runs fileDialogsOpenInChinese once for each row that fileDialogsOpenInChinese_data adds,
// with that row's locale and expected caption fetched by column name.
class QtTranslationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fileDialogsOpenInChinese_data();
    void fileDialogsOpenInChinese();
};

void QtTranslationsTest::fileDialogsOpenInChinese_data() {
    QTest::addColumn<QLocale>("userLocale");
    QTest::addColumn<QString>("openCaption");
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << u"打开"_s;
    // A Taiwan locale expects the traditional-script caption, so the check also shows the locale
    // is not forced to simplified Chinese whenever it is Chinese.
    QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan) << u"開啟"_s;
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << u"打开"_s;
}

void QtTranslationsTest::fileDialogsOpenInChinese() {
    QFETCH(QLocale, userLocale);
    QFETCH(QString, openCaption);
    // The test owns the returned translator: it removes and deletes it at the end, so the next row
    // starts without it.
    QTranslator* translator = installQtTranslations(userLocale);
    QVERIFY(translator != nullptr);
    {
        QFileDialog dialog;
        // Only Qt's own widget dialog has a QDialogButtonBox child to find; a native dialog would
        // leave findChild with nothing.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(buttons != nullptr);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        QVERIFY(open != nullptr);
        // The ampersand marking a keyboard shortcut is stripped and only the start is compared, so
        // a shortcut hint after the caption does not fail the match.
        QVERIFY2(open->text().remove(u'&').startsWith(openCaption), qPrintable(open->text()));
    }
    // The braces have already destroyed the dialog, so no widget still uses this translator when
    // it is removed and deleted.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
