// The widgets of the home state's reactions, offscreen: the removal dialog (ban with and without a
// reason, kick) and the watcher that tells the state when its window hides, comes back or sees
// the pointer.
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>
#include <QPushButton>
#include <QtTest>

#include "core/l10n/translations.h"
#include "features/home/home_window_watcher.h"
#include "features/home/kicked_banned_dialog.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_registry.h"

class TestHomeWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void kickedBannedDialog_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("banReason");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("ban with a reason")
            << "ban"
            << "spam" << QStringList{"Banned from the server", i18n::tr("banned_from_server_desc"), "Reason: spam"};
        QTest::newRow("ban without a reason")
            << "ban"
            << "" << QStringList{"Banned from the server", i18n::tr("banned_from_server_desc")};
        QTest::newRow("kick") << "kick"
                              << "ignored"
                              << QStringList{"Removed from the server", i18n::tr("kicked_from_server_desc")};
        QTest::newRow("anything else is a kick")
            << "left"
            << "" << QStringList{"Removed from the server", i18n::tr("kicked_from_server_desc")};
    }
    void kickedBannedDialog()
    {
        QFETCH(QString, reason);
        QFETCH(QString, banReason);
        QFETCH(QStringList, texts);
        QWidget host;
        host.resize(800, 600);
        host.show();
        QPointer<KickedBannedDialog> dialog = KickedBannedDialog::openOver(&host, reason, banReason);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->shownTexts(), texts);
        testsupport::saveScreens(
            QStringLiteral("home-removed-") +
                QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')),
            [&] { return new KickedBannedDialog(reason, banReason); });
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
    }

    // Hidden to the tray or minimised is hidden; shown again is resumed; repeated reports pass
    // once; a pointer event in the window is activity, one in another window is not.
    void windowWatcher()
    {
        QMainWindow window;
        auto *inside = new QPushButton(QStringLiteral("inside"), &window);
        window.setCentralWidget(inside);
        QList<HomeController::Lifecycle> heard;
        int activity = 0;
        HomeWindowWatcher watcher(
            inside, [&heard](HomeController::Lifecycle l) { heard << l; }, [&activity] { ++activity; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.hide();
        window.show();
        window.show();
        window.setWindowState(Qt::WindowMinimized);
        window.setWindowState(Qt::WindowNoState);
        using L = HomeController::Lifecycle;
        QTRY_COMPARE(heard, (QList<L>{L::resumed, L::hidden, L::resumed, L::hidden, L::resumed}));

        QTest::mouseMove(inside, QPoint(5, 5));
        QTest::mouseClick(inside, Qt::LeftButton);
        QVERIFY(activity >= 1);
        const int before = activity;
        QWidget other;
        other.show();
        QTest::mouseClick(&other, Qt::LeftButton);
        QCOMPARE(activity, before);
    }

    // The home screen is made before its session's root is in the main window: the watcher follows
    // the window that holds the widget when the event comes, and a key press is activity too.
    void windowWatcherFollowsLaterParents()
    {
        auto *inside = new QLineEdit;
        auto *root = new QWidget;
        (new QVBoxLayout(root))->addWidget(inside);
        int activity = 0;
        QList<HomeController::Lifecycle> heard;
        HomeWindowWatcher watcher(
            inside, [&heard](HomeController::Lifecycle l) { heard << l; }, [&activity] { ++activity; });
        QMainWindow window;
        window.setCentralWidget(root);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(inside, Qt::LeftButton);
        QVERIFY(activity >= 1);
        const int clicked = activity;
        QTest::keyClick(inside, Qt::Key_A);
        QVERIFY(activity > clicked);
        window.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(heard.contains(HomeController::Lifecycle::hidden));
    }
};

VEBRIN_TEST(TestHomeWindow)
#include "home_window_test.moc"
