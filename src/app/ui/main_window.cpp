#include "app/ui/main_window.h"

#include "app/ui/control_placement.h"

#include "app/ui/cut_short_tips.h"
#include "app/ui/growth_layout.h"
#include "app/ui/screen_fit.h"
#include "app/ui/help_window.h"
#include "app/ui/list_keys.h"
#include "app/ui/window_font.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QStatusBar>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTreeView>
#include <QValidator>

#include <algorithm>

namespace velmo {

using namespace Qt::StringLiterals;

namespace {

// The layout below is in pixels for a client area of this size.
constexpr int kClientWidth = 865;
constexpr int kClientHeight = 725;

QLabel* runtimeLabel(QWidget* parent, const QString& name, const QRect& geometry) {
    return place(new QLabel(parent), name, name, geometry);
}

QLineEdit* editBox(QWidget* parent, const QString& name, const QString& text, const QRect& geometry) {
    return place(new QLineEdit(text, parent), name, name, geometry);
}

// At most seven ASCII digits. Checked by hand: a regular expression would load
// and compile PCRE2 at start-up for this alone.
class DigitsOnly final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        if (input.size() > 7) return Invalid;
        return std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }) ? Acceptable
                                                                                                      : Invalid;
    }
};

// A box for a number of milliseconds or seconds: "abc" would run with no wait at all.
void takeDigitsOnly(QLineEdit* box) { box->setValidator(new DigitsOnly(box)); }

// A report view: one row per entry with a tick, whole rows selected.
QTreeView* reportView(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* view = place(new QTreeView(parent), name, name, geometry);
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    showCutShortTextAsTips(view);
    return view;
}

// A caption with its access key after it, as Chinese programs show it: "扫码登录(&L)".
QString withAccessKey(const QString& caption, QChar key) { return caption + u"(&"_s + key + u')'; }

QAction* menuItem(QMenu* menu, const QString& caption, QChar key) {
    QAction* action = menu->addAction(withAccessKey(caption, key));
    action->setObjectName(caption);
    return action;
}

QMenu* topMenu(QMenuBar* bar, const QString& caption, QChar key) {
    QMenu* menu = bar->addMenu(withAccessKey(caption, key));
    menu->setObjectName(caption);
    return menu;
}

}  // namespace

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
    // Only the underline is set here; size and face still come from the window.
    QFont underlined;
    underlined.setUnderline(true);
    setFont(underlined);
    QPalette linkColours = palette();
    linkColours.setColor(QPalette::WindowText, linkColours.color(QPalette::Link));
    setPalette(linkColours);
    // Reached with Tab like a button, and worked with Enter or Space.
    setFocusPolicy(Qt::StrongFocus);
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: Q_EMIT clicked(); return;
        default: QLabel::keyPressEvent(event);
    }
}

void ClickableLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
}

PictureBox::PictureBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    // The scaled picture must never make the box ask for more room.
    setMinimumSize(1, 1);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

bool PictureBox::setJpeg(const QByteArray& jpeg) {
    m_image = jpeg.isEmpty() ? QImage() : QImage::fromData(jpeg, "JPEG");
    rescale();
    return hasPicture();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    rescale();
}

void PictureBox::rescale() {
    if (m_image.isNull()) {
        clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap scaled = QPixmap::fromImage(
        m_image.scaled(contentsRect().size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(u"主窗口"_s);
    setFont(windowFont());

    // The client scrolls when the window is smaller than the layout (a small
    // screen, a high scale factor), so every control stays reachable.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(u"滚动区"_s);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    auto* client = new QWidget;
    client->setObjectName(u"客户区"_s);
    scroller->setWidget(client);
    setCentralWidget(scroller);

    // The top strip held a banner picture; a plain title keeps it from looking broken.
    auto* title = new QLabel(u"Velmo"_s, client);
    QFont titleFont;
    titleFont.setPixelSize(28);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setGeometry(24, 20, 400, 44);
    auto* subtitle = new QLabel(u"找出删除或拉黑你的微信好友"_s, client);
    subtitle->setGeometry(24, 68, 400, 24);

    buildMenus();
    buildPersonalInfo(client);
    buildFriends(client);
    buildZombies(client);
    buildWindowLevelControls(client);
    buildStatusBar();

    m_controls.按钮_登录 = captioned<QPushButton>(client, u"按钮_登录"_s, u"登录"_s, QRect(760, 624, 80, 24));

    // The client area (central widget plus status bar) has the size the layout
    // was drawn for; only the menu bar adds to it.
    const QSize clientSize(kClientWidth, kClientHeight - statusBar()->sizeHint().height());
    client->setMinimumSize(clientSize);
    letListsTakeTheRoom(client, clientSize);
    setTabOrderAsLaidOut();
    letSpaceTickTheCurrentRow(m_controls.超级列表框_好友);
    letSpaceTickTheCurrentRow(m_controls.超级列表框_不是好友);
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    fitIntoScreen(*this);
}

MainWindow::~MainWindow() = default;

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (event->spontaneous()) return;
    auto* scroller = qobject_cast<QScrollArea*>(centralWidget());
    QWidget* login = m_controls.按钮_登录;
    // Laid out first: the scroll range is known only once the window has its size.
    QTimer::singleShot(0, this, [scroller, login] { scroller->ensureWidgetVisible(login); });
}

void MainWindow::letListsTakeTheRoom(QWidget* client, QSize designSize) {
    const auto& c = m_controls;
    auto* layout = new GrowthLayout(client, designSize);
    // The friends take the left half of any extra width, the right column the other half.
    constexpr double half = 0.5;
    layout->add(c.分组框_好友, {.growX = half, .growY = 1});
    layout->addList(c.超级列表框_好友, {.growX = half, .growY = 1});
    for (QWidget* belowFriends : std::initializer_list<QWidget*>{
             c.按钮_编辑, c.选择框_备注僵尸粉, c.分组框4, c.编辑框_查找, c.按钮_查找, c.单选框_查找后取消,
             c.单选框_查找后选择, c.标签1, c.编辑框_发送间隔, c.标签3, c.标签_好友数量, c.按钮_开始群发,
             c.按钮_暂停群发, c.选择框_备注所有, c.标签4, c.编辑框_失败暂停, c.标签5}) {
        layout->add(belowFriends, {.moveY = 1});
    }
    layout->add(c.选择框_好友全选, {.moveX = half});
    layout->add(c.分组框1, {.moveX = half});
    layout->add(c.分组框2, {.moveX = half, .growX = half, .growY = 1});
    layout->addList(c.超级列表框_不是好友, {.growX = half, .growY = 1});
    layout->add(c.标签_僵尸粉数量, {.moveY = 1});
    layout->add(c.标签_导出名单, {.moveX = half});
    layout->add(c.按钮_登录, {.moveX = 1, .moveY = 1});
}

void MainWindow::setTabOrderAsLaidOut() {
    const auto& c = m_controls;
    // The friends' column row by row, then the zombies' column, then 登录.
    const std::initializer_list<QWidget*> order = {
        c.标签_导出群成员信息, c.标签_导出好友信息, c.选择框_好友全选, c.超级列表框_好友, c.按钮_编辑,
        c.选择框_备注僵尸粉, c.选择框_备注所有, c.单选框_边发边备注, c.单选框_发完再备注, c.编辑框_查找,
        c.按钮_查找, c.单选框_查找后取消, c.单选框_查找后选择, c.编辑框_发送间隔, c.编辑框_失败暂停,
        c.按钮_开始群发, c.按钮_暂停群发, c.标签_导入名单, c.标签_导出名单, c.超级列表框_不是好友, c.按钮_登录};
    for (auto next = order.begin() + 1; next != order.end(); ++next) setTabOrder(*(next - 1), *next);
}

void MainWindow::buildMenus() {
    auto& c = m_controls;
    QMenuBar* bar = menuBar();

    c.菜单组_系统设置 = topMenu(bar, u"系统设置"_s, u'S');
    c.菜单_扫码登录 = menuItem(c.菜单组_系统设置, u"扫码登录"_s, u'L');
    c.菜单_开始筛选 = menuItem(c.菜单组_系统设置, u"开始筛选"_s, u'B');
    c.菜单_标记僵尸 = menuItem(c.菜单组_系统设置, u"标记僵尸"_s, u'M');
    c.菜单_刷新列表 = menuItem(c.菜单组_系统设置, u"刷新列表"_s, u'R');
    c.菜单_退出登录 = menuItem(c.菜单组_系统设置, u"退出登录"_s, u'X');

    c.菜单组_好友管理 = topMenu(bar, u"好友管理"_s, u'F');
    c.菜单_导出粉丝 = menuItem(c.菜单组_好友管理, u"导出粉丝"_s, u'F');
    c.菜单_导出僵尸 = menuItem(c.菜单组_好友管理, u"导出僵尸"_s, u'Z');
    c.菜单_删除僵尸备注 = menuItem(c.菜单组_好友管理, u"删除僵尸备注"_s, u'D');
    c.菜单_导出表格 = menuItem(c.菜单组_好友管理, u"导出表格(CSV)"_s, u'C');
    c.菜单_检测记录 = menuItem(c.菜单组_好友管理, u"检测记录"_s, u'H');

    c.菜单组_操作教程 = topMenu(bar, u"操作教程"_s, u'T');
    c.菜单_操作教程 = menuItem(c.菜单组_操作教程, u"操作教程"_s, u'T');

    c.菜单组_常见问题 = topMenu(bar, u"常见问题"_s, u'Q');
    c.菜单_常见问题 = menuItem(c.菜单组_常见问题, u"常见问题"_s, u'Q');

    c.菜单组_关于 = topMenu(bar, u"关于"_s, u'A');
    c.菜单_更新记录 = menuItem(c.菜单组_关于, u"更新记录"_s, u'U');

    connect(c.菜单_操作教程, &QAction::triggered, this, [this] { showHelp(HelpPage::Tutorial); });
    connect(c.菜单_常见问题, &QAction::triggered, this, [this] { showHelp(HelpPage::Faq); });
    connect(c.菜单_更新记录, &QAction::triggered, this, [this] { showHelp(HelpPage::UpdateLog); });

    c.右键菜单 = new QMenu(this);
    c.右键菜单->setObjectName(u"右键菜单"_s);
    c.菜单_选择 = menuItem(c.右键菜单, u"选择"_s, u'S');
    c.菜单_取消选择 = menuItem(c.右键菜单, u"取消选择"_s, u'C');
}

void MainWindow::buildPersonalInfo(QWidget* client) {
    auto& c = m_controls;
    c.分组框1 = captioned<QGroupBox>(client, u"分组框1"_s, u"个人信息"_s, QRect(480, 128, 360, 136));
    c.标签_微信名称 = runtimeLabel(c.分组框1, u"标签_微信名称"_s, QRect(24, 16, 152, 32));
    c.标签_我的性别 = runtimeLabel(c.分组框1, u"标签_我的性别"_s, QRect(24, 56, 152, 32));
    c.标签_登录状态 = runtimeLabel(c.分组框1, u"标签_登录状态"_s, QRect(24, 96, 152, 32));
    // Below the title row: the frame starts under the title, not through it.
    c.图片框_自己头像 = place(new PictureBox(c.分组框1), u"图片框_自己头像"_s, u"图片框_自己头像"_s,
                               QRect(232, 24, 112, 104));
}

void MainWindow::buildFriends(QWidget* client) {
    auto& c = m_controls;
    QGroupBox* group = c.分组框_好友 = captioned<QGroupBox>(client, u"分组框_好友"_s, u"好友"_s, QRect(16, 128, 448, 480));

    c.超级列表框_好友 = reportView(group, u"超级列表框_好友"_s, QRect(16, 24, 424, 256));
    c.超级列表框_好友->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(c.超级列表框_好友, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        QTreeView* view = m_controls.超级列表框_好友;
        // Scroll areas report the position in viewport coordinates.
        if (view->indexAt(position).isValid()) {
            m_controls.右键菜单->popup(view->viewport()->mapToGlobal(position));
        }
    });

    c.按钮_编辑 = captioned<QPushButton>(group, u"按钮_编辑"_s, u"编辑发送内容"_s, QRect(16, 288, 96, 32));
    c.选择框_备注僵尸粉 = captioned<QCheckBox>(group, u"选择框_备注僵尸粉"_s, u"备注僵尸粉"_s, QRect(176, 288, 112, 24));
    c.选择框_备注僵尸粉->setChecked(true);

    c.分组框4 = place(new QGroupBox(group), u"分组框4"_s, u"分组框4"_s, QRect(176, 320, 248, 40));
    c.单选框_边发边备注 = captioned<QRadioButton>(c.分组框4, u"单选框_边发边备注"_s, u"边发边备注"_s, QRect(8, 8, 104, 24));
    c.单选框_发完再备注 = captioned<QRadioButton>(c.分组框4, u"单选框_发完再备注"_s, u"发完再备注"_s, QRect(128, 8, 104, 24));
    c.单选组_备注时机 = new QButtonGroup(this);
    c.单选组_备注时机->setObjectName(u"单选组_备注时机"_s);
    c.单选组_备注时机->addButton(c.单选框_边发边备注);
    c.单选组_备注时机->addButton(c.单选框_发完再备注);
    c.单选框_边发边备注->setChecked(true);

    c.编辑框_查找 = editBox(group, u"编辑框_查找"_s, QString(), QRect(16, 368, 88, 24));
    c.按钮_查找 = captioned<QPushButton>(group, u"按钮_查找"_s, u"查找"_s, QRect(112, 368, 40, 24));
    c.单选框_查找后取消 = captioned<QRadioButton>(group, u"单选框_查找后取消"_s, u"取消"_s, QRect(184, 368, 64, 24));
    c.单选框_查找后选择 = captioned<QRadioButton>(group, u"单选框_查找后选择"_s, u"选择"_s, QRect(272, 368, 64, 24));
    c.单选组_查找后 = new QButtonGroup(this);
    c.单选组_查找后->setObjectName(u"单选组_查找后"_s);
    c.单选组_查找后->addButton(c.单选框_查找后取消);
    c.单选组_查找后->addButton(c.单选框_查找后选择);
    c.单选框_查找后取消->setChecked(true);
    connect(c.编辑框_查找, &QLineEdit::returnPressed, c.按钮_查找, &QPushButton::click);

    c.标签1 = captioned<QLabel>(group, u"标签1"_s, u"操作间隔"_s, QRect(16, 408, 64, 24));
    c.编辑框_发送间隔 = editBox(group, u"编辑框_发送间隔"_s, u"1000"_s, QRect(80, 408, 40, 24));
    takeDigitsOnly(c.编辑框_发送间隔);
    c.标签3 = captioned<QLabel>(group, u"标签3"_s, u"毫秒"_s, QRect(136, 408, 56, 24));
    c.标签_好友数量 = runtimeLabel(group, u"标签_好友数量"_s, QRect(16, 448, 128, 24));
    c.按钮_开始群发 = captioned<QPushButton>(group, u"按钮_开始群发"_s, u"开始"_s, QRect(272, 440, 60, 25));
    c.按钮_暂停群发 = captioned<QPushButton>(group, u"按钮_暂停群发"_s, u"暂停"_s, QRect(368, 440, 60, 25));
}

void MainWindow::buildZombies(QWidget* client) {
    auto& c = m_controls;
    QGroupBox* group = c.分组框2 = captioned<QGroupBox>(client, u"分组框2"_s, u"我的僵尸粉"_s, QRect(480, 272, 360, 248));
    c.超级列表框_不是好友 = reportView(group, u"超级列表框_不是好友"_s, QRect(16, 24, 328, 184));
    // As wide as the list: the count says how many deleted and how many blocked the user.
    c.标签_僵尸粉数量 = runtimeLabel(group, u"标签_僵尸粉数量"_s, QRect(16, 216, 328, 24));
    // On the title row, level with 标签_导出名单; a negative top would clip it.
    c.标签_导入名单 = captioned<ClickableLabel>(group, u"标签_导入名单"_s, u"导入名单"_s, QRect(216, 0, 56, 22));
}

// These sit over the group boxes' areas, so they are made after them and raised
// to stay visible and clickable.
void MainWindow::buildWindowLevelControls(QWidget* client) {
    auto& c = m_controls;
    // On the friends box's title row, centred on its title.
    c.标签_导出群成员信息 =
        captioned<ClickableLabel>(client, u"标签_导出群成员信息"_s, u"导出群成员信息"_s, QRect(184, 129, 88, 20));
    c.标签_导出好友信息 =
        captioned<ClickableLabel>(client, u"标签_导出好友信息"_s, u"导出好友信息"_s, QRect(288, 129, 76, 20));
    c.选择框_好友全选 = captioned<QCheckBox>(client, u"选择框_好友全选"_s, u"全选/取消"_s, QRect(376, 127, 84, 24));

    c.选择框_备注所有 = captioned<QCheckBox>(client, u"选择框_备注所有"_s, u"强制备注所有好友"_s, QRect(304, 416, 136, 24));
    c.标签4 = captioned<QLabel>(client, u"标签4"_s, u"失败暂停"_s, QRect(200, 536, 64, 24));
    c.编辑框_失败暂停 = editBox(client, u"编辑框_失败暂停"_s, u"180"_s, QRect(264, 536, 40, 24));
    takeDigitsOnly(c.编辑框_失败暂停);
    c.标签5 = captioned<QLabel>(client, u"标签5"_s, u"秒"_s, QRect(312, 536, 32, 24));

    c.标签_导出名单 = captioned<ClickableLabel>(client, u"标签_导出名单"_s, u"导出名单"_s, QRect(768, 272, 56, 22));

    for (QWidget* onTop : std::initializer_list<QWidget*>{c.标签_导出群成员信息, c.标签_导出好友信息, c.选择框_好友全选,
                                                          c.选择框_备注所有, c.标签4, c.编辑框_失败暂停, c.标签5,
                                                          c.标签_导出名单}) {
        onTop->raise();
    }
}

void MainWindow::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(u"状态条1"_s);
    bar->setAccessibleName(u"状态条1"_s);
    bar->setSizeGripEnabled(false);
    m_statusParts[0] = new QLabel(u"运行时间"_s, bar);
    m_statusParts[0]->setObjectName(u"状态条1_运行时间"_s);
    // Room for a running time such as "运行时间：123:59:59" without the part jumping. Its
    // size is fixed, so the text it takes every second costs a repaint, not a layout of the bar.
    m_statusParts[0]->setFixedSize(200, m_statusParts[0]->sizeHint().height());
    // Opaque, so that text repaints the label alone, not the bar and the window behind it.
    m_statusParts[0]->setAutoFillBackground(true);
    m_statusParts[1] = new QLabel(u"状态"_s, bar);
    m_statusParts[1]->setObjectName(u"状态条1_状态"_s);
    bar->addWidget(m_statusParts[0]);
    bar->addWidget(m_statusParts[1], 1);
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(u"状态条1_进度"_s);
    m_progress->setAccessibleName(u"进度"_s);
    m_progress->setFixedWidth(220);
    m_progress->setMaximumHeight(16);
    m_progress->hide();
    bar->addPermanentWidget(m_progress);
    m_controls.状态条1 = bar;
}

void MainWindow::setStatusPart(int part, const QString& text) {
    if (part >= 0 && part < static_cast<int>(m_statusParts.size())) {
        m_statusParts[static_cast<std::size_t>(part)]->setText(text);
    }
}

QString MainWindow::statusPart(int part) const {
    if (part >= 0 && part < static_cast<int>(m_statusParts.size())) {
        return m_statusParts[static_cast<std::size_t>(part)]->text();
    }
    return {};
}

void MainWindow::setProgress(int done, int total, std::optional<int> secondsLeft) {
    if (total <= 0) {
        m_progress->hide();
        return;
    }
    m_progress->setRange(0, total);
    m_progress->setValue(done);
    QString text = u"%1/%2"_s.arg(done).arg(total);
    if (secondsLeft) text += u" 剩余约%1分%2秒"_s.arg(*secondsLeft / 60).arg(*secondsLeft % 60);
    m_progress->setFormat(text);
    m_progress->show();
}

QStringList MainWindow::friendColumns() { return {u"编号"_s, u"微信名称"_s, u"性别"_s, u"备注名称"_s, u"结果"_s}; }

QStringList MainWindow::zombieColumns() { return {u"编号"_s, u"微信名"_s, u"备注名"_s, u"类型"_s}; }

HelpWindow* MainWindow::showHelp(HelpPage page) {
    QPointer<HelpWindow>& slot = m_helpWindows[static_cast<std::size_t>(page)];
    if (slot.isNull()) {
        slot = createHelpWindow(page, this);
        slot->setAttribute(Qt::WA_DeleteOnClose);
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    return slot;
}

}  // namespace velmo
