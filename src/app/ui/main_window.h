// The main window and the two small label kinds the windows share.
//
// Controls are reached by their program names through plain structs; those
// structs carry no Q_OBJECT so moc never has to read the Chinese identifiers.
#pragma once

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <optional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTreeView;

namespace velmo {

class HelpWindow;
enum class HelpPage;

// A label that acts like a link: clicked with the mouse, or with Enter or Space when it has the focus.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

Q_SIGNALS:
    // The left button was released over the label.
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A label showing one picture scaled into its box, keeping the aspect ratio.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Shows the picture; empty or undecodable bytes leave the box empty.
    // Returns whether a picture is shown.
    bool setJpeg(const QByteArray& jpeg);
    bool hasPicture() const { return !m_image.isNull(); }
    QImage image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rescale();

    QImage m_image;
};

struct MainWindowControls {
    QGroupBox* 分组框1 = nullptr;
    QLabel* 标签_微信名称 = nullptr;
    QLabel* 标签_我的性别 = nullptr;
    QLabel* 标签_登录状态 = nullptr;
    PictureBox* 图片框_自己头像 = nullptr;

    QGroupBox* 分组框_好友 = nullptr;
    QTreeView* 超级列表框_好友 = nullptr;
    QPushButton* 按钮_编辑 = nullptr;
    QCheckBox* 选择框_备注僵尸粉 = nullptr;
    QGroupBox* 分组框4 = nullptr;
    QRadioButton* 单选框_边发边备注 = nullptr;
    QRadioButton* 单选框_发完再备注 = nullptr;
    QButtonGroup* 单选组_备注时机 = nullptr;
    QLineEdit* 编辑框_查找 = nullptr;
    QPushButton* 按钮_查找 = nullptr;
    QRadioButton* 单选框_查找后取消 = nullptr;
    QRadioButton* 单选框_查找后选择 = nullptr;
    QButtonGroup* 单选组_查找后 = nullptr;
    QLabel* 标签1 = nullptr;
    QLineEdit* 编辑框_发送间隔 = nullptr;
    QLabel* 标签3 = nullptr;
    QLabel* 标签_好友数量 = nullptr;
    QPushButton* 按钮_开始群发 = nullptr;
    QPushButton* 按钮_暂停群发 = nullptr;

    QCheckBox* 选择框_好友全选 = nullptr;
    ClickableLabel* 标签_导出群成员信息 = nullptr;
    ClickableLabel* 标签_导出好友信息 = nullptr;
    QCheckBox* 选择框_备注所有 = nullptr;
    QLabel* 标签4 = nullptr;
    QLineEdit* 编辑框_失败暂停 = nullptr;
    QLabel* 标签5 = nullptr;

    QGroupBox* 分组框2 = nullptr;
    QTreeView* 超级列表框_不是好友 = nullptr;
    QLabel* 标签_僵尸粉数量 = nullptr;
    ClickableLabel* 标签_导入名单 = nullptr;
    ClickableLabel* 标签_导出名单 = nullptr;

    QPushButton* 按钮_登录 = nullptr;
    QStatusBar* 状态条1 = nullptr;

    // The menu bar, in order.
    QMenu* 菜单组_系统设置 = nullptr;
    QAction* 菜单_扫码登录 = nullptr;
    QAction* 菜单_开始筛选 = nullptr;
    QAction* 菜单_标记僵尸 = nullptr;
    QAction* 菜单_刷新列表 = nullptr;
    QAction* 菜单_退出登录 = nullptr;
    QMenu* 菜单组_好友管理 = nullptr;
    QAction* 菜单_导出粉丝 = nullptr;
    QAction* 菜单_导出僵尸 = nullptr;
    QAction* 菜单_删除僵尸备注 = nullptr;
    QAction* 菜单_导出表格 = nullptr;
    QAction* 菜单_检测记录 = nullptr;
    QMenu* 菜单组_操作教程 = nullptr;
    QAction* 菜单_操作教程 = nullptr;
    QMenu* 菜单组_常见问题 = nullptr;
    QAction* 菜单_常见问题 = nullptr;
    QMenu* 菜单组_关于 = nullptr;
    QAction* 菜单_更新记录 = nullptr;

    // Popped up by a right-click on a row of 超级列表框_好友; never in the bar.
    QMenu* 右键菜单 = nullptr;
    QAction* 菜单_选择 = nullptr;
    QAction* 菜单_取消选择 = nullptr;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    const MainWindowControls& controls() const { return m_controls; }

    // Index 0 is the running time, index 1 the state; other indexes are ignored.
    void setStatusPart(int part, const QString& text);
    QString statusPart(int part) const;
    // A run's progress at the right of the status bar; a total of 0 hides it.
    void setProgress(int done, int total, std::optional<int> secondsLeft);
    QProgressBar* progressBar() const { return m_progress; }

    // Header captions for the models attached to the two list views.
    static QStringList friendColumns();
    static QStringList zombieColumns();

    // Shows the help window, or raises the one already open. Not modal.
    HelpWindow* showHelp(HelpPage page);

protected:
    // A window too small for its layout opens scrolled to 登录, the first thing to click.
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void buildPersonalInfo(QWidget* client);
    void buildFriends(QWidget* client);
    void buildZombies(QWidget* client);
    void buildWindowLevelControls(QWidget* client);
    void buildStatusBar();
    // Lets the window grow beyond the layout's size, the two lists taking the room.
    void letListsTakeTheRoom(QWidget* client, QSize designSize);
    void setTabOrderAsLaidOut();

    MainWindowControls m_controls;
    std::array<QLabel*, 2> m_statusParts{};
    QProgressBar* m_progress = nullptr;
    std::array<QPointer<HelpWindow>, 3> m_helpWindows;
};

}  // namespace velmo
