// The member menu clicked offscreen: the volume slider takes nothing for 400 ms after opening and
// then moves in 5 % steps with a call per step, reset sends exactly 1.0, a volume above 2 shows as
// 200 %; a refused soundboard block says "soundboard_block_denied" for a 403 and "action_failed"
// otherwise; the disconnect asks first; the owner's own menu only lifts a moderator's marks.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "core/api/api_errors.h"
#include "features/voice/voice_member_menu.h"
#include "manual_timers.h"
#include "test_registry.h"

using namespace voice_view;

namespace {

// A member who is not the user and holds no moderation rights. The volume is left at its default,
// which deadSlider() sees as step 20, or 100 %.
MemberMenuInputs bea()
{
    MemberMenuInputs in;
    in.userId = QStringLiteral("u2");
    in.displayName = QStringLiteral("Bea");
    in.hasVolume = true;
    return in;
}

// The co_return is never reached, but it makes the function a coroutine: the exception is kept in
// the task and comes out where the task is awaited, as a failed request would, not at the call.
// Status 0 gives an exception without any status.
QCoro::Task<> refuse(int status)
{
    if (status == 0)
        throw std::runtime_error("the network is down");
    throw ApiException(status, QStringLiteral("refused"));
    co_return;
}

// Takes the set by value so that the coroutine holds its own copy; the caller passes a temporary.
QCoro::Task<std::optional<QSet<QString>>> blockedNow(QSet<QString> ids)
{
    co_return ids;
}

} // namespace

class TestRoomMemberMenu : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;
    // One entry per call of volumeChanged, so the tests can check how often it was called as well
    // as with what.
    QList<double> volumes;
    QStringList done;
    QStringList notices;
    // Parent of each menu that open() makes, so resetting it also deletes a menu a failed test
    // left open.
    std::unique_ptr<QWidget> host;

    // The callbacks write into this object's lists. Both soundboard callbacks stay unset; a test
    // that needs them adds them to the returned copy.
    VoiceMemberMenuActions actions()
    {
        VoiceMemberMenuActions a;
        a.volumeChanged = [this](double v) { volumes << v; };
        a.serverMute = [this](bool on) { done << QStringLiteral("mute ") + (on ? "true" : "false"); };
        a.serverDeafen = [this](bool on) { done << QStringLiteral("deafen ") + (on ? "true" : "false"); };
        a.disconnect = [this] { done << QStringLiteral("disconnect"); };
        a.notice = [this](const QString &key) { notices << key; };
        return a;
    }
    // Closing deletes the menu later, through the event loop. A test that goes on after the close
    // therefore holds it in a QPointer, which turns null at that point; a plain pointer would
    // dangle.
    VoiceMemberMenu *open(const MemberMenuInputs &in, VoiceMemberMenuActions a)
    {
        auto *menu = new VoiceMemberMenu(testsupport::app(), in, std::move(a), host.get());
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->open();
        QApplication::processEvents();
        return menu;
    }

private Q_SLOTS:
    // Qt Test runs all test functions on one object, so whatever the last one recorded must be
    // cleared here.
    void init()
    {
        timers = std::make_unique<testsupport::ManualTimers>();
        host = std::make_unique<QWidget>();
        volumes.clear();
        done.clear();
        notices.clear();
    }
    void cleanup()
    {
        // The host goes first, so a menu still open is destroyed while the manual timers exist.
        host.reset();
        timers.reset();
    }

    void deadSlider()
    {
        QPointer<VoiceMemberMenu> menu = open(bea(), actions());
        QSlider *slider = menu->volumeSlider();
        // 20 steps of 5 % are 100 %.
        QCOMPARE(slider->value(), 20);
        // The gesture that opened the menu, and any within 400 ms, moves nothing.
        QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
        QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2));
        // The keyboard reaches the slider by another way than the mouse, so the dead time has to
        // cover both.
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(slider->value(), 20);
        QVERIFY(volumes.isEmpty());
        QVERIFY(!menu->inputReady());
        // Fires the menu's delay by hand, so the test does not wait in real time. The result tells
        // whether such a timer was pending.
        QVERIFY(timers->fire(VoiceMemberMenu::kInputDelay));
        QTest::keyClick(slider, Qt::Key_Right);
        QTest::keyClick(slider, Qt::Key_Right);
        // From step 20 the two keys lead to 21 × 0.05 = 1.05 and 22 × 0.05 = 1.1. Comparing the
        // whole list also shows that the earlier gestures were not sent late.
        QCOMPARE(volumes, (QList<double>{1.05, 1.1}));
        QCOMPARE(menu->volumeText()->text(), QStringLiteral("110%"));
        menu->resetButton()->click();
        QCOMPARE(volumes.last(), 1.0);
        QCOMPARE(slider->value(), 20);
        menu->close();
        // Closed early, the timer dies with the menu.
        QPointer<VoiceMemberMenu> early = open(bea(), actions());
        early->close();
        QApplication::processEvents();
        // processEvents() alone does not carry out a deferred delete outside an event loop, so it
        // is asked for by name; otherwise the menu would still exist at the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!early);
        QVERIFY(!timers->fire(VoiceMemberMenu::kInputDelay));
    }

    void loudInput()
    {
        MemberMenuInputs in = bea();
        in.volume = 3.5;
        VoiceMemberMenu *menu = open(in, actions());
        QCOMPARE(menu->volumeText()->text(), QStringLiteral("200%"));
        // 3.5 is limited to 2.0, and 2.0 / 0.05 = 40.
        QCOMPARE(menu->volumeSlider()->value(), 40);
        // The input delay has not been fired here: it holds back the user's gestures, not a volume
        // set by the opener.
        menu->setInputVolume(0.5);
        QCOMPARE(menu->volumeText()->text(), QStringLiteral("50%"));
        QVERIFY(volumes.isEmpty()); // the opener's new volume is not sent back
        menu->close();
    }

    void soundboardRefused_data()
    {
        QTest::addColumn<int>("status"); // 0: the network failed
        QTest::addColumn<QString>("notice");
        QTest::newRow("403") << 403 << "soundboard_block_denied";
        QTest::newRow("500") << 500 << "action_failed";
        QTest::newRow("network") << 0 << "action_failed";
    }
    void soundboardRefused()
    {
        QFETCH(int, status);
        QFETCH(QString, notice);
        MemberMenuInputs in = bea();
        in.canBlockSoundboard = true;
        in.soundboardServerId = QStringLiteral("s1");
        VoiceMemberMenuActions a = actions();
        // Captured by reference below, so it must live until the click has been handled.
        QList<bool> asked;
        a.setSoundboardBlocked = [&asked, status](bool blocked) {
            asked << blocked;
            return refuse(status);
        };
        a.soundboardBlockedUsers = [] { return blockedNow({QStringLiteral("u2")}); };
        QPointer<VoiceMemberMenu> menu = open(in, std::move(a));
        // The list of blocked users arrives from a coroutine, hence the wait. Once it holds u2,
        // the entry changes from blocking to unblocking.
        QTRY_VERIFY(menu->soundboardBlocked());
        QCOMPARE(menu->entry(MenuEntry::soundboard)->objectName(), QStringLiteral("voice-member-soundboard_unblock"));
        menu->entry(MenuEntry::soundboard)->click();
        QTRY_COMPARE(notices, QStringList{notice});
        // The entry stood at unblock, so the one request made carries false.
        QCOMPARE(asked, QList<bool>{false});
        // The menu closes even though the request was refused; the notice is what remains.
        QTRY_VERIFY(!menu);
    }

    // Cancelling the confirmation keeps the menu; confirming disconnects and closes both.
    void disconnectAsks()
    {
        MemberMenuInputs in = bea();
        in.canDisconnect = true;
        QPointer<VoiceMemberMenu> menu = open(in, actions());
        menu->entry(MenuEntry::disconnect)->click();
        QVERIFY(menu->confirmation());
        menu->confirmation()->findChild<QPushButton *>(QStringLiteral("voice-disconnect-cancel"))->click();
        QApplication::processEvents();
        // The pointer is tested first, since a menu that had closed would be null here.
        QVERIFY(menu && menu->isVisible());
        QVERIFY(done.isEmpty());
        menu->entry(MenuEntry::disconnect)->click();
        // Fetched again, because the second click asks anew after the first confirmation was
        // cancelled.
        QPointer<QDialog> confirm = menu->confirmation();
        confirm->findChild<QPushButton *>(QStringLiteral("voice-disconnect-yes"))->click();
        QCOMPARE(done, QStringList{"disconnect"});
        QTRY_VERIFY(!menu);
    }

    // The owner muted by a moderator: only the lift, without volume or heading of anything else.
    void ownerLift()
    {
        MemberMenuInputs in;
        in.userId = QStringLiteral("me");
        in.displayName = QStringLiteral("Ada");
        // Only the mute right and mark are set; the deafen ones stay off, so no deafen entry may
        // appear below.
        in.canMute = in.isServerMuted = true;
        VoiceMemberMenuActions a = actions();
        a.volumeChanged = nullptr;
        QPointer<VoiceMemberMenu> menu = open(in, std::move(a));
        QVERIFY(!menu->volumeSlider());
        QVERIFY(menu->moderationHeading());
        QVERIFY(!menu->entry(MenuEntry::serverDeafen));
        QCOMPARE(menu->entry(MenuEntry::serverMute)->objectName(), QStringLiteral("voice-member-voice_server_unmute"));
        menu->entry(MenuEntry::serverMute)->click();
        // Lifting the mark is sent as serverMute(false).
        QCOMPARE(done, QStringList{"mute false"});
        QTRY_VERIFY(!menu);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a .cpp file.
VEBRIN_TEST(TestRoomMemberMenu)
#include "room_member_menu_test.moc"
