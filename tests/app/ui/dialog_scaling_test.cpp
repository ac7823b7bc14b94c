// The text editor and the help windows at twice the scale on a 1280x800 screen,
// where their designs are larger than the screen: each opens inside the screen,
// its text whole and its buttons in view.

#include "app/ui/mass_message_editor.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include "app/ui/help_window.h"
#include "app/ui/main_window.h"
#include "support/screenshots.h"

#include <memory>

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

// The window lies inside the screen, and what is under each button's centre is the button.
void checkFitsWithButtonsInView(QWidget& window, std::initializer_list<QPushButton*> buttons) {
    const QRect available = window.screen()->availableGeometry();
    QVERIFY2(available.contains(window.frameGeometry()),
             qPrintable(window.objectName() + u" %1x%2"_s.arg(window.width()).arg(window.height())));
    for (QPushButton* button : buttons) {
        const QPoint centre = button->mapTo(&window, button->rect().center());
        QVERIFY2(window.rect().contains(centre), qPrintable(button->objectName()));
        QCOMPARE(window.childAt(centre), button);
    }
}

}  // namespace

class DialogScalingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theEditorFitsWithItsButtonsInView();
    void theHelpWindowsFitWithTheirButtonsInView();
};

void DialogScalingTest::theHelpWindowsFitWithTheirButtonsInView() {
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const HelpPage page : {HelpPage::UpdateLog, HelpPage::Faq, HelpPage::Tutorial}) {
        std::unique_ptr<HelpWindow> help(createHelpWindow(page, &window));
        help->show();
        QVERIFY(QTest::qWaitForWindowExposed(help.get()));
        checkFitsWithButtonsInView(*help, {help->closeButton()});
    }
}

void DialogScalingTest::theEditorFitsWithItsButtonsInView() {
    QCOMPARE(qApp->primaryScreen()->devicePixelRatio(), 2.0);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    MassMessageEditor editor(&window);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const auto& c = editor.controls();
    checkFitsWithButtonsInView(editor, {c.按钮_确定编辑, c.按钮_取消编辑});
    // The help text takes the lines it needs inside its frame, above the edit box.
    QVERIFY(c.标签1->height() >= c.标签1->heightForWidth(c.标签1->width()));
    QVERIFY(c.分组框1->rect().contains(c.标签1->geometry()));
    QVERIFY(c.分组框1->geometry().bottom() < c.编辑框_群发内容->geometry().top());
    QVERIFY(c.编辑框_群发内容->geometry().bottom() < c.按钮_确定编辑->geometry().top());
    test::keepScreenshot(editor, "editor-2x");
}

int main(int argc, char** argv) {
    // Before the application exists: a 1280x800 screen at the scale of a high-density one.
    QTemporaryDir dir;
    const QString config = dir.filePath(u"screen.json"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(R"({"screens": [{"name": "OffscreenScreen", "x": 0, "y": 0, "width": 1280, "height": 800,
                   "logicalDpi": 96, "logicalBase": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", (u"offscreen:configfile="_s + config).toUtf8());
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    DialogScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dialog_scaling_test.moc"
