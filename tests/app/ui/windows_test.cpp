// The windows as the user meets them: named controls, captions that fit, menus,
// pop-ups and help windows. Runs offscreen.

#include "app/ui/dialogs.h"
#include "app/ui/help_window.h"
#include "app/ui/main_window.h"
#include "app/ui/mass_message_editor.h"
#include "app/ui/qr_code_window.h"
#include "app/ui/velmo_icon.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Lets QTest data columns and QFETCH carry std::optional<QString>. qtDialogsInputText_data needs
// it to tell a cancelled dialog, which is an empty optional, from OK pressed on an emptied field,
// which is an optional holding an empty string.
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

// The window's own client area, where "window" in the table points.
const QString kClient = u"window"_s;

// One expected control. window is a key of WindowsTest::m_windows. name is the objectName, which
// must be unique within that window. className is what the widget must inherit. text is what
// shownText returns. parent is the parent's objectName, or kClient for the window's client area.
struct ControlRow {
    QString window;
    QString name;
    // A plain C string because it goes to QObject::inherits, which compares full meta-object class
    // names; that is why the project's own classes carry the velmo:: prefix.
    const char* className;
    QString text;  // caption, or the initial content of a line edit
    // Resolved in controlsCarryTheirNames. kClient means the client area, the window's own
    // objectName means the window itself (as for the status bar), and any other value is looked up
    // by name.
    QString parent;
};

// Rebuilt on every call and shared by the data functions and captionsDoNotOverlap. Names such as
// 标签1 and 分组框1 repeat across windows, so a row is identified by window and name together.
std::vector<ControlRow> controlRows() {
    // These keys match those set in initTestCase. Help windows are keyed by their objectName, so
    // their rows use those names directly.
    const QString main = u"main"_s;
    const QString editor = u"editor"_s;
    const QString qr = u"qr"_s;
    return {
        {main, u"分组框1"_s, "QGroupBox", u"个人信息"_s, kClient},
        {main, u"标签_微信名称"_s, "QLabel", QString(), u"分组框1"_s},
        {main, u"标签_我的性别"_s, "QLabel", QString(), u"分组框1"_s},
        {main, u"标签_登录状态"_s, "QLabel", QString(), u"分组框1"_s},
        {main, u"图片框_自己头像"_s, "velmo::PictureBox", QString(), u"分组框1"_s},
        {main, u"分组框_好友"_s, "QGroupBox", u"好友"_s, kClient},
        {main, u"超级列表框_好友"_s, "QTreeView", QString(), u"分组框_好友"_s},
        {main, u"按钮_编辑"_s, "QPushButton", u"编辑发送内容"_s, u"分组框_好友"_s},
        {main, u"选择框_备注僵尸粉"_s, "QCheckBox", u"备注僵尸粉"_s, u"分组框_好友"_s},
        {main, u"分组框4"_s, "QGroupBox", QString(), u"分组框_好友"_s},
        {main, u"单选框_边发边备注"_s, "QRadioButton", u"边发边备注"_s, u"分组框4"_s},
        {main, u"单选框_发完再备注"_s, "QRadioButton", u"发完再备注"_s, u"分组框4"_s},
        {main, u"编辑框_查找"_s, "QLineEdit", QString(), u"分组框_好友"_s},
        {main, u"按钮_查找"_s, "QPushButton", u"查找"_s, u"分组框_好友"_s},
        {main, u"单选框_查找后取消"_s, "QRadioButton", u"取消"_s, u"分组框_好友"_s},
        {main, u"单选框_查找后选择"_s, "QRadioButton", u"选择"_s, u"分组框_好友"_s},
        {main, u"标签1"_s, "QLabel", u"操作间隔"_s, u"分组框_好友"_s},
        {main, u"编辑框_发送间隔"_s, "QLineEdit", u"1000"_s, u"分组框_好友"_s},
        {main, u"标签3"_s, "QLabel", u"毫秒"_s, u"分组框_好友"_s},
        {main, u"标签_好友数量"_s, "QLabel", QString(), u"分组框_好友"_s},
        {main, u"按钮_开始群发"_s, "QPushButton", u"开始"_s, u"分组框_好友"_s},
        {main, u"按钮_暂停群发"_s, "QPushButton", u"暂停"_s, u"分组框_好友"_s},
        {main, u"选择框_好友全选"_s, "QCheckBox", u"全选/取消"_s, kClient},
        {main, u"标签_导出群成员信息"_s, "velmo::ClickableLabel", u"导出群成员信息"_s, kClient},
        {main, u"标签_导出好友信息"_s, "velmo::ClickableLabel", u"导出好友信息"_s, kClient},
        {main, u"选择框_备注所有"_s, "QCheckBox", u"强制备注所有好友"_s, kClient},
        {main, u"标签4"_s, "QLabel", u"失败暂停"_s, kClient},
        {main, u"编辑框_失败暂停"_s, "QLineEdit", u"180"_s, kClient},
        {main, u"标签5"_s, "QLabel", u"秒"_s, kClient},
        {main, u"分组框2"_s, "QGroupBox", u"我的僵尸粉"_s, kClient},
        {main, u"超级列表框_不是好友"_s, "QTreeView", QString(), u"分组框2"_s},
        {main, u"标签_僵尸粉数量"_s, "QLabel", QString(), u"分组框2"_s},
        {main, u"标签_导入名单"_s, "velmo::ClickableLabel", u"导入名单"_s, u"分组框2"_s},
        {main, u"标签_导出名单"_s, "velmo::ClickableLabel", u"导出名单"_s, kClient},
        {main, u"按钮_登录"_s, "QPushButton", u"登录"_s, kClient},
        {main, u"状态条1"_s, "QStatusBar", QString(), u"主窗口"_s},

        {editor, u"分组框1"_s, "QGroupBox", u"群发文本说明"_s, kClient},
        {editor, u"标签1"_s, "QLabel",
         u"①给单个好友发多次内容使用符号'|'   ②给不同好友发送不同的内容换行    ③每条群发内容要换行使用符号'\\'         "_s,
         u"分组框1"_s},
        {editor, u"编辑框_群发内容"_s, "QPlainTextEdit", QString(), kClient},
        {editor, u"按钮_确定编辑"_s, "QPushButton", u"确定"_s, kClient},
        {editor, u"按钮_取消编辑"_s, "QPushButton", u"取消"_s, kClient},
        {editor, u"标签_热键"_s, "QLabel", QString(), kClient},

        {qr, u"图片框_二维码"_s, "velmo::PictureBox", QString(), kClient},
        {qr, u"标签1"_s, "QLabel", u"扫描二维码登录微信"_s, kClient},

        {u"更新记录"_s, u"编辑框1"_s, "QPlainTextEdit", QString(), kClient},
        {u"更新记录"_s, u"按钮_关毕"_s, "QPushButton", u"确认"_s, kClient},
        {u"常见问题"_s, u"编辑框1"_s, "QPlainTextEdit", QString(), kClient},
        {u"常见问题"_s, u"按钮1"_s, "QPushButton", u"确定"_s, kClient},
        {u"操作教程"_s, u"编辑框1"_s, "QPlainTextEdit", QString(), kClient},
        {u"操作教程"_s, u"按钮1"_s, "QPushButton", u"确定"_s, kClient},
    };
}

// Joins window and name with '/', e.g. "editor/标签1", so a name reused in several windows still
// gives a distinct data-row tag. It is UTF-8 because QTest::newRow takes a const char*.
QByteArray rowTag(const ControlRow& row) { return (row.window + u'/' + row.name).toUtf8(); }

// Returns the caption of labels, buttons and group boxes and the content of a line edit. It
// returns an empty string for every other kind, such as tree views and plain-text edits, so their
// rows expect empty text.
QString shownText(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* box = qobject_cast<const QGroupBox*>(widget)) {
        return box->title();
    }
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return edit->text();
    }
    return {};
}

// Decides what accessibleName a control must have: its caption if this returns true, otherwise its
// objectName. A line edit is never captioned, so 编辑框_发送间隔 showing "1000" must still be named
// 编辑框_发送间隔. The same holds for a label whose text is set only at run time.
bool isCaptioned(const QWidget* widget) {
    const bool captionKind = qobject_cast<const QLabel*>(widget) != nullptr ||
                             qobject_cast<const QAbstractButton*>(widget) != nullptr ||
                             qobject_cast<const QGroupBox*>(widget) != nullptr;
    // Picture boxes are excluded even though they pass the label check, since what they show is a
    // picture and not a caption.
    return captionKind && !qobject_cast<const PictureBox*>(widget) && !shownText(widget).isEmpty();
}

// Builds the style option describing the group box's frame and title, so the style's sub-control
// geometry can be asked for here. The label sub-control is requested only when there is a title to
// place.
QStyleOptionGroupBox groupBoxOption(const QGroupBox* box) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame;
    if (!box->title().isEmpty()) {
        option.subControls |= QStyle::SC_GroupBoxLabel;
    }
    return option;
}

// Where the title is drawn, in the box's coordinates; empty without a title.
QRect groupTitleRect(const QGroupBox* box) {
    // Returning a null QRect means that callers' intersects() checks against an untitled box never
    // report an overlap.
    if (box->title().isEmpty()) {
        return {};
    }
    const QStyleOptionGroupBox option = groupBoxOption(box);
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// The part of a control that paints something, in its own coordinates: text
// lines are as wide as their text and as high as the font; a label without text
// yet keeps its full width for the text set at run time.
QRect occupiedRect(const QWidget* widget) {
    // Anything that is neither a text label nor a check or radio button counts as painting its
    // whole rect.
    const QRect all = widget->rect();
    QRect used = all;
    if (auto* label = qobject_cast<const QLabel*>(widget); label != nullptr && !qobject_cast<const PictureBox*>(widget)) {
        const int height = label->fontMetrics().height();
        // Example: a label 200 wide whose text needs 80, centred, starts at left = (200 − 80) / 2
        // = 60. An empty label keeps all 200, so space reserved for run-time text is still checked
        // for overlaps.
        const int width = label->text().isEmpty() ? all.width() : label->sizeHint().width();
        int left = 0;
        // AlignHCenter is tested before AlignRight, and Qt::AlignCenter includes AlignHCenter, so
        // a centred label takes the first branch.
        if (label->alignment() & Qt::AlignHCenter) {
            left = (all.width() - width) / 2;
        } else if (label->alignment() & Qt::AlignRight) {
            left = all.width() - width;
        }
        // Vertically centred with integer division: in a 23-high label with a 16-high font, top is
        // 3, and the odd pixel goes below the text.
        used = QRect(left, (all.height() - height) / 2, width, height);
    } else if (qobject_cast<const QCheckBox*>(widget) != nullptr || qobject_cast<const QRadioButton*>(widget) != nullptr) {
        const QSize hint = widget->sizeHint();
        // The box and its text sit at the left edge, as wide as the size hint, so a long check
        // box's empty right part is not counted as painted.
        used = QRect(0, (all.height() - hint.height()) / 2, hint.width(), hint.height());
    }
    // Clipped to the widget, so a size hint larger than the widget never reaches past its edges.
    return used.intersected(all);
}

// Encodes in memory a white picture of the given size with a black top-left quarter. Tests use it
// as a valid JPEG of known proportions, and truncate it to get broken data.
QByteArray jpegBytes(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::black);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// Acts on the next modal box as soon as it is up, so the call that shows it returns.
void answerNextModal(std::function<void(QWidget*)> answer) {
    // Parented to qApp so it outlives this function. It polls every 10 ms because the call that
    // shows the box blocks in its own event loop, which still runs this timer.
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer = std::move(answer)] {
        // The first tick that finds a modal widget stops and schedules deletion of the timer
        // before answering. The answer then runs exactly once, even if it opens another modal box.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

QPushButton* buttonWithText(QWidget* parent, const QString& text) {
    const auto buttons = parent->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        // Mnemonic markers are removed before comparing, so a button captioned "&OK" matches "OK".
        // The first match in findChildren order wins, and nullptr means none matched.
        if (button->text().remove(u'&') == text) {
            return button;
        }
    }
    return nullptr;
}

}  // namespace

// The windows are built once in initTestCase and shared by all test functions. Tests that change
// them, such as radioPairsAreIndependent, statusBarParts and pictureBoxesShowJpeg, set the state
// back so later tests see the initial windows.
class WindowsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void controlsCarryTheirNames_data();
    void controlsCarryTheirNames();
    void captionsAreNotClipped_data();
    void captionsAreNotClipped();
    void controlsStayInsideTheirParent_data();
    void controlsStayInsideTheirParent();
    void controlsAreVisibleOnTop_data();
    void controlsAreVisibleOnTop();
    void captionsDoNotOverlap_data();
    void captionsDoNotOverlap();

    void initialChoices();
    void radioPairsAreIndependent();
    void listViewsAreTickableReports_data();
    void listViewsAreTickableReports();
    void clientAreaKeepsItsSize();
    void statusBarParts();
    void iconIsBuiltIn();

    void menuBar();
    void contextMenuPopsUpOverRows_data();
    void contextMenuPopsUpOverRows();
    void helpWindowsOpenFromTheMenu_data();
    void helpWindowsOpenFromTheMenu();

    void linkLabelsReportClicks_data();
    void linkLabelsReportClicks();
    void pictureBoxesShowJpeg_data();
    void pictureBoxesShowJpeg();
    void qrWindowAnnouncesItsEndOnce_data();
    void qrWindowAnnouncesItsEndOnce();
    void qrWindowOpensOverItsOwner_data();
    void qrWindowOpensOverItsOwner();
    void editorCtrlASelectsAllText();

    void qtDialogsAskOkCancel_data();
    void qtDialogsAskOkCancel();
    void qtDialogsInputText_data();
    void qtDialogsInputText();
    void qtDialogsOpenFileName_data();
    void qtDialogsOpenFileName();

private:
    // std::map::at throws std::out_of_range for a key that is not in m_windows.
    QWidget* window(const QString& key) const { return m_windows.at(key); }
    QWidget* client(const QString& key) const;
    QWidget* control(const QString& windowKey, const QString& name) const;
    void addControlColumns();

    // These own the shared windows. m_windows only points into them, keyed by "main", "editor",
    // "qr" and each help window's objectName.
    std::unique_ptr<MainWindow> m_main;
    std::unique_ptr<MassMessageEditor> m_editor;
    std::unique_ptr<QrCodeWindow> m_qr;
    std::vector<std::unique_ptr<HelpWindow>> m_help;
    std::map<QString, QWidget*> m_windows;
};

// Runs before any data function. captionsDoNotOverlap_data reads m_windows, so it relies on the
// map being filled here.
void WindowsTest::initTestCase() {
    m_main = std::make_unique<MainWindow>();
    m_editor = std::make_unique<MassMessageEditor>();
    m_qr = std::make_unique<QrCodeWindow>();
    m_help.emplace_back(createUpdateLogWindow());
    m_help.emplace_back(createFaqWindow());
    m_help.emplace_back(createTutorialWindow());

    m_windows = {{u"main"_s, m_main.get()}, {u"editor"_s, m_editor.get()}, {u"qr"_s, m_qr.get()}};
    for (const auto& help : m_help) {
        // emplace keeps the first window if two help windows share an objectName.
        m_windows.emplace(help->objectName(), help.get());
    }
    // Shown, so every size, font and style is final.
    for (const auto& [key, shown] : m_windows) {
        shown->show();
        // Geometry checks compare real sizes, so every window must be exposed first. The key is
        // printed to show which one failed.
        QVERIFY2(QTest::qWaitForWindowExposed(shown), qPrintable(key));
    }
}

// The windows are destroyed in the reverse order of their creation.
void WindowsTest::cleanupTestCase() {
    m_help.clear();
    m_qr.reset();
    m_editor.reset();
    m_main.reset();
}

// A QMainWindow's client area is its descendant named 客户区, which clientAreaKeepsItsSize expects to
// match the central widget's size. Any other window is its own client area.
QWidget* WindowsTest::client(const QString& key) const {
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window(key))) {
        return mainWindow->findChild<QWidget*>(u"客户区"_s);
    }
    return window(key);
}

QWidget* WindowsTest::control(const QString& windowKey, const QString& name) const {
    // findChild searches recursively and returns nullptr when nothing has that name. Callers check
    // for that with QVERIFY.
    return window(windowKey)->findChild<QWidget*>(name);
}

// Data shared by the three geometry tests, which need only the window key and the control name.
void WindowsTest::addControlColumns() {
    QTest::addColumn<QString>("windowKey");
    QTest::addColumn<QString>("name");
    for (const ControlRow& row : controlRows()) {
        QTest::newRow(rowTag(row).constData()) << row.window << row.name;
    }
}

void WindowsTest::controlsCarryTheirNames_data() {
    QTest::addColumn<QString>("windowKey");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("parentName");
    for (const ControlRow& row : controlRows()) {
        QTest::newRow(rowTag(row).constData())
            << row.window << row.name << QByteArray(row.className) << row.text << row.parent;
    }
}

void WindowsTest::controlsCarryTheirNames() {
    QFETCH(QString, windowKey);
    QFETCH(QString, name);
    QFETCH(QByteArray, className);
    QFETCH(QString, text);
    QFETCH(QString, parentName);

    // Exactly one match is required, so a name that repeats inside one window fails here and not
    // as a confusing lookup later.
    const auto matches = window(windowKey)->findChildren<QWidget*>(name);
    QCOMPARE(matches.size(), 1);
    QWidget* widget = matches.first();
    // On failure the message shows the widget's actual class name.
    QVERIFY2(widget->inherits(className.constData()), widget->metaObject()->className());
    QCOMPARE(shownText(widget), text);
    // Example: 按钮_编辑 must be named "编辑发送内容", while 图片框_自己头像 is named 图片框_自己头像.
    QCOMPARE(widget->accessibleName(), isCaptioned(widget) ? text : name);

    // Resolution order: kClient gives the client area, then the window's own objectName gives the
    // window, then any other name is a lookup within the window.
    QWidget* expectedParent = parentName == kClient ? client(windowKey)
                              : window(windowKey)->objectName() == parentName
                                  ? window(windowKey)
                                  : window(windowKey)->findChild<QWidget*>(parentName);
    QVERIFY(expectedParent != nullptr);
    QCOMPARE(widget->parentWidget(), expectedParent);
}

void WindowsTest::captionsAreNotClipped_data() { addControlColumns(); }

// Checked against the text itself, not sizeHint() alone: Fusion asks 80 pixels
// for any push button, more than the captions need.
void WindowsTest::captionsAreNotClipped() {
    QFETCH(QString, windowKey);
    QFETCH(QString, name);
    QWidget* widget = control(windowKey, name);
    QVERIFY(widget != nullptr);
    const QFontMetrics metrics = widget->fontMetrics();
    const QStyle* style = widget->style();
    const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);

    // Example: with a 40-pixel caption, a margin of 6 and a frame of 2, the button must be at
    // least 40 + 12 + 4 = 56 wide.
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, widget);
        QCOMPARE_GE(button->width(), metrics.horizontalAdvance(button->text()) + 2 * margin + 2 * frame);
        QCOMPARE_GE(button->height(), metrics.height() + 2 * frame);
    } else if (qobject_cast<QCheckBox*>(widget) != nullptr || qobject_cast<QRadioButton*>(widget) != nullptr) {
        QCOMPARE_GE(widget->width(), widget->sizeHint().width());
        QCOMPARE_GE(widget->height(), widget->sizeHint().height());
    } else if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && !qobject_cast<PictureBox*>(widget)) {
        QCOMPARE_GE(label->height(), metrics.height());
        // Labels without text get their text at run time, so only their height can be checked now.
        if (!label->text().isEmpty()) {
            QCOMPARE_GE(label->width(), label->sizeHint().width());
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Qt keeps two pixels of text margin on each side inside the frame.
        QCOMPARE_GE(edit->width(), metrics.horizontalAdvance(edit->text()) + 2 * frame + 4);
        QCOMPARE_GE(edit->height(), metrics.height() + 2 * frame);
    } else if (auto* box = qobject_cast<QGroupBox*>(widget); box != nullptr && !box->title().isEmpty()) {
        QVERIFY(box->rect().contains(groupTitleRect(box)));
        QCOMPARE_GE(groupTitleRect(box).width(), metrics.horizontalAdvance(box->title()));
    }
}

void WindowsTest::controlsStayInsideTheirParent_data() { addControlColumns(); }

// A group box clips its children, and its frame starts below the title: what a
// child paints must sit inside the frame, or on the title row beside the title.
void WindowsTest::controlsStayInsideTheirParent() {
    QFETCH(QString, windowKey);
    QFETCH(QString, name);
    QWidget* widget = control(windowKey, name);
    QVERIFY(widget != nullptr);
    QWidget* parent = widget->parentWidget();
    QVERIFY2(parent->rect().contains(widget->geometry()), qPrintable(parent->objectName()));

    if (auto* box = qobject_cast<QGroupBox*>(parent)) {
        // occupiedRect is in the widget's own coordinates; moving it by pos() puts it in the box's
        // coordinates, where contentsRect is given.
        const QRect used = occupiedRect(widget).translated(widget->pos());
        const QRect inside = box->contentsRect();
        const bool inFrame = inside.contains(used);
        // bottom() < top means the painted part lies entirely above the framed area, e.g. a check
        // box on the title row to the right of the title.
        const bool onTitleRow = used.bottom() < inside.top() && !used.intersects(groupTitleRect(box));
        QVERIFY2(inFrame || onTitleRow, qPrintable(u"%1,%2 %3x%4"_s.arg(used.x()).arg(used.y()).arg(used.width()).arg(used.height())));
    }
}

void WindowsTest::controlsAreVisibleOnTop_data() { addControlColumns(); }

// Several controls sit on the window over a group box's area; none may end up
// hidden beneath it.
void WindowsTest::controlsAreVisibleOnTop() {
    QFETCH(QString, windowKey);
    QFETCH(QString, name);
    QWidget* widget = control(windowKey, name);
    QVERIFY(widget != nullptr);
    if (qobject_cast<QGroupBox*>(widget) != nullptr) {
        return;  // a container is covered by its own children
    }
    QWidget* top = window(windowKey);
    // The centre of the painted part and not of the geometry, so a left-aligned check box is
    // probed on its text and indicator, not on empty space.
    const QPoint centre = widget->mapTo(top, occupiedRect(widget).center());
    QWidget* hit = top->childAt(centre);
    QVERIFY2(hit != nullptr && (hit == widget || widget->isAncestorOf(hit)),
             hit != nullptr ? qPrintable(hit->objectName()) : "nothing");
}

// One row per window, read from m_windows; see initTestCase.
void WindowsTest::captionsDoNotOverlap_data() {
    QTest::addColumn<QString>("windowKey");
    for (const auto& [key, shown] : m_windows) {
        QTest::newRow(key.toUtf8().constData()) << key;
    }
}

// Collects, in the top window's coordinates, what each control of this window paints, then checks
// every pair. With n controls that is n(n−1)/2 comparisons.
void WindowsTest::captionsDoNotOverlap() {
    QFETCH(QString, windowKey);
    QWidget* top = window(windowKey);
    std::vector<std::pair<QString, QRect>> painted;
    for (const ControlRow& row : controlRows()) {
        if (row.window != windowKey) {
            continue;
        }
        QWidget* widget = control(windowKey, row.name);
        QVERIFY(widget != nullptr);
        // A group box contributes only its title. Its frame surrounds its children by design and
        // would otherwise overlap all of them.
        if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            if (!box->title().isEmpty()) {
                painted.emplace_back(row.name + u" title"_s, groupTitleRect(box).translated(box->mapTo(top, QPoint(0, 0))));
            }
            continue;
        }
        painted.emplace_back(row.name, occupiedRect(widget).translated(widget->mapTo(top, QPoint(0, 0))));
    }
    for (std::size_t i = 0; i < painted.size(); ++i) {
        for (std::size_t j = i + 1; j < painted.size(); ++j) {
            QVERIFY2(!painted[i].second.intersects(painted[j].second),
                     qPrintable(painted[i].first + u" overlaps "_s + painted[j].first));
        }
    }
}

// Relies on running before radioPairsAreIndependent and on no earlier test leaving these controls
// changed.
void WindowsTest::initialChoices() {
    const MainWindowControls& c = m_main->controls();
    QVERIFY(c.选择框_备注僵尸粉->isChecked());
    QVERIFY(!c.选择框_备注所有->isChecked());
    QVERIFY(!c.选择框_好友全选->isChecked());
    QVERIFY(c.单选框_边发边备注->isChecked());
    QVERIFY(!c.单选框_发完再备注->isChecked());
    QVERIFY(c.单选框_查找后取消->isChecked());
    QVERIFY(!c.单选框_查找后选择->isChecked());
}

// The two exclusive groups must not affect each other: clicking in one group leaves the other
// group's choice as it was.
void WindowsTest::radioPairsAreIndependent() {
    const MainWindowControls& c = m_main->controls();
    QVERIFY(c.单选组_备注时机->exclusive());
    QVERIFY(c.单选组_查找后->exclusive());
    QCOMPARE(c.单选组_备注时机->buttons(), (QList<QAbstractButton*>{c.单选框_边发边备注, c.单选框_发完再备注}));
    QCOMPARE(c.单选组_查找后->buttons(), (QList<QAbstractButton*>{c.单选框_查找后取消, c.单选框_查找后选择}));

    c.单选框_发完再备注->click();
    QVERIFY(!c.单选框_边发边备注->isChecked());
    QVERIFY(c.单选框_查找后取消->isChecked());
    c.单选框_查找后选择->click();
    QVERIFY(!c.单选框_查找后取消->isChecked());
    QVERIFY(c.单选框_发完再备注->isChecked());

    // Puts both groups back to their initial choices for the later tests that share m_main.
    c.单选框_边发边备注->click();
    c.单选框_查找后取消->click();
}

void WindowsTest::listViewsAreTickableReports_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("friends") << u"超级列表框_好友"_s;
    QTest::newRow("zombies") << u"超级列表框_不是好友"_s;
}

// The view must have no model yet. contextMenuPopsUpOverRows attaches one only for its own run and
// detaches it afterwards.
void WindowsTest::listViewsAreTickableReports() {
    QFETCH(QString, name);
    auto* view = m_main->findChild<QTreeView*>(name);
    QVERIFY(view != nullptr);
    QVERIFY(view->model() == nullptr);  // the caller attaches the model
    QVERIFY(view->uniformRowHeights());
    QVERIFY(!view->rootIsDecorated());
    QVERIFY(view->allColumnsShowFocus());
    QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
}

// The menu bar's height is added outside the fixed size, while the central widget and the status
// bar together keep the same height.
void WindowsTest::clientAreaKeepsItsSize() {
    const int menuHeight = m_main->menuBar()->height();
    QCOMPARE(m_main->size(), QSize(865, 725 + menuHeight));
    QCOMPARE(m_main->centralWidget()->width(), 865);
    QCOMPARE(m_main->centralWidget()->height() + m_main->statusBar()->height(), 725);
    // At this size the client is all in view: nothing scrolls.
    QCOMPARE(client(u"main"_s)->size(), m_main->centralWidget()->size());
}

// Part 0 and part 1 are the only parts. Setting index 2 or -1 must change nothing.
void WindowsTest::statusBarParts() {
    QCOMPARE(m_main->statusPart(0), u"运行时间"_s);
    QCOMPARE(m_main->statusPart(1), u"状态"_s);

    m_main->setStatusPart(1, u"正在登录"_s);
    QCOMPARE(m_main->statusPart(1), u"正在登录"_s);
    QCOMPARE(m_main->statusPart(0), u"运行时间"_s);
    m_main->setStatusPart(2, u"无此栏"_s);
    m_main->setStatusPart(-1, u"无此栏"_s);
    QCOMPARE(m_main->statusPart(0), u"运行时间"_s);
    QCOMPARE(m_main->statusPart(1), u"正在登录"_s);

    // Both parts are shown by the bar itself.
    const auto texts = m_main->controls().状态条1->findChildren<QLabel*>();
    QStringList shown;
    // Only visible labels count, so a part that exists but is hidden does not pass.
    for (QLabel* label : texts) {
        if (label->isVisible()) {
            shown << label->text();
        }
    }
    QVERIFY(shown.contains(u"运行时间"_s));
    QVERIFY(shown.contains(u"正在登录"_s));
    // Restores the initial text so the shared window is left as it was found.
    m_main->setStatusPart(1, u"状态"_s);
}

void WindowsTest::iconIsBuiltIn() {
    // From the smallest title bar to the largest task switcher, with no scaling up.
    const QList<QSize> sizes = velmoIcon().availableSizes();
    // Both ends of the range must be present as native sizes in the icon, so neither end is
    // produced by scaling.
    QVERIFY(sizes.contains(QSize(16, 16)));
    QVERIFY(sizes.contains(QSize(256, 256)));
}

// Checks the top-level menus and their items in order. Each caption is checked with its access key
// removed, and each item's objectName must equal that caption.
void WindowsTest::menuBar() {
    const QList<std::pair<QString, QStringList>> expected = {
        {u"系统设置"_s, {u"扫码登录"_s, u"开始筛选"_s, u"标记僵尸"_s, u"刷新列表"_s, u"退出登录"_s}},
        {u"好友管理"_s, {u"导出粉丝"_s, u"导出僵尸"_s, u"删除僵尸备注"_s, u"导出表格(CSV)"_s, u"检测记录"_s}},
        {u"操作教程"_s, {u"操作教程"_s}},
        {u"常见问题"_s, {u"常见问题"_s}},
        {u"关于"_s, {u"更新记录"_s}},
    };
    // Each caption is followed by its access key, "扫码登录(&L)", one key per menu.
    const auto captionOf = [](QAction* action, QSet<QChar>& keys) -> QString {
        // Static, so the expression is compiled once. Only an uppercase Latin key in a trailing
        // "(&X)" counts: "扫码登录(&L)" gives caption "扫码登录" and key L.
        static const QRegularExpression withKey(u"^(.+)\\(&([A-Z])\\)$"_s);
        const QRegularExpressionMatch match = withKey.match(action->text());
        if (!match.hasMatch()) return action->text();
        const QChar key = match.captured(2).front();
        // A repeated key becomes a message in place of the caption. The comparison then fails and
        // the message appears in the test output.
        if (keys.contains(key)) return u"two items with the key "_s + key;
        keys.insert(key);
        return match.captured(1);
    };
    const QList<QAction*> bar = m_main->menuBar()->actions();
    QCOMPARE(bar.size(), expected.size());
    // Keys are checked for uniqueness across the menu bar. itemKeys below starts empty for each
    // menu, so items in different menus may reuse a key.
    QSet<QChar> barKeys;
    for (qsizetype i = 0; i < bar.size(); ++i) {
        QCOMPARE(captionOf(bar[i], barKeys), expected[i].first);
        QMenu* menu = bar[i]->menu();
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->objectName(), expected[i].first);
        QStringList captions;
        QSet<QChar> itemKeys;
        for (QAction* item : menu->actions()) {
            captions << captionOf(item, itemKeys);
            QCOMPARE(item->objectName(), captions.back());
        }
        QCOMPARE(captions, expected[i].second);
    }

    const MainWindowControls& c = m_main->controls();
    // The controls struct must point to the very actions placed in the menus, not to copies.
    QCOMPARE(c.菜单组_系统设置->actions().first(), c.菜单_扫码登录);
    QCOMPARE(c.菜单组_关于->actions().first(), c.菜单_更新记录);

    QStringList contextItems;
    for (QAction* item : c.右键菜单->actions()) {
        contextItems << item->objectName();
    }
    QCOMPARE(contextItems, (QStringList{u"选择"_s, u"取消选择"_s}));
    QCOMPARE(c.右键菜单->objectName(), u"右键菜单"_s);
    // The context menu is a separate pop-up and does not appear in the menu bar.
    QVERIFY(!bar.contains(c.右键菜单->menuAction()));
}

void WindowsTest::contextMenuPopsUpOverRows_data() {
    QTest::addColumn<bool>("onRow");
    QTest::addColumn<bool>("popsUp");
    QTest::newRow("on a row") << true << true;
    QTest::newRow("below the rows") << false << false;
}

void WindowsTest::contextMenuPopsUpOverRows() {
    QFETCH(bool, onRow);
    QFETCH(bool, popsUp);
    QTreeView* view = m_main->controls().超级列表框_好友;
    QMenu* menu = m_main->controls().右键菜单;
    // Lives on the stack, so the scope guard must detach it from the view before it is destroyed.
    // The guard also runs when a QVERIFY returns early.
    QStandardItemModel model(3, 5);
    model.setHorizontalHeaderLabels(MainWindow::friendColumns());
    view->setModel(&model);
    auto detach = qScopeGuard([&] {
        menu->hide();
        view->setModel(nullptr);
    });

    // Example: on a row, the probe is the centre of cell (1, 2). Off the rows, it is 5 pixels
    // above the viewport's bottom edge, below the three rows; the next line confirms the right
    // case was hit.
    const QPoint position = onRow ? view->visualRect(model.index(1, 2)).center()
                                  : QPoint(10, view->viewport()->height() - 5);
    QVERIFY(view->indexAt(position).isValid() == onRow);
    const QPoint global = view->viewport()->mapToGlobal(position);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, global);
    // Delivered synchronously, so the menu must still be showing when sendEvent returns for the
    // checks below to see it.
    QApplication::sendEvent(view->viewport(), &event);

    QCOMPARE(menu->isVisible(), popsUp);
    if (popsUp) {
        QCOMPARE(QApplication::activePopupWidget(), menu);
        // At the mouse, give or take the screen edge adjustments.
        QVERIFY(menu->geometry().adjusted(-2, -2, 2, 2).contains(global));
    }
}

// inOrder lists fragments that must appear in that order in the help text. questions is how many
// "问：" and, separately, "答：" markers it contains.
void WindowsTest::helpWindowsOpenFromTheMenu_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("windowName");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QStringList>("inOrder");
    QTest::addColumn<int>("questions");

    QTest::newRow("update log") << u"更新记录"_s << u"更新记录"_s << QSize(464, 306)
                                << QStringList{u"2017/01/22"_s, u"修复已知bug"_s, u"2016/12/27"_s,
                                               u"修复部分好友不能显示的问题"_s, u"2016/9/6"_s, u"更新新的界面与内容"_s,
                                               u"2016/8/27"_s, u"解决部分账号无法接收消息的问题"_s}
                                << 0;
    QTest::newRow("faq") << u"常见问题"_s << u"常见问题"_s << QSize(572, 468)
                         << QStringList{u"电脑端"_s, u"发送一条消息"_s, u"备注"_s, u"加我为朋友时需要验证"_s,
                                        u"每日发送上限"_s, u"冷却分钟"_s, u"不会删除"_s, u"手机上手动删除"_s, u"电脑"_s, u"同时打开多个"_s}
                         << 7;
    QTest::newRow("tutorial") << u"操作教程"_s << u"操作教程"_s << QSize(572, 468)
                              << QStringList{u"“登录”"_s, u"二维码"_s, u"“全选/取消”"_s, u"编号1"_s, u"Shift"_s,
                                             u"编号N"_s, u"右键"_s, u"“选择”"_s, u"“取消选择”"_s, u"“开始”"_s,
                                             u"星标好友"_s}
                              << 0;
}

void WindowsTest::helpWindowsOpenFromTheMenu() {
    QFETCH(QString, item);
    QFETCH(QString, windowName);
    QFETCH(QSize, size);
    QFETCH(QStringList, inOrder);
    QFETCH(int, questions);

    auto* action = m_main->findChild<QAction*>(item);
    QVERIFY(action != nullptr);
    action->trigger();
    // The window is looked up among m_main's children, so exactly one result proves the second
    // trigger did not create another window.
    action->trigger();  // a second time raises the open one
    const auto opened = m_main->findChildren<HelpWindow*>(windowName);
    QCOMPARE(opened.size(), 1);
    // A QPointer turns null when the window is deleted, which is how closing is shown to destroy
    // it.
    QPointer<HelpWindow> help = opened.first();
    QVERIFY(QTest::qWaitForWindowExposed(help));

    QVERIFY(!help->isModal());
    QCOMPARE(help->windowModality(), Qt::NonModal);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(help->windowTitle(), windowName);
    QCOMPARE(help->size(), size);

    QPlainTextEdit* edit = help->controls().编辑框1;
    QVERIFY(edit->isReadOnly());
    const QString text = edit->toPlainText();
    qsizetype from = 0;
    // from moves past each match, so a fragment found only before the previous one fails. With
    // text "AB", the list {"B", "A"} fails.
    for (const QString& part : inOrder) {
        const qsizetype at = text.indexOf(part, from);
        QVERIFY2(at >= 0, qPrintable(part));
        from = at + part.size();
    }
    QCOMPARE(text.count(u"问："_s), questions);
    QCOMPARE(text.count(u"答："_s), questions);
    QVERIFY(!text.contains(u"Windows"_s));
    // 宋体 where it exists, otherwise a CJK face: never boxes for the Chinese text.
    const QString family = QFontInfo(edit->font()).family();
    QVERIFY2(family.contains(u"CJK"_s) || family == u"宋体"_s || family.contains(u"SimSun"_s), qPrintable(family));

    QTest::mouseClick(help->closeButton(), Qt::LeftButton);
    // Deletion is asynchronous, so the check is retried until the event loop has run.
    QTRY_VERIFY(help.isNull());
    QVERIFY(m_main->findChildren<HelpWindow*>(windowName).isEmpty());

    // Closed windows open again.
    action->trigger();
    QCOMPARE(m_main->findChildren<HelpWindow*>(windowName).size(), 1);
    // The reopened window is closed so it is not left open for later tests.
    m_main->findChild<HelpWindow*>(windowName)->close();
}

void WindowsTest::linkLabelsReportClicks_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("clicks");
    const QPoint inside(10, 10);
    const QPoint outside(-5, -5);
    for (const QString& name : {u"标签_导出群成员信息"_s, u"标签_导出好友信息"_s, u"标签_导入名单"_s, u"标签_导出名单"_s}) {
        // The tag includes the label's name, e.g. "标签_导入名单 left".
        QTest::addRow("%s left", name.toUtf8().constData()) << name << int(Qt::LeftButton) << inside << 1;
        QTest::addRow("%s right", name.toUtf8().constData()) << name << int(Qt::RightButton) << inside << 0;
        QTest::addRow("%s left, released off", name.toUtf8().constData()) << name << int(Qt::LeftButton) << outside << 0;
    }
}

void WindowsTest::linkLabelsReportClicks() {
    QFETCH(QString, name);
    QFETCH(int, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, clicks);
    auto* label = m_main->findChild<ClickableLabel*>(name);
    QVERIFY(label != nullptr);
    QSignalSpy clicked(label, &ClickableLabel::clicked);
    const auto mouseButton = static_cast<Qt::MouseButton>(button);
    // The press is always inside the label. Only a left-button press and release that both fall
    // inside count as a click: releasing at (-5, -5) or using the right button gives none.
    QTest::mousePress(label, mouseButton, {}, QPoint(10, 10));
    QTest::mouseRelease(label, mouseButton, {}, releaseAt);
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(label->cursor().shape(), Qt::PointingHandCursor);
}

void WindowsTest::pictureBoxesShowJpeg_data() {
    QTest::addColumn<QString>("windowKey");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");
    const QByteArray wide = jpegBytes(QSize(400, 200));
    const QByteArray square = jpegBytes(QSize(430, 430));
    QTest::newRow("head, wide picture") << u"main"_s << u"图片框_自己头像"_s << wide << true;
    QTest::newRow("head, no bytes") << u"main"_s << u"图片框_自己头像"_s << QByteArray() << false;
    QTest::newRow("head, not a picture") << u"main"_s << u"图片框_自己头像"_s << QByteArray("not a jpeg") << false;
    QTest::newRow("qr code") << u"qr"_s << u"图片框_二维码"_s << square << true;
    QTest::newRow("qr, cut short") << u"qr"_s << u"图片框_二维码"_s << square.left(20) << false;
}

void WindowsTest::pictureBoxesShowJpeg() {
    QFETCH(QString, windowKey);
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    auto* box = window(windowKey)->findChild<PictureBox*>(name);
    QVERIFY(box != nullptr);
    // Loads a valid picture first. The failing rows then show that a rejected load clears the
    // previous picture rather than leaving it shown.
    QVERIFY(box->setJpeg(jpegBytes(QSize(64, 64))));  // replaced or cleared by what follows

    QCOMPARE(box->setJpeg(bytes), shown);
    QCOMPARE(box->hasPicture(), shown);
    const QPixmap pixmap = box->pixmap();
    QCOMPARE(!pixmap.isNull(), shown);
    if (shown) {
        // deviceIndependentSize divides by the pixel ratio, so the comparison with contentsRect is
        // in logical pixels.
        const QSize onScreen = pixmap.deviceIndependentSize().toSize();
        QVERIFY(box->contentsRect().size().boundedTo(onScreen) == onScreen);
        // Scaled to the box, the picture's proportions kept.
        const QSize source = box->image().size();
        QVERIFY(onScreen.width() == box->contentsRect().width() || onScreen.height() == box->contentsRect().height());
        // Cross-multiplied aspect check. For a 400×200 source shown at 100×50, 100·200 − 50·400 =
        // 0. Rounding each side by a pixel stays within width + height of the source.
        QVERIFY(qAbs(onScreen.width() * source.height() - onScreen.height() * source.width()) <= source.width() + source.height());
    }
    // Cleared so the shared window is left without a picture.
    box->setJpeg({});
}

void WindowsTest::qrWindowAnnouncesItsEndOnce_data() {
    QTest::addColumn<int>("closes");
    QTest::addColumn<bool>("hiddenFirst");
    QTest::newRow("closed, then destroyed") << 1 << false;
    QTest::newRow("closed twice, then destroyed") << 2 << false;
    QTest::newRow("destroyed while open") << 0 << false;
    QTest::newRow("hidden, then destroyed") << 0 << true;
}

// aboutToBeDestroyed must be emitted once: at the first close if there is one, otherwise at
// destruction. Hiding does not emit it.
void WindowsTest::qrWindowAnnouncesItsEndOnce() {
    QFETCH(int, closes);
    QFETCH(bool, hiddenFirst);
    auto qr = std::make_unique<QrCodeWindow>();
    QSignalSpy ends(qr.get(), &QrCodeWindow::aboutToBeDestroyed);
    qr->show();
    QVERIFY(QTest::qWaitForWindowExposed(qr.get()));
    QCOMPARE(qr->windowTitle(), u"请用手机微信扫码登录"_s);
    QCOMPARE(qr->size(), QSize(390, 391));
    if (hiddenFirst) {
        qr->hide();
        QCOMPARE(ends.count(), 0);  // hiding is not the end
    }
    for (int i = 0; i < closes; ++i) {
        qr->close();
        // The count stays at 1 after the second close too, so repeated closes do not announce
        // again.
        QCOMPARE(ends.count(), 1);
    }
    qr.reset();
    QCOMPARE(ends.count(), 1);
}

void WindowsTest::qrWindowOpensOverItsOwner_data() {
    QTest::addColumn<QPoint>("ownerAt");
    QTest::addColumn<bool>("centred");
    QTest::newRow("owner on the screen") << QPoint(-100, -60) << true;
    QTest::newRow("owner mostly right of and below the screen") << QPoint(2000, 1500) << false;
    QTest::newRow("owner mostly left of and above the screen") << QPoint(-2000, -1500) << false;
}

void WindowsTest::qrWindowOpensOverItsOwner() {
    QFETCH(QPoint, ownerAt);
    QFETCH(bool, centred);
    QWidget owner;
    owner.setGeometry(QRect(ownerAt, QSize(865, 725)));
    // The owner is never shown; only its geometry is used for placing the QR window.
    QrCodeWindow qr(&owner);
    qr.centreOver(owner);
    const QRect placed = qr.frameGeometry();
    if (centred) {
        // For the first row the owner's frame centre is (-100 + 432, -60 + 362) = (332, 302), by
        // QRect::center.
        QCOMPARE(placed.center(), owner.frameGeometry().center());
    } else {
        // Where the owner's middle is off the screen, the code stays on it, whole.
        QVERIFY2(owner.screen()->availableGeometry().contains(placed), qPrintable(u"%1,%2"_s.arg(placed.x()).arg(placed.y())));
    }
}

void WindowsTest::editorCtrlASelectsAllText() {
    MassMessageEditor editor;
    const MassMessageEditorControls& c = editor.controls();
    QCOMPARE(editor.windowTitle(), u"群发内容编辑"_s);
    QCOMPARE(editor.size(), QSize(822, 632));
    // A window-wide shortcut owned by the editor, so Ctrl+A works while any of the editor's
    // widgets has focus.
    QCOMPARE(c.热键_全选->context(), Qt::WindowShortcut);
    QCOMPARE(c.热键_全选->parent(), &editor);
    c.编辑框_群发内容->setPlainText(u"你好|在吗\n周末一起吃饭"_s);
    editor.show();
    editor.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    c.按钮_确定编辑->setFocus();
    QVERIFY(!c.编辑框_群发内容->textCursor().hasSelection());

    // Focus is on the OK button, not the edit, so only the shortcut can select the text.
    QTest::keyClick(c.按钮_确定编辑, Qt::Key_A, Qt::ControlModifier);

    const QTextCursor cursor = c.编辑框_群发内容->textCursor();
    QCOMPARE(cursor.selectionStart(), 0);
    // QTextDocument counts a final paragraph separator. Here the text has 12 characters,
    // characterCount() is 13, and the selection must end at 12.
    QCOMPARE(cursor.selectionEnd(), c.编辑框_群发内容->document()->characterCount() - 1);
    QVERIFY(c.编辑框_群发内容->hasFocus());
}

void WindowsTest::qtDialogsAskOkCancel_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("answer");
    QTest::newRow("OK") << u"确定"_s << true;
    QTest::newRow("cancel") << u"取消"_s << false;
    QTest::newRow("escape") << QString() << false;
}

// The answer lambda records the box's text and parent while the box is up. They are compared only
// after askOkCancel returns.
void WindowsTest::qtDialogsAskOkCancel() {
    QFETCH(QString, press);
    QFETCH(bool, answer);
    QtDialogs dialogs;
    QString question;
    QWidget* parent = nullptr;
    answerNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        question = box->text();
        parent = box->parentWidget();
        if (press.isEmpty()) {
            // The empty press row closes the box with Escape, which must count as a refusal.
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            QPushButton* button = buttonWithText(box, press);
            QVERIFY(button != nullptr);
            button->click();
        }
    });
    QCOMPARE(dialogs.askOkCancel(m_main.get(), u"确定要退出登录吗？"_s), answer);
    QCOMPARE(question, u"确定要退出登录吗？"_s);
    QCOMPARE(parent, m_main.get());
}

void WindowsTest::qtDialogsInputText_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("result");
    QTest::newRow("OK") << u"确定"_s << u"僵尸粉"_s << std::optional<QString>(u"僵尸粉"_s);
    QTest::newRow("OK, emptied") << u"确定"_s << QString() << std::optional<QString>(QString());
    QTest::newRow("cancel") << u"取消"_s << u"僵尸粉"_s << std::optional<QString>();
}

// The field must show the initial text "A". OK on an emptied field returns an optional holding an
// empty string, unlike cancel, which returns an empty optional.
void WindowsTest::qtDialogsInputText() {
    QFETCH(QString, press);
    QFETCH(QString, typed);
    using OptionalText = std::optional<QString>;
    QFETCH(OptionalText, result);
    QtDialogs dialogs;
    QString shownInitial;
    answerNextModal([&](QWidget* modal) {
        auto* edit = modal->findChild<QLineEdit*>();
        QVERIFY(edit != nullptr);
        shownInitial = edit->text();
        edit->setText(typed);
        QPushButton* button = buttonWithText(modal, press);
        QVERIFY(button != nullptr);
        button->click();
    });
    QCOMPARE(dialogs.inputText(m_main.get(), u"备注"_s, u"备注名称"_s, u"A"_s), result);
    QCOMPARE(shownInitial, u"A"_s);
}

void WindowsTest::qtDialogsOpenFileName_data() {
    QTest::addColumn<bool>("choose");
    QTest::newRow("chosen") << true;
    QTest::newRow("cancelled") << false;
}

void WindowsTest::qtDialogsOpenFileName() {
    QFETCH(bool, choose);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty file is created so the dialog has an existing file to select.
    const QString path = dir.filePath(u"名单.txt"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QtDialogs dialogs;
    answerNextModal([&](QWidget* modal) {
        auto* fileDialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(fileDialog != nullptr);
        // The dialog must open in the directory passed to openFileName.
        QCOMPARE(fileDialog->directory().absolutePath(), QDir(dir.path()).absolutePath());
        if (choose) {
            fileDialog->selectFile(path);
            static_cast<QDialog*>(fileDialog)->accept();  // QFileDialog hides its override
        } else {
            fileDialog->reject();
        }
    });
    // A chosen file yields its full path, and a cancelled dialog yields an empty QString.
    QCOMPARE(dialogs.openFileName(m_main.get(), u"导入名单"_s, dir.path()), choose ? path : QString());
}

// Creates the QApplication and runs the private slots in the order declared. initTestCase runs
// first and cleanupTestCase runs last.
QTEST_MAIN(WindowsTest)
#include "windows_test.moc"
