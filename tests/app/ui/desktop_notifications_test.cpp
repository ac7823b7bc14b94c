// The desktop's notifications, on a session bus of the test's own (ctest runs
// it under dbus-run-session) where the test serves the notifications itself: the end of a session is always told, the
// end of a run only while the user works in another window.

#include <QDBusConnection>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include "support/window_test_base.h"

using namespace velmo;
using namespace Qt::StringLiterals;

namespace {

constexpr int kFriends = 12;

// What the desktop's notification daemon is told.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;

public Q_SLOTS:
    uint Notify(const QString& /*app*/, uint /*replaces*/, const QString& /*icon*/, const QString& /*summary*/,
                const QString& body, const QStringList& /*actions*/, const QVariantMap& /*hints*/, int /*timeout*/) {
        bodies << body;
        return static_cast<uint>(bodies.size());
    }
};

}  // namespace

class DesktopNotificationsTest : public QObject, test::WindowTestBase {
    Q_OBJECT

    NotificationService service_;

    void runToTheEnd() {
        clickStart();
        QTRY_COMPARE(controls().按钮_开始群发->text(), u"停止"_s);
        QTRY_COMPARE_WITH_TIMEOUT(controls().按钮_开始群发->text(), u"开始"_s, 30000);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run it under dbus-run-session");
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerObject(u"/org/freedesktop/Notifications"_s, &service_, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(u"org.freedesktop.Notifications"_s));
    }
    void init() {
        service_.bodies.clear();
        WindowTestBase::init(test::screeningScenario(kFriends, 2, 1), test::autoConfirmOptions());
        setWaits("10000", "3");
        logIn(kFriends);
    }
    void cleanup() { WindowTestBase::cleanup(); }

    void theEndOfASessionIsToldEvenWhileTheWindowIsActive() {
        QApplication::setActiveWindow(&velmo_->window());
        QTRY_VERIFY(velmo_->window().isActiveWindow());
        fixture_->service().endSession(SimSessionEnd::phoneLogout);
        QTRY_COMPARE(service_.bodies.size(), 1);
        QCOMPARE(service_.bodies.front(), velmo_->window().statusPart(1));
    }

    void theEndOfARunIsToldOnlyWhileAnotherWindowIsActive() {
        QWidget elsewhere;
        elsewhere.show();
        QApplication::setActiveWindow(&elsewhere);
        QTRY_VERIFY(!velmo_->window().isActiveWindow());
        runToTheEnd();
        QTRY_COMPARE(service_.bodies.size(), 1);
        QVERIFY2(service_.bodies.front().startsWith(u"检测完成：共12人"_s), qPrintable(service_.bodies.front()));

        QApplication::setActiveWindow(&velmo_->window());
        QTRY_VERIFY(velmo_->window().isActiveWindow());
        state().friendRows().setAllTicked(true);
        runToTheEnd();
        QTest::qWait(300);  // time for a notification to come, were one sent
        QCOMPARE(service_.bodies.size(), 1);
    }
};

QTEST_MAIN(DesktopNotificationsTest)
#include "desktop_notifications_test.moc"
