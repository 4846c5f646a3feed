// The voice room screen offscreen: which face, chip and banners each state of the session shows,
// what its controls and the member menu send, the speaking glow's hold on manual timers, a
// refused moderation's notice, the mode menu and sheet; the call panel of a conversation
// following the window's voice session; and the pictures of the pane (both faces, banners, list,
// grid, a share, the mode sheet, the member menu), dark and light, also right to left.
#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QWidgetAction>
#include <QtTest>

#include "core/dm/dm_call_service.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "dm/dm_peer.h"
#include "features/channel_list/channel_list_model.h"
#include "features/channel_list/channel_list_pane.h"
#include "features/channel_list/channel_list_view.h"
#include "features/channel_list/voice_panel.h"
#include "features/dm/dm_call_card_host.h"
#include "features/dm/dm_call_views.h"
#include "features/dm/dm_view.h"
#include "features/home/home_voice_room.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_channel.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_chat_bar.h"
#include "features/voice/voice_chat_button.h"
#include "features/voice/voice_controls_row.h"
#include "features/voice/voice_list_body.h"
#include "features/voice/voice_member_list.h"
#include "features/voice/voice_mode_sheet.h"
#include "features/voice/voice_share_area.h"
#include "features/voice/voice_wave_view.h"
#include "home/home_fixture.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::click;
using namespace voice_view;

namespace {

// The first counts as narrow and the second as wide. On the narrow one the room has no header,
// connecting shows as a banner and not in the chip, and camera and share fold into one button.
constexpr QSize kPane(760, 520);
constexpr QSize kWidePane(1100, 620);

// A participant with the microphone on and everything else at its default; callers set on the
// result what their case needs beyond that.
voice::VoiceParticipant member(const char *id, const char *name, bool local = false)
{
    voice::VoiceParticipant p;
    p.identity = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    p.local = local;
    p.micEnabled = true;
    return p;
}

// In channel "v1" with the user and three others: Bea speaks, Cy is muted by the server and
// deafened, Dan's microphone is off over a poor link.
RoomInputs fourInRoom()
{
    RoomInputs in;
    in.channelId = QStringLiteral("v1");
    in.channelName = QStringLiteral("Lounge");
    in.isConnected = true;
    in.currentUserId = QStringLiteral("me");
    voice::VoiceParticipant bea = member("u2", "Bea");
    bea.speaking = true;
    voice::VoiceParticipant cy = member("u3", "Cy");
    voice::VoiceParticipant dan = member("u4", "Dan");
    dan.micEnabled = false;
    // Tests change people by index: 0 is the user, 1 Bea, 2 Cy, 3 Dan. Somebody new belongs at the
    // end, as memberMenu adds Eve, or those indexes point at the wrong person.
    in.members.participants = {member("me", "Ada", true), bea, cy, dan};
    // The user's own id has no entry. The banner about a poor connection looks at one's own link,
    // so it stays away until a test inserts a quality for "me"; Dan's poor link does not raise it.
    in.members.connectionQualities =
        QHash<QString, voice::ConnectionQuality>{{QStringLiteral("u2"), voice::ConnectionQuality::Excellent},
                                                 {QStringLiteral("u3"), voice::ConnectionQuality::Good},
                                                 {QStringLiteral("u4"), voice::ConnectionQuality::Poor}};
    in.members.presenceServerMuted = QHash<QString, bool>{{QStringLiteral("u3"), true}};
    in.members.presenceDeafened = QHash<QString, bool>{{QStringLiteral("u3"), true}};
    return in;
}

// Stands in for the server's answer to a moderation. Nothing is awaited, so the task is finished
// as soon as it is made, with the answer passed in.
QCoro::Task<bool> answer(bool taken)
{
    co_return taken;
}

} // namespace

class TestVoiceChannel : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    // The app reads this field through the lambda set in init, so a test moves time on by adding
    // to it.
    qint64 now = 1'700'000'000'000;
    QStringList sent; // what the view asked for, in order
    QStringList notices;
    // The answer that the three moderation callbacks give. It is read when the callback runs, so a
    // test may set it after the actions were built.
    bool moderationTaken = true;
    // Neither the user nor Eve ("u5") is in it; the menu for Eve must therefore lack moderation
    // even when the room grants every right.
    QSet<QString> moderatable{QStringLiteral("u2"), QStringLiteral("u3"), QStringLiteral("u4")};
    // init does not renew it, so the tests of this class share one object. A test that depends on
    // the mode sets it itself, as listOf and modeChoice do.
    VoiceViewModes modes;

    // Each wish becomes a line of text in `sent`, in the order of the presses, so that a test
    // compares the whole list and also notices a wish nobody expected.
    VoiceChannelActions actions()
    {
        VoiceChannelActions a;
        // Returns a callback that notes `what`. Keeping the bare pointer is fine for string
        // literals, which live as long as the program; a temporary's text would dangle.
        const auto record = [this](const char *what) { return [this, what] { sent << QString::fromLatin1(what); }; };
        a.join = record("join");
        a.leave = record("leave");
        a.toggleMic = record("mic");
        a.toggleDeafen = record("deafen");
        a.toggleCamera = record("camera");
        a.toggleScreenShare = record("share");
        a.changeShareQuality = record("quality");
        a.resumeAudio = record("resume");
        a.setUserVolume = [this](const QString &user, double volume) {
            sent << QStringLiteral("volume %1 %2").arg(user).arg(volume);
        };
        a.canModerateUser = [this](const QString &user) -> std::optional<bool> { return moderatable.contains(user); };
        // The request is noted before the answer is given, so a refused one appears in `sent` too.
        // Switching the mute on for Cy reads "mute u3 1", lifting it "mute u3 0".
        a.serverMute = [this](QString user, bool on) {
            sent << QStringLiteral("mute %1 %2").arg(user).arg(on ? 1 : 0);
            return answer(moderationTaken);
        };
        a.serverDeafen = [this](QString user, bool on) {
            sent << QStringLiteral("deafen %1 %2").arg(user).arg(on ? 1 : 0);
            return answer(moderationTaken);
        };
        a.disconnect = [this](QString user) {
            sent << QStringLiteral("disconnect ") + user;
            return answer(moderationTaken);
        };
        // Notices have a list of their own, so `sent` stays a plain record of requests.
        a.notice = [this](const QString &text) { notices << text; };
        return a;
    }
    // The events are processed after showing, so the layout for the given size is done when the
    // test asks for visibility or rectangles. The view uses `fx` and `modes` and has to be gone
    // before cleanup; as a local of the test it is.
    std::unique_ptr<VoiceChannel> shown(const RoomInputs &in, QSize size = kPane)
    {
        auto view = std::make_unique<VoiceChannel>(fx->app(), &modes, actions());
        view->setInputs(in);
        view->resize(size);
        view->show();
        QApplication::processEvents();
        return view;
    }
    // Puts the view into list mode and returns the list inside the body, or null when the body is
    // something else. The list belongs to that body, so the pointer is good while the list mode is
    // on show.
    static VoiceMemberList *listOf(VoiceChannel &view)
    {
        view.content()->setMode(VoiceViewMode::list);
        QApplication::processEvents();
        auto *body = qobject_cast<VoiceListBody *>(view.content()->body());
        return body ? body->members() : nullptr;
    }
    // A right click in the middle of `identity`'s row.
    static void rightClickMember(VoiceMemberList *list, const QString &identity)
    {
        const QPoint at = list->memberRect(identity).center();
        QTest::mouseClick(list, Qt::RightButton, {}, at);
    }
    static QStringList entriesOf(VoiceMemberMenu *menu)
    {
        // The entries come out in the order of the loop below, whatever their order on screen, and
        // one that the menu does not offer gives no button. The common prefix is cut:
        // "voice-member-voice_server_mute" becomes "voice_server_mute".
        QStringList out;
        for (MenuEntry e : {MenuEntry::disconnect, MenuEntry::serverMute, MenuEntry::serverDeafen,
                            MenuEntry::soundboard, MenuEntry::kick, MenuEntry::ban})
            if (QPushButton *b = menu->entry(e))
                out << b->objectName().mid(QStringLiteral("voice-member-").size());
        return out;
    }

private Q_SLOTS:
    // Runs before every data row as well as every test, so each starts with a fresh session and
    // empty lists.
    void init()
    {
        // With manual timers no delay runs out by itself. The tests fire the one they mean, which
        // keeps the glow's hold and the menu's dead time free of real waiting.
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixture::Options{.manualTimers = true});
        fx->app().setClock([this] { return now; });
        sent.clear();
        notices.clear();
        moderationTaken = true;
    }
    void cleanup() { fx.reset(); }

    // Outside the room the join face; in it the chip and the banners that stack, reconnecting
    // alone; a tap on the sound-blocked banner asks to resume.
    void faces_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("inRoom");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("banners");
        // The 2 has to agree with the connectAttempt that faces sets for this state; the total of
        // 3 is the view's own.
        const QString attempt = i18n::trArgs(QStringLiteral("connecting_attempt"),
                                             {{QStringLiteral("attempt"), "2"}, {QStringLiteral("total"), "3"}});
        QTest::newRow("outside") << "outside" << true << false << "" << QStringList{};
        QTest::newRow("connecting, wide: the chip") << "connecting" << true << true << attempt << QStringList{};
        // The same state as the row above: with no header to carry the chip, the attempt is told
        // in a banner.
        QTest::newRow("connecting, narrow: a banner")
            << "connecting" << false << true << "" << QStringList{"voice-room-connecting"};
        QTest::newRow("connected") << "connected" << true << true << i18n::tr(QStringLiteral("connected"))
                                   << QStringList{};
        // faces also sets the sound as blocked in this state, so the single banner expected here
        // proves that reconnecting hides the others.
        QTest::newRow("reconnecting") << "reconnecting" << true << true << i18n::tr(QStringLiteral("reconnecting"))
                                      << QStringList{"voice-room-reconnecting"};
        QTest::newRow("sound blocked over a poor link")
            << "blocked" << true << true << i18n::tr(QStringLiteral("connected"))
            << QStringList{"voice-room-audio-blocked", "voice-room-poor-connection"};
    }
    void faces()
    {
        QFETCH(QString, state);
        QFETCH(bool, wide);
        QFETCH(bool, inRoom);
        QFETCH(QString, chip);
        QFETCH(QStringList, banners);
        // Starts from a full room and rewrites its flags. For "outside" all of them end up false,
        // and the join face must show although the participants are still listed.
        RoomInputs in = fourInRoom();
        in.isConnected = state == QLatin1String("connected") || state == QLatin1String("blocked");
        in.isConnecting = state == QLatin1String("connecting");
        in.connectAttempt = in.isConnecting ? 2 : 1;
        in.isReconnecting = state == QLatin1String("reconnecting");
        in.audioBlocked = state == QLatin1String("blocked") || state == QLatin1String("reconnecting");
        // Dan's poor link is in every row without raising the banner; it takes the user's own, and
        // Lost counts as poor.
        if (state == QLatin1String("blocked"))
            in.members.connectionQualities->insert(QStringLiteral("me"), voice::ConnectionQuality::Lost);
        const auto view = shown(in, wide ? kWidePane : kPane);
        QCOMPARE(view->roomFace()->isVisible(), inRoom);
        QCOMPARE(view->joinFace()->isVisible(), !inRoom);
        if (!inRoom) {
            // The wash is tied to the join face: it runs there and has to stand still in the room.
            QCOMPARE(view->washRunning(), true);
            click(view->joinButton());
            QCOMPARE(sent, QStringList{"join"});
            return;
        }
        QVERIFY(!view->washRunning());
        QCOMPARE(view->header()->isVisible(), wide);
        // The chip may have more text in front of the state, so just the end is compared. Rows
        // without an expected chip skip this.
        if (!chip.isEmpty())
            QVERIFY2(view->statusChip()->text().endsWith(chip), qPrintable(view->statusChip()->text()));
        QStringList shownBanners;
        // The loop's order is the order the data rows list their banners in: blocked sound before
        // the poor connection.
        for (QWidget *b : {view->connectingBanner(), view->reconnectingBanner(), view->audioBlockedBanner(),
                           view->poorConnectionBanner()})
            if (b->isVisible())
                shownBanners << b->objectName();
        QCOMPARE(shownBanners, banners);
        if (view->audioBlockedBanner()->isVisible()) {
            // Two presses give two requests: the banner stays until new inputs say that the sound
            // is back, so the user can try again after a failed attempt.
            QTest::mouseClick(view->audioBlockedBanner(), Qt::LeftButton);
            QTest::mouseClick(view->audioBlockedBanner(), Qt::LeftButton);
            QCOMPARE(sent, (QStringList{"resume", "resume"}));
        }
    }

    // The join face: who is here (no bots), the warning when the user is in the room already.
    void joinFace()
    {
        // The connection flags are left at their defaults, which means outside the room. The entry
        // with the user name "bot:x" has to be missing from the line of people.
        RoomInputs in;
        in.channelName = QStringLiteral("Lounge");
        in.currentUserId = QStringLiteral("me");
        in.presence =
            QList<Json>{Json{{"user_id", "u2"}, {"username", "bea"}}, Json{{"user_id", "b1"}, {"username", "bot:x"}}};
        auto view = shown(in, kWidePane);
        QCOMPARE(view->presenceLine()->text(), QStringLiteral("bea"));
        QVERIFY(!view->alreadyHereWarning()->isVisible());
        // The user is now among those present while this view is not connected, which is the case
        // the warning is for. The names keep the order of the list, "bea, ada".
        in.presence->append(Json{{"user_id", "me"}, {"username", "ada"}});
        view->setInputs(in);
        QVERIFY(view->alreadyHereWarning()->isVisible());
        QCOMPARE(view->presenceLine()->text(), QStringLiteral("bea, ada"));
    }

    // The controls send their wish; a microphone the user may not use takes no press.
    void controls_data()
    {
        QTest::addColumn<bool>("maySpeak");
        QTest::addColumn<bool>("serverMuted");
        QTest::addColumn<bool>("mayUseCamera");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all rights") << true << false << true
                                    << QStringList{"mic", "deafen", "camera", "share", "leave"};
        // Lacking the right to speak and being muted by the server have the same effect: the press
        // on the microphone is made, but no "mic" arrives.
        QTest::newRow("may not speak") << false << false << true << QStringList{"deafen", "camera", "share", "leave"};
        QTest::newRow("server muted") << true << true << true << QStringList{"deafen", "camera", "share", "leave"};
        // The camera's button is still there on the wide window, only disabled, so it is clicked
        // like the rest and "camera" is missing from the list.
        QTest::newRow("no camera") << true << false << false << QStringList{"mic", "deafen", "share", "leave"};
    }
    void controls()
    {
        QFETCH(bool, maySpeak);
        QFETCH(bool, serverMuted);
        QFETCH(bool, mayUseCamera);
        QFETCH(QStringList, expected);
        RoomInputs in = fourInRoom();
        in.own.canSpeak = maySpeak;
        in.own.serverMuted = serverMuted;
        in.own.canUseCamera = mayUseCamera;
        const auto view = shown(in, kWidePane);
        VoiceControlsRow *row = view->controls();
        // The buttons have different types, so they are cast to the common base to fit one list.
        // They are pressed in the order of the expected wishes; leaving merely records its wish,
        // and the view stays as it is.
        for (QAbstractButton *b :
             {static_cast<QAbstractButton *>(row->mic()), static_cast<QAbstractButton *>(row->deafen()),
              static_cast<QAbstractButton *>(row->camera()), static_cast<QAbstractButton *>(row->share()),
              static_cast<QAbstractButton *>(row->leave())})
            if (b->isVisible())
                click(b);
        QCOMPARE(sent, expected);
        // The button's look must come from the same function and the same own state that decide
        // whether it may be pressed.
        QCOMPARE(row->mic()->look(), micControl(in.own));
        QVERIFY(row->camera()->isVisible()); // shown disabled without the right on a wide window
        // A narrow window puts camera and share in one button that opens the video menu.
        view->resize(kPane);
        // The row rearranges itself when the resize is handled, so the events are processed before
        // its buttons are looked at.
        QApplication::processEvents();
        // Without the camera right there is nothing to combine, and the narrow row does without
        // the shared button.
        QCOMPARE(row->combined()->isVisible(), mayUseCamera);
        if (mayUseCamera) {
            click(row->combined());
            QVERIFY(row->menu());
            QCOMPARE(row->menu()->actions().size(), 2);
            // The second of the two entries is the screen share.
            row->menu()->actions().at(1)->trigger();
            QCOMPARE(sent.last(), QStringLiteral("share"));
        }
    }

    // The glow comes with the first word and stays 350 ms after the last.
    void speakingHeld()
    {
        RoomInputs in = fourInRoom();
        const auto view = shown(in);
        VoiceMemberList *list = listOf(*view);
        QVERIFY(list);
        const QString bea = QStringLiteral("u2");
        QVERIFY(list->speaking(bea));
        // Bea falls silent in the inputs, and 100 ms later the view is told. That is inside the
        // hold of 350 ms, so she still counts as speaking.
        in.members.participants[1].speaking = false;
        now += 100;
        view->setInputs(in);
        QVERIFY(list->speaking(bea));
        // The clock stands no further than those 100 ms; it is the firing of the hold's timer that
        // ends the glow. If the silence had started no such timer, there would be nothing to fire.
        QVERIFY(fx->timers->fire(SpeakingBuilder::kHold));
        QVERIFY(!list->speaking(bea));
        // Cy never spoke, so the hold must not have lit anybody else.
        QVERIFY(!list->speaking(QStringLiteral("u3")));
    }

    // Somebody starting to speak repaints their row, not the room's.
    void speakingRepaintsOneRow()
    {
        RoomInputs in = fourInRoom();
        const auto view = shown(in);
        VoiceMemberList *list = listOf(*view);
        QTRY_VERIFY(list->isVisible());
        // Lets the first paints finish before the filter goes in, so that they are not counted as
        // caused by the speaker.
        QApplication::processEvents();
        // Gathers the regions of the list's paint events. It needs no Q_OBJECT, which a local
        // class could not have, since it just overrides a virtual method.
        struct Regions : QObject
        {
            QRegion painted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint)
                    painted += static_cast<QPaintEvent *>(event)->region();
                // Returning false passes the event on, so the list still paints itself.
                return false;
            }
        } regions;
        const QString speaker = QStringLiteral("u3");
        QVERIFY(!list->speaking(speaker));
        list->installEventFilter(&regions);
        in.members.participants[2].speaking = true;
        view->setInputs(in);
        // Updates are painted from the event loop and not inside setInputs, hence the wait for the
        // first region.
        QTRY_VERIFY(!regions.painted.isEmpty());
        QVERIFY(list->speaking(speaker));
        QVERIFY(regions.painted.contains(list->memberRect(speaker)));
        list->removeEventFilter(&regions);
    }

    // A right click on somebody's row opens their menu: the volume as it is (moved after the
    // dead time, it is sent), and the moderation the rights allow with the wording of the member's
    // state, only on those the user may act on.
    void memberMenu_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("rights");
        QTest::addColumn<QStringList>("entries");
        // The dash stands for no menu at all. An empty list, as in the next row, is a menu that
        // has the volume but no moderation.
        QTest::newRow("oneself") << "me" << true << QStringList{"-"};
        QTest::newRow("no rights") << "u2" << false << QStringList{};
        QTest::newRow("every right") << "u2" << true
                                     << QStringList{"voice_disconnect_member", "voice_server_mute",
                                                    "voice_server_deafen"};
        // The mute entry turns into its opposite for somebody the server has muted. Cy is marked
        // as deafened too, but through presenceDeafened, and that leaves the deafen entry's
        // wording alone.
        QTest::newRow("muted by the server")
            << "u3" << true << QStringList{"voice_disconnect_member", "voice_server_unmute", "voice_server_deafen"};
        // The room grants every right in this row; canModerateUser says no for "u5", and both are
        // needed for an entry.
        QTest::newRow("not below the user") << "u5" << true << QStringList{};
    }
    void memberMenu()
    {
        QFETCH(QString, who);
        QFETCH(bool, rights);
        QFETCH(QStringList, entries);
        RoomInputs in = fourInRoom();
        in.members.participants.append(member("u5", "Eve"));
        in.canMuteMembers = in.canDeafenMembers = in.canDisconnectMembers = rights;
        // A stored volume for Bea; the other people have none and get the default.
        in.members.userVolumes.insert(QStringLiteral("u2"), 0.8);
        const auto view = shown(in);
        VoiceMemberList *list = listOf(*view);
        rightClickMember(list, who);
        VoiceMemberMenu *menu = view->memberMenu();
        if (entries == QStringList{"-"}) {
            QVERIFY(!menu);
            return;
        }
        QVERIFY(menu);
        // The slider counts in steps of 5 percent: 0.8 is 16, and the default of 1.0 is 20. The 30
        // set further down is therefore 1.5, shown as "150%".
        QCOMPARE(menu->volumeSlider()->value(), who == QLatin1String("u2") ? 16 : 20);
        QCOMPARE(entriesOf(menu), entries);
        QCOMPARE(menu->moderationHeading() != nullptr, !entries.isEmpty());
        // Until this timer has fired the slider's changes are not sent, so the value set before it
        // would be missing from `sent`.
        QVERIFY(fx->timers->fire(VoiceMemberMenu::kInputDelay));
        menu->volumeSlider()->setValue(30);
        // The whole list is compared, so opening the menu and setting the slider's first value
        // must not have sent a volume.
        QCOMPARE(sent, QStringList{QStringLiteral("volume %1 1.5").arg(who)});
        QCOMPARE(menu->volumeText()->text(), QStringLiteral("150%"));
    }

    // The member's card (volume and moderation) opens inside the room's window, not as a window
    // of its own; the view picker stays inside the window's edges: a menu where it fits, else the
    // picker's sheet inside the window.
    void popupsStayInsideTheWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("menu");
        // Both rows are 760 wide; the height alone, 900 against 520, decides between the menu and
        // the sheet.
        QTest::newRow("room for the menu") << QSize(760, 900) << true;
        QTest::newRow("too low for the menu") << kPane << false;
    }
    void popupsStayInsideTheWindow()
    {
        QFETCH(QSize, size);
        QFETCH(bool, menu);
        RoomInputs in = fourInRoom();
        in.canMuteMembers = in.canDeafenMembers = in.canDisconnectMembers = true;
        const auto view = shown(in, size);
        // In global coordinates, because a menu is a window of its own while the sheet and the
        // card are children. That way all three are measured alike.
        const QRect window(view->window()->mapToGlobal(QPoint(0, 0)), view->window()->size());
        // Gives an empty text for a widget within the window, otherwise its box, which QVERIFY2
        // prints when the check fails.
        const auto inside = [&window](QWidget *w) {
            const QRect box(w->mapToGlobal(QPoint(0, 0)), w->size());
            return window.contains(box) ? QString()
                                        : QStringLiteral("%1,%2 %3x%4 leaves the window")
                                              .arg(box.x())
                                              .arg(box.y())
                                              .arg(box.width())
                                              .arg(box.height());
        };
        VoiceChannelContent *content = view->content();
        click(content->modeButton());
        QWidget *picker = nullptr;
        if (menu) {
            // The search is inside the polled condition, so it is repeated until the click has
            // produced the menu and it is visible.
            QTRY_VERIFY((picker = content->findChild<QMenu *>(QStringLiteral("voice_view_mode_menu"))) &&
                        picker->isVisible());
        } else {
            // Looked for under the window and not under the content, as the sheet covers the
            // window. It has to be a plain child there.
            QTRY_VERIFY((picker = view->window()->findChild<VoiceModeSheet *>()) && picker->isVisible());
            QVERIFY(!picker->isWindow());
        }
        QVERIFY2(inside(picker).isEmpty(), qPrintable(inside(picker)));
        testsupport::saveLive(QStringLiteral("voice-view-picker-") + (menu ? "menu" : "sheet"), view.get());
        // An open menu takes the mouse and the keys as a popup, so it is closed before the card is
        // opened and sent its Escape.
        picker->close();
        VoiceMemberMenu *card = view->openMemberMenu(QStringLiteral("u3"));
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible());
        QVERIFY(!card->isWindow());
        QVERIFY2(inside(card).isEmpty(), qPrintable(inside(card)));
        if (!menu)
            testsupport::saveLive(QStringLiteral("voice-member-card-in-window"), view.get());
        // Escape may delete the card or just hide it. The QPointer makes both testable, as it is
        // null after a deletion.
        QPointer<VoiceMemberMenu> open(card);
        QTest::keyClick(card, Qt::Key_Escape);
        QTRY_VERIFY(open.isNull() || !open->isVisible());
    }

    // A moderation the server refused says "action_failed"; one it took says nothing.
    void moderationAnswer_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken") << true;
        QTest::newRow("refused") << false;
    }
    void moderationAnswer()
    {
        QFETCH(bool, taken);
        // Set before the click, since the callback reads the answer when the entry is pressed.
        moderationTaken = taken;
        RoomInputs in = fourInRoom();
        in.canMuteMembers = in.canDeafenMembers = in.canDisconnectMembers = true;
        const auto view = shown(in);
        VoiceMemberMenu *menu = view->openMemberMenu(QStringLiteral("u3"));
        QVERIFY(menu);
        click(menu->entry(MenuEntry::serverMute));
        QCOMPARE(sent, QStringList{"mute u3 0"}); // Cy is muted: the entry lifts it
        QTRY_COMPARE(notices.size(), taken ? 0 : 1);
        // When the server took the request, the wait above is over at once with zero notices.
        // Processing the events gives a wrong late notice the chance to arrive before the final
        // comparison.
        QCoreApplication::processEvents();
        QCOMPARE(notices, taken ? QStringList() : QStringList{i18n::tr(QStringLiteral("action_failed"))});
    }

    // The mode button opens the menu of the offered modes on a wide window and the sheet in a
    // touch layout; a tile chosen there shows its mode and is saved; a call offers no chess.
    void modeChoice_data()
    {
        // There is no row for a call with the menu; the missing chess is checked on the sheet, by
        // looking for its tile.
        QTest::addColumn<bool>("touch");
        QTest::addColumn<bool>("call");
        QTest::newRow("menu") << false << false;
        QTest::newRow("sheet") << true << false;
        QTest::newRow("sheet in a call") << true << true;
    }
    void modeChoice()
    {
        QFETCH(bool, touch);
        QFETCH(bool, call);
        RoomInputs in = fourInRoom();
        // A call differs from a server's channel by these two flags; the people in it are the
        // same.
        in.isServerChannel = !call;
        in.showHeader = !call;
        // A window with the height for the menu of previews.
        const auto view = shown(in, touch ? QSize(600, 700) : QSize(1100, 900));
        VoiceChannelContent *content = view->content();
        // Starts from a mode that neither branch chooses, so that the choice is a real change of
        // the body.
        content->setMode(VoiceViewMode::bubbles);
        // The chart and the wave view get the room's members.
        auto *chart = qobject_cast<VoiceBubbleChart *>(content->body());
        QVERIFY(chart);
        // The chart is filled from the inputs set before it existed, and it keeps their order, the
        // user first.
        QCOMPARE(chart->members().size(), in.members.participants.size());
        QCOMPARE(chart->members().first().identity, in.members.participants.first().identity);
        click(content->modeButton());
        if (!touch) {
            QMenu *menu = content->findChild<QMenu *>(QStringLiteral("voice_view_mode_menu"));
            QVERIFY(menu);
            QStringList names;
            for (QAction *a : menu->actions())
                names << a->objectName();
            QCOMPARE(names.size(), 8);
            QCOMPARE(names.first(), QStringLiteral("voice_view_mode_list"));
            // An entry is drawn by a widget inside its action, so the press goes to that widget,
            // the way a user would hit it. The third entry is the wave view.
            auto *waves = qobject_cast<QWidgetAction *>(menu->actions().at(2));
            QTest::mouseClick(waves->defaultWidget(), Qt::LeftButton);
            QCOMPARE(content->shown(), VoiceViewMode::waves);
            auto *waveView = qobject_cast<VoiceWaveView *>(content->body());
            QVERIFY(waveView);
            QCOMPARE(waveView->inputs().members.size(), in.members.participants.size());
            // The colour is not part of the room's inputs; it has to be worked out on the way to
            // the wave view.
            QVERIFY(waveView->inputs().members.first().color.isValid());
            // The choice is saved under the preference as the mode's name, not as a number.
            QCOMPARE(fx->app().preferences().string(kModePref), QStringLiteral("waves"));
            return;
        }
        VoiceModeSheet *sheet = view->window()->findChild<VoiceModeSheet *>();
        QVERIFY(sheet);
        // A tile that is not offered is a null pointer, so its presence is tested as a bool.
        QCOMPARE(bool(sheet->tile(VoiceViewMode::chess)), !call);
        QTest::mouseClick(sheet->tile(VoiceViewMode::list), Qt::LeftButton);
        QCOMPARE(content->shown(), VoiceViewMode::list);
        QVERIFY(qobject_cast<VoiceListBody *>(content->body()));
        // The shared modes object learns of the choice too, not just this content.
        QCOMPARE(modes.shown(), VoiceViewMode::list);
    }

    // A theme switched while the room shows: the controls row's ground follows it.
    void controlsFollowTheTheme()
    {
        AppearanceHost &host = testsupport::screensHost();
        host.applyPalette(paletteFor(AppThemeType::black, true));
        // The palette is waited for before the view is built, or the view might take the colours
        // of the palette before.
        QTRY_COMPARE(AppColors::cardBackground(), paletteFor(AppThemeType::black, true).cardBackground);
        VoiceChannel v(fx->app(), &modes, actions());
        v.setAttribute(Qt::WA_DontShowOnScreen);
        v.resize(kWidePane);
        v.setInputs(fourInRoom());
        v.show();
        auto *row = v.findChild<QWidget *>(QStringLiteral("voice-controls"));
        QVERIFY(row);
        // Remembered as text like "#rrggbb", the form in which the row's style sheet carries the
        // colour.
        const QString light = AppColors::cardBackground().name();
        QVERIFY(row->styleSheet().contains(light));
        host.applyPalette(paletteFor(AppThemeType::black, false));
        const QString dark = paletteFor(AppThemeType::black, false).cardBackground.name();
        // If both palettes had the same card colour, the check that follows would pass without any
        // change of the style sheet.
        QVERIFY(dark != light);
        QTRY_VERIFY2(row->styleSheet().contains(dark), qPrintable(row->styleSheet()));
    }

    void screens()
    {
        // Saves one state of the room under `name`. The inputs are captured by value, so each run
        // of the factory starts from the same state, whatever is done to the originals afterwards.
        const auto pane = [this](const QString &name, const RoomInputs &in, QSize size, VoiceViewMode mode,
                                 Qt::LayoutDirection dir = Qt::LeftToRight) {
            testsupport::saveScreens(
                name,
                [this, in, size, mode, dir] {
                    auto *v = new VoiceChannel(fx->app(), &modes, actions());
                    v->setLayoutDirection(dir);
                    v->resize(size);
                    v->setInputs(in);
                    v->content()->setMode(mode);
                    // The mode has to be set before this, as the chart exists only as the body of
                    // the bubbles mode. For other bodies the cast gives null and the block is
                    // skipped.
                    if (auto *chart = qobject_cast<VoiceBubbleChart *>(v->content()->body())) {
                        // The bubbles as they sit a few seconds in, not where they start.
                        chart->chart().random().seed(7);
                        // Shown without appearing on the screen, so that the chart has its real
                        // size before the ticks move the bubbles within it.
                        v->setAttribute(Qt::WA_DontShowOnScreen);
                        v->show();
                        QApplication::processEvents();
                        // With the fixed seed the 80 ticks lead to the same arrangement on each
                        // run, which keeps the pictures comparable.
                        for (int i = 0; i < 80; ++i)
                            chart->chart().tick();
                    }
                    return v;
                },
                size);
        };
        RoomInputs connecting = fourInRoom();
        connecting.isConnected = false;
        connecting.isConnecting = true;
        connecting.connectAttempt = 2;
        // Taken in the narrow pane, so this picture holds the banner and not the chip.
        pane(QStringLiteral("voice_room_connecting"), connecting, kPane, VoiceViewMode::list);
        RoomInputs four = fourInRoom();
        // From here on Dan has a sound playing and his volume at 10 percent. The rooms below are
        // copies of `four`, so they carry both.
        four.members.soundboardPlaying.insert(QStringLiteral("u4"), QStringLiteral("Airhorn"));
        four.members.userVolumes.insert(QStringLiteral("u4"), 0.1);
        pane(QStringLiteral("voice_room_list"), four, kWidePane, VoiceViewMode::list);
        pane(QStringLiteral("voice_room_list_rtl"), four, kWidePane, VoiceViewMode::list, Qt::RightToLeft);
        RoomInputs grid = four;
        // One camera is what turns the list into the grid; the mode passed on stays the list.
        grid.members.participants[3].cameraEnabled = true;
        pane(QStringLiteral("voice_room_grid"), grid, kWidePane, VoiceViewMode::list);
        pane(QStringLiteral("voice_room_grid_rtl"), grid, kWidePane, VoiceViewMode::list, Qt::RightToLeft);
        RoomInputs share = four;
        // Two remote people share at once. The bubbles and the waves are pictured with these same
        // inputs.
        share.members.participants[1].screenSharing = true;
        share.members.participants[2].screenSharing = true;
        pane(QStringLiteral("voice_room_shares"), share, kWidePane, VoiceViewMode::list);
        pane(QStringLiteral("voice_room_bubbles"), share, kWidePane, VoiceViewMode::bubbles);
        pane(QStringLiteral("voice_room_waves"), share, kWidePane, VoiceViewMode::waves);
        RoomInputs lost = four;
        lost.isConnected = false;
        // The flag keeps the room's face on show although the connection is down.
        lost.isReconnecting = true;
        pane(QStringLiteral("voice_room_reconnecting"), lost, kPane, VoiceViewMode::list);
        RoomInputs blocked = four;
        blocked.audioBlocked = true;
        // Entered for the user, so that the poor connection's banner joins the one for the blocked
        // sound.
        blocked.members.connectionQualities->insert(QStringLiteral("me"), voice::ConnectionQuality::Poor);
        pane(QStringLiteral("voice_room_banners"), blocked, kWidePane, VoiceViewMode::list);
        RoomInputs fills = four;
        fills.own.pttEnabled = true;
        fills.own.pttActive = true;
        fills.own.serverDeafened = true;
        fills.own.cameraOn = true;
        fills.own.canStream = false;
        pane(QStringLiteral("voice_room_control_fills"), fills, kWidePane, VoiceViewMode::list);
        RoomInputs outside;
        outside.channelName = QStringLiteral("Lounge");
        outside.currentUserId = QStringLiteral("me");
        // The user is in the list of those present, so these pictures include the warning of being
        // here already.
        outside.presence =
            QList<Json>{Json{{"user_id", "u2"}, {"username", "bea"}}, Json{{"user_id", "me"}, {"username", "ada"}}};
        pane(QStringLiteral("voice_room_outside"), outside, kWidePane, VoiceViewMode::list);
        pane(QStringLiteral("voice_room_outside_rtl"), outside, kWidePane, VoiceViewMode::list, Qt::RightToLeft);

        testsupport::saveScreens(
            QStringLiteral("voice_mode_sheet"),
            [] { return new VoiceModeSheet(offeredModes(false, false), VoiceViewMode::waves, false); },
            QSize(420, 760));
        testsupport::saveScreens(
            QStringLiteral("voice_mode_sheet_rtl"),
            [] {
                auto *s = new VoiceModeSheet(offeredModes(false, false), VoiceViewMode::waves, false);
                s->setLayoutDirection(Qt::RightToLeft);
                return s;
            },
            QSize(420, 760));
        MemberMenuInputs menu;
        menu.userId = QStringLiteral("u3");
        menu.displayName = QStringLiteral("Cy");
        menu.volume = 1.4;
        menu.canMute = menu.canDeafen = menu.canDisconnect = menu.canBlockSoundboard = true;
        // Makes the menu offer the lifting of the mute, as for Cy in the rows of memberMenu.
        menu.isServerMuted = true;
        menu.soundboardServerId = QStringLiteral("s1");
        // The same menu in both directions, to see that the slider and the entries mirror.
        for (const bool rtl : {false, true})
            testsupport::saveScreens(
                rtl ? QStringLiteral("voice_member_menu_rtl") : QStringLiteral("voice_member_menu"), [this, menu, rtl] {
                    VoiceMemberMenuActions a;
                    a.volumeChanged = [](double) {};
                    a.watchStream = [] {};
                    auto *m = new VoiceMemberMenu(fx->app(), menu, std::move(a));
                    m->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                    return m;
                });

        // The chat's button and the narrow bar carry the mention count, else the unread one.
        const VoiceChatCounts counts = [] { return std::pair{3, 1}; };
        for (const bool rtl : {false, true}) {
            testsupport::saveScreens(
                rtl ? QStringLiteral("voice_chat_button_rtl") : QStringLiteral("voice_chat_button"), [counts, rtl] {
                    auto *b = new VoiceChatButton(false, counts, nullptr);
                    b->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                    return b;
                });
            testsupport::saveScreens(
                rtl ? QStringLiteral("voice_chat_bar_rtl") : QStringLiteral("voice_chat_bar"),
                [counts, rtl] {
                    auto *bar = new VoiceChatBar(false, {}, nullptr, counts);
                    bar->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                    return bar;
                },
                QSize(480, VoiceChatBar::kHeight));
        }
        // The counts are 3 unread and 1 mention: the badge shows the mention's 1 and not the 3.
        VoiceChatButton mentions(false, counts, nullptr);
        QCOMPARE(mentions.badgeText(), QStringLiteral("1"));
        QVERIFY(mentions.badgeMentions());
        // With no mention the unread count is shown, and 120 is cut to "99+".
        VoiceChatBar unread(false, {}, nullptr, [] { return std::pair{120, 0}; });
        QCOMPARE(unread.badgeText(), QStringLiteral("99+"));
        QVERIFY(!unread.badgeMentions());
        // The first argument marks the chat as open. The badge is then empty although the counts
        // are the same as above.
        VoiceChatBar open(true, {}, nullptr, counts);
        QCOMPARE(open.badgeText(), QString());

        for (const bool muted : {false, true}) {
            testsupport::saveScreens(
                muted ? QStringLiteral("voice_panel_muted") : QStringLiteral("voice_panel"),
                [muted] {
                    auto *panel = new VoicePanel;
                    panel->setState({QStringLiteral("Lounge"), true, !muted, muted, false, !muted});
                    return panel;
                },
                QSize(260, 84));
        }
        // The file's name is the picture's name with the theme appended; its presence shows that
        // the pictures really reached the disk.
        QVERIFY(QFile::exists(QDir(testsupport::screensDir()).filePath(QStringLiteral("voice_room_list-dark.png"))));
    }
};

// The call panel of a conversation follows the window's voice session: it shows while the session
// is in this conversation's call (its room's controls reach the session), lists who is rung until
// somebody else is in the room, and goes when the session leaves.
class TestDmCallPanel : public QObject, private dmtest::DmPeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::FakeVoiceSession> voice;
    // The calls that the view asked the window to place, as the conversation's id with " video"
    // added for a video call.
    QStringList started;

    // Bea has a display name besides her user name, and the panel is expected to use the first.
    Json conversation() const
    {
        return Json{
            {"id", "c1"},
            {"participants", Json::array({Json{{"user_id", "me"}, {"username", "me"}},
                                          Json{{"user_id", "u2"}, {"username", "bea"}, {"display_name", "Bea"}}})}};
    }
    // The caller owns the view. It keeps the address of `voice`, so it must be gone before cleanup
    // resets the session.
    dm_view::DmView *open()
    {
        auto *v = new dm_view::DmView(fx->session(), Conversation::fromJson(conversation()));
        // The view gets three things: the session it follows, the way to place a call and the way
        // to hang up. The last one really ends the fake session, so the leave button can be tested
        // through to its effect.
        v->setCallHost({voice.get(),
                        [this](const Conversation &c, bool video) {
                            started << c.id() + (video ? QStringLiteral(" video") : QString());
                        },
                        [this] { voice->disconnectVoice(); }});
        v->resize(760, 900);
        return v;
    }
    // Describes who is in the call's room and who is still rung. The call's id is the same each
    // time, so a second use updates the call and does not add another.
    void ringing(const QStringList &inRoom, const QStringList &rung)
    {
        Json members = Json::array();
        for (const QString &id : inRoom)
            members.push_back(Json{{"user_id", id.toStdString()}, {"state", "joined"}, {"in_room", true}});
        for (const QString &id : rung)
            members.push_back(Json{{"user_id", id.toStdString()}, {"state", "ringing"}});
        fx->session().dmCalls().apply(dm::DmCall::fromJson(
            Json{{"id", "k1"}, {"conversation_id", "c1"}, {"started_by", "me"}, {"members", members}}));
    }
    // Connects to the call first and fills in the people afterwards. The view sees both steps, the
    // second as a change of the session's state.
    void joinWithPeople()
    {
        testsupport::await(voice->connectToCall(QStringLiteral("c1"), QStringLiteral("Bea"), std::nullopt));
        voice->apply([](voice::VoiceSessionState &s) {
            voice::VoiceParticipant me{QStringLiteral("me"), QStringLiteral("me"), true, false, true};
            voice::VoiceParticipant bea{QStringLiteral("u2"), QStringLiteral("bea"), false, true, true};
            s.participants = {me, bea};
        });
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startDm());
        // The routes have to be in place before a view is opened, since it loads its messages from
        // the peer.
        peer->route("GET", dmtest::kMessages, Reply::json(200, dmtest::pageOf({})));
        peer->route("GET", "/dm/calls", Reply::json(200, R"({"enabled":true,"calls":[]})"));
        // Awaited, so the service already knows that calls are enabled when the first view is
        // made.
        testsupport::await(fx->session().dmCalls().refresh());
        voice = std::make_unique<testsupport::FakeVoiceSession>();
        started.clear();
    }
    void cleanup()
    {
        // The reverse of the order in init: the voice session goes before the signed-in session is
        // stopped.
        voice.reset();
        stopSignedIn();
    }

    void followsTheSession()
    {
        std::unique_ptr<dm_view::DmView> view(open());
        view->show();
        QVERIFY(!view->callPanel());
        // The header's buttons ask the window to place the call.
        click(view->findChild<QPushButton *>(QStringLiteral("dm_call_video")));
        // The button merely asks through the callback. Nothing has connected, so this press alone
        // brings up no panel.
        QCOMPARE(started, QStringList{"c1 video"});

        // In another conversation's call: no panel here.
        testsupport::await(voice->connectToCall(QStringLiteral("c9"), QStringLiteral("Cy"), std::nullopt));
        // The session is in a call, but of "c9"; the view compares the conversation before it
        // shows a panel.
        QVERIFY(!view->callPanel());

        // In this one, alone and Bea rung: the panel with the ringing line; Bea in the room: gone.
        ringing({QStringLiteral("me")}, {QStringLiteral("u2")});
        // The ringing list was applied first, so the panel comes up with its line already known.
        // Connecting here moves the session from "c9" to "c1".
        joinWithPeople();
        QVERIFY(view->callPanel() && view->callRoom());
        QVERIFY(view->callPanel()->ringingLine()->isVisible());
        QCOMPARE(view->callPanel()->ringingLine()->text(),
                 i18n::trArgs(QStringLiteral("dm_call_calling_name"), {{QStringLiteral("name"), "Bea"}}));
        QCOMPARE(view->callRoom()->objectName(), QStringLiteral("dm-call-c1"));
        QCOMPARE(view->callRoom()->inputs().members.participants.size(), 2);
        // The participant calls itself "bea"; the name shown is the display name from the
        // conversation.
        QCOMPARE(displayName(view->callRoom()->inputs().members, view->callRoom()->inputs().members.participants[1]),
                 QStringLiteral("Bea"));
        QVERIFY(!view->callRoom()->header()->isVisible()); // a call has no header
        // Bea moves from the rung to those in the room: the line goes, while the panel stays for
        // the call.
        ringing({QStringLiteral("me"), QStringLiteral("u2")}, {});
        QVERIFY(!view->callPanel()->ringingLine()->isVisible());

        // Its controls reach the session; leaving takes the panel away.
        click(view->callRoom()->controls()->mic());
        click(view->callRoom()->controls()->deafen());
        QCOMPARE(voice->pressed, QStringList({"mic", "deafen"}));
        // The press goes through the hang-up callback given in open, which ends the session. The
        // view answers to that end, so the panel is gone when the click returns.
        click(view->callRoom()->controls()->leave());
        QVERIFY(!view->callPanel());
        QVERIFY(!view->findChild<QPushButton *>(QStringLiteral("dm_call_voice"))->isHidden());
    }

    void screens()
    {
        for (const bool answered : {false, true}) {
            testsupport::saveScreens(
                answered ? QStringLiteral("dm_call_panel_in_call") : QStringLiteral("dm_call_panel_ringing"),
                [this, answered] {
                    auto *v = open();
                    if (answered)
                        ringing({QStringLiteral("me"), QStringLiteral("u2")}, {});
                    else
                        ringing({QStringLiteral("me")}, {QStringLiteral("u2")});
                    joinWithPeople();
                    // joinWithPeople puts Bea last. Taking her out leaves the user alone in the
                    // room, as it is while she is being rung.
                    if (!answered)
                        voice->apply([](voice::VoiceSessionState &s) { s.participants.removeLast(); });
                    return v;
                },
                QSize(760, 900));
            // Ends the call after each picture, so the second one starts from a session that is in
            // none.
            voice->disconnectVoice();
        }
    }
};

// The card of an incoming call over the window: declining tells the call service; accepting
// opens the conversation and joins its call through the window's voice session, the camera on
// for an accept with video.
class TestCallCardAnswers : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        const Json conversation{{"id", "c1"},
                                {"participants", Json::array({Json{{"user_id", "me"}, {"username", "ada"}},
                                                              Json{{"user_id", "u2"}, {"username", "bob"}}})}};
        // Serves the conversation that the incoming call belongs to; the caller's name on the card
        // comes from here.
        peer->route(
            "GET", "/dm/conversations",
            Reply::json(200, QByteArray::fromStdString(Json{{"conversations", Json::array({conversation})}}.dump())));
        peer->route("POST", "/dm/conversations/c1/call/decline", Reply::json(200, "{}"));
    }
    void cleanup() { stopHome(); }

    void answers_data()
    {
        // `calls` are the conversations whose call is joined and `pressed` the controls used on
        // the way. Declining leaves both empty.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("pressed");
        QTest::newRow("decline") << "dm_call_decline" << QStringList() << QStringList();
        QTest::newRow("accept") << "dm_call_accept" << QStringList{"c1"} << QStringList();
        // The camera is switched on by a separate request to the session, which the fake notes as
        // "camera".
        QTest::newRow("accept with video") << "dm_call_accept_video" << QStringList{"c1"} << QStringList{"camera"};
    }
    void answers()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, pressed);
        QWidget window;
        window.resize(1000, 700);
        window.show();
        new dm_view::DmCallCardHost(fx->session(), *home, window);
        // A call started by Bob, who is in its room, with the user still rung: that is what makes
        // it an incoming one.
        fx->session().dmCalls().apply(dm::DmCall::fromJson(
            Json{{"id", "k1"},
                 {"conversation_id", "c1"},
                 {"started_by", "u2"},
                 {"members", Json::array({Json{{"user_id", "u2"}, {"state", "joined"}, {"in_room", true}},
                                          Json{{"user_id", "me"}, {"state", "ringing"}}})}}));
        // The call was put into the service by hand, so the home is told by hand as well and takes
        // up the incoming call.
        home->onDmCallsChanged();
        // The card is made again once the caller's name is known: always the one on show.
        const auto card = [&window]() -> dm_view::IncomingCallCard * {
            for (auto *found : window.findChildren<dm_view::IncomingCallCard *>())
                if (found->isVisible())
                    return found;
            return nullptr;
        };
        const QString calling = i18n::trArgs(QStringLiteral("dm_call_is_calling"), {{QStringLiteral("name"), "bob"}});
        // The name arrives with the loaded conversations. Waiting for the complete headline makes
        // sure that the click below meets the final card.
        QTRY_VERIFY(card() && card()->headline()->text() == calling);
        click(card()->findChild<QPushButton *>(button));
        // Both answers end the ringing, so the home has to forget the incoming call in each row.
        QTRY_VERIFY(!home->state().incomingCallId);
        // Joining goes through several asynchronous steps, so the list is polled. The controls are
        // compared after it, at a point where the call has been joined.
        QTRY_COMPARE(voice->calls, calls);
        QCOMPARE(voice->pressed, pressed);
        // Accepting selects the conversation. After declining, none may be selected.
        QCOMPARE(home->state().selectedConversation.has_value(), !calls.isEmpty());
        // For a decline the request to the server is the actual effect, and it is waited for.
        if (calls.isEmpty())
            QVERIFY(peer->waitForRequests("POST", "/dm/conversations/c1/call/decline", 1));
        QTRY_VERIFY(!card());
    }
};

// The voice panel under the channel list shows the session's live microphone, deafen and camera,
// names a call "dm_call_title", and its buttons reach the session.
class TestVoicePanelLive : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // The server has to be selected before a test builds its pane, because the pane reads the
        // home's state.
        QVERIFY(startHome());
        const QString api = routeTeaRoom();
        home->setState([&api](HomeState &s) {
            s.selectedServer =
                Server::fromJson(Json{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}});
            s.channelsLoading = false;
        });
    }
    void cleanup() { stopHome(); }

    void followsTheSession()
    {
        ChannelListPane pane(fx->session(), *home, {});
        pane.resize(260, 600);
        pane.show();
        VoicePanel *panel = pane.view()->voicePanel();
        QVERIFY(!panel->isVisible());
        // The channel is set first and the state after it; the panel takes its name from the one
        // and its buttons from the other.
        voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
        voice->apply([](voice::VoiceSessionState &s) {
            s.connected = true;
            s.micEnabled = false;
            s.deafened = true;
            s.cameraEnabled = true;
        });
        QVERIFY(panel->isVisible());
        // The fields not named keep their defaults, so this also demands that the microphone is
        // off and push-to-talk is not in use.
        QCOMPARE(panel->state(), (VoicePanelState{.channelName = QStringLiteral("Lounge"),
                                                   .hasMedia = true,
                                                   .deafened = true,
                                                   .cameraEnabled = true}));
        click(panel->findChild<QToolButton *>(QStringLiteral("voice-panel-mic")));
        click(panel->findChild<QToolButton *>(QStringLiteral("voice-panel-deafen")));
        QCOMPARE(voice->pressed, QStringList({"mic", "deafen"}));
        // Push-to-talk: the microphone is live while the key is held.
        voice->apply([](voice::VoiceSessionState &s) {
            s.pushToTalk = true;
            s.pttActive = true;
        });
        // The session's own microphone flag is still off from the change further up. The panel
        // shows it live because the key is held.
        QVERIFY(panel->state().micEnabled && panel->state().pushToTalk);
        // In a call the panel names the call.
        testsupport::await(voice->connectToCall(QStringLiteral("c1"), QStringLiteral("Bea"), std::nullopt));
        // The session was in the channel until now. The panel has to replace "Lounge" by the
        // call's title with Bea's name in it.
        QCOMPARE(panel->state().channelName,
                 i18n::trArgs(QStringLiteral("dm_call_title"), {{QStringLiteral("name"), "Bea"}}));
    }

    // In push-to-talk mode the panel's microphone carries the room's dot: red while the key waits,
    // green while it is held, none once the button muted the key; drawn in those colours.
    void pushToTalkDot_data()
    {
        // The dot shows when push-to-talk is on and not muted, and the held key picks the colour.
        // The last row has the key held and is muted: the mute wins and there is no dot.
        QTest::addColumn<bool>("pushToTalk");
        QTest::addColumn<bool>("held");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("dot"); // "", "red" or "green"
        QTest::newRow("open microphone") << false << false << false << "";
        QTest::newRow("key waiting") << true << false << false << "red";
        QTest::newRow("key held") << true << true << false << "green";
        QTest::newRow("muted with the button") << true << false << true << "";
        QTest::newRow("muted, key held") << true << true << true << "";
    }
    void pushToTalkDot()
    {
        QFETCH(bool, pushToTalk);
        QFETCH(bool, held);
        QFETCH(bool, muted);
        QFETCH(QString, dot);
        ChannelListPane pane(fx->session(), *home, {});
        pane.resize(260, 600);
        pane.show();
        voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
        voice->apply([&](voice::VoiceSessionState &s) {
            s.connected = true;
            // On in every row, so the three flags below are what the dot depends on.
            s.micEnabled = true;
            s.pushToTalk = pushToTalk;
            s.pttActive = held;
            s.pttMuted = muted;
        });
        VoicePanel *panel = pane.view()->voicePanel();
        // The geometry and the grabbed picture further down need a pane that is really laid out
        // and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // The first member says whether there is a dot, the second whether it is green. Red is a
        // dot that is not green.
        QCOMPARE(panel->pttDot(), (voice_view::PttDot{!dot.isEmpty(), dot == QLatin1String("green")}));
        auto *mark = panel->findChild<QWidget *>(QStringLiteral("voice-panel-ptt-dot"));
        // The mark's widget exists in all the rows and is hidden when there is no dot, so it is
        // found even then.
        QVERIFY(mark);
        QCOMPARE(mark->isVisible(), !dot.isEmpty());
        if (dot.isEmpty())
            return;
        // On the microphone's lower trailing corner, reaching past it.
        auto *mic = panel->findChild<QToolButton *>(QStringLiteral("voice-panel-mic"));
        // The microphone's box is brought into the panel's coordinates, because the mark's
        // geometry is compared with it directly. This holds as long as the mark is a child of the
        // panel itself.
        const QRect button(mic->mapTo(panel, QPoint(0, 0)), mic->size());
        QVERIFY(button.contains(mark->geometry().topLeft()));
        QVERIFY(mark->geometry().right() > button.right() && mark->geometry().bottom() > button.bottom());
        // Read in the middle, away from the edge, where smoothing would mix in the colour behind
        // it.
        const QColor centre = mark->grab().toImage().pixelColor(mark->width() / 2, mark->height() / 2);
        QCOMPARE(centre.rgb(), (dot == QLatin1String("green") ? QColor(0x10, 0xB9, 0x81) : AppColors::danger()).rgb());
    }

    // A held key marks one's own row in the connected channel speaking, and nobody else's.
    void aHeldKeyMarksOnlyOneself()
    {
        // Routed before the pane is made, which loads the channels and the people in them on its
        // own.
        peer->route("GET", "/c/s1/categories", Reply::json(200, R"({"categories":[]})"));
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, R"({"channels":[{"id":"v1","name":"Lounge","type":"voice","position":0}]})"));
        peer->route("GET", "/c/s1/voice/presence",
                    Reply::json(200, R"({"channels":{"v1":[{"user_id":"me","username":"ada","mic_enabled":true},)"
                                     R"({"user_id":"u2","username":"bea","mic_enabled":true}]}})"));
        ChannelListPane pane(fx->session(), *home, {});
        pane.resize(260, 600);
        pane.show();
        voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
        voice->apply([](voice::VoiceSessionState &s) {
            s.connected = true;
            s.pushToTalk = true;
            s.pttActive = true;
            // Neither is marked as speaking. What lights the user's row must therefore come from
            // the held key and from being the local one.
            s.participants = {member("me", "Ada", true), member("u2", "Bea")};
        });
        // Looks a member's row up by channel and user. It hands back a copy, so the result stays
        // good when the model is rebuilt, and an empty value while the row is not there yet.
        const auto row = [&pane](const char *id) -> std::optional<channel_rows::Row> {
            for (const channel_rows::Row &r : pane.view()->model().rows().rows)
                if (r.kind == channel_rows::RowKind::voiceMember && r.parentId == QLatin1String("v1") &&
                    r.id == QLatin1String(id))
                    return r;
            return std::nullopt;
        };
        QTRY_VERIFY(row("me") && row("u2"));
        QTRY_VERIFY(row("me")->speaking);
        QVERIFY(!row("u2")->speaking);
        // Bea's own voice marks her, the key or not.
        voice->apply([](voice::VoiceSessionState &s) { s.participants[1].speaking = true; });
        // Bea's mark comes from her own flag; the user's must remain, as the key is still held.
        QTRY_VERIFY(row("u2")->speaking);
        QVERIFY(row("me")->speaking);
    }

    // A member's share mark opens the share: in the call at once, in another channel once the
    // join has gone through there; a refused join, or one that ends elsewhere, watches nothing.
    void shareMarkOpensTheShare_data()
    {
        // The first column picks the scene that the test sets up. Both pending ones are recognised
        // by the beginning of the word, so their names must keep it.
        QTest::addColumn<QString>("how"); // "call", "join", "refused", "pending-lands", "pending-ends"
        QTest::addColumn<QStringList>("joins");
        QTest::addColumn<bool>("watching");
        QTest::newRow("in the call") << "call" << QStringList{} << true;
        QTest::newRow("another channel: join, then watch") << "join" << QStringList{"v1"} << true;
        QTest::newRow("another channel, join refused") << "refused" << QStringList{"v1"} << false;
        // The list of joins is empty: with one under way the tap starts no second, it waits for
        // that one to end.
        QTest::newRow("a join under way lands there") << "pending-lands" << QStringList{} << true;
        QTest::newRow("a join under way ends elsewhere") << "pending-ends" << QStringList{} << false;
    }
    void shareMarkOpensTheShare()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, joins);
        QFETCH(bool, watching);
        peer->route("GET", "/c/s1/categories", Reply::json(200, R"({"categories":[]})"));
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, R"({"channels":[{"id":"v1","name":"Lounge","type":"voice","position":0}]})"));
        peer->route(
            "GET", "/c/s1/voice/presence",
            Reply::json(200, R"({"channels":{"v1":[{"user_id":"u2","username":"bea","screen_sharing":true}]}})"));
        ChannelListPane pane(fx->session(), *home, {});
        pane.resize(260, 600);
        pane.show();
        // In this scene the user is in the channel already, so the tap has no join to wait for.
        if (how == QLatin1String("call")) {
            voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
            voice->apply([](voice::VoiceSessionState &s) {
                s.connected = true;
                s.participants = {member("me", "Ada"), member("u2", "Bea")};
            });
        }
        // Both switches are set before the click, since they decide how the fake session meets the
        // join that the click asks for.
        voice->failJoins = how == QLatin1String("refused");
        voice->joining = how.startsWith(QLatin1String("pending"));
        // The row's id is put together from the channel and the user, "v1" and "u2".
        const QString id = QStringLiteral("voice-member-v1-u2");
        QTRY_VERIFY(pane.view()->rowRect(id));
        // The rectangles of the marks are in the viewport's coordinates, so the click is sent
        // there and not to the view.
        QWidget *rows = pane.view()->rowsView()->viewport();
        QTRY_COMPARE(pane.view()->markRects(id).size(), 1);
        QTest::mouseClick(rows, Qt::LeftButton, {}, pane.view()->markRects(id).last().center());
        QTRY_COMPARE(voice->joins, joins);
        // The watching may follow the join through queued calls; these are delivered before the
        // result is looked at.
        testsupport::deliverQueued();
        if (how.startsWith(QLatin1String("pending"))) {
            // Nothing is watched while the join runs; its end decides.
            QVERIFY(!voice->streamWatch().isWatching(QStringLiteral("u2")));
            // The flag alone tells nobody. The pane learns of the join's end through the change
            // applied below, by which time the channel has to be set for the scene that lands
            // there.
            voice->joining = false;
            if (how == QLatin1String("pending-lands"))
                voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
            voice->apply([](voice::VoiceSessionState &s) { s.connectAttempt = 1; });
            if (how == QLatin1String("pending-ends")) {
                // A later session in that channel is not the join the tap waited for.
                voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
                // By now the waiting tap has been dropped with the failed join, so being connected
                // to the very channel it meant must not open the share.
                voice->apply([](voice::VoiceSessionState &s) { s.connected = true; });
            }
        }
        QTRY_COMPARE(voice->streamWatch().isWatching(QStringLiteral("u2")), watching);
        // For a share that must not be watched the poll above passes at once. What is still queued
        // is therefore delivered and the state checked a second time.
        if (!watching) {
            testsupport::deliverQueued();
            QVERIFY(!voice->streamWatch().isWatching(QStringLiteral("u2")));
        }
    }
};

// The centre's pane of the session's voice channel: the people of the room with their presence
// marks, and moderation sent to the channel's server; a refusal is told in the window's toast.
class TestVoiceRoomPane : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

private Q_SLOTS:
    // Builds the state a window has with its voice channel selected and connected. The session and
    // the home must agree on the channel "v1" for the pane to show the room.
    void init()
    {
        QVERIFY(startHome());
        const QString api = routeTeaRoom();
        const Channel lounge = Channel::fromJson(Json{{"id", "v1"}, {"name", "Lounge"}, {"type", "voice"}});
        home->setState([&api, &lounge](HomeState &s) {
            // The user owns the server: with no member list loaded, only the owner may moderate.
            s.servers = {Server::fromJson(
                Json{{"id", "s1"}, {"name", "Tea Room"}, {"api_url", api.toStdString()}, {"owner_id", "me"}})};
            s.selectedServer = s.servers.first();
            s.selectedChannel = lounge;
            s.voiceServerId = QStringLiteral("s1");
            // The deafened mark for Bea is in the presence alone. The session's participants do
            // not have it, so the pane has to bring both sources together.
            s.selectedVoicePresence = home::VoicePresenceMap{
                {QStringLiteral("v1"), {Json{{"user_id", "u2"}, {"deafened", true}, {"mic_enabled", true}}}}};
        });
        voice->setConnected(lounge.toJson());
        voice->apply([](voice::VoiceSessionState &s) {
            s.connected = true;
            // The right to mute members is what puts the mute entry into the menu; the rights to
            // deafen or to disconnect are not given.
            s.permissions = permissions::kConnect | permissions::kSpeak | permissions::kMuteMembers;
            s.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Channel, QStringLiteral("v1"),
                                              QStringLiteral("Lounge"), Json{{"id", "v1"}}};
            s.participants = {voice::VoiceParticipant{QStringLiteral("me"), QStringLiteral("Ada"), true},
                              voice::VoiceParticipant{QStringLiteral("u2"), QStringLiteral("Bea")}};
        });
    }
    void cleanup() { stopHome(); }

    // The member menu's server mute is the session's one moderation call (which sends it to the
    // call's server); a refusal comes back as "action_failed".
    void moderation()
    {
        // Set before the pane exists; the fake session turns down the request that the menu sends.
        voice->moderationTaken = false;
        QWidget window;
        window.resize(900, 600);
        // The messenger has to be on the window before the refusal comes, as the toast is looked
        // up there.
        ToastMessenger::install(&window);
        auto *view =
            static_cast<VoiceChannel *>(home_voice_room::build(*home, *home->state().selectedChannel, new QPushButton));
        // Parented before the window is shown, so it appears together with it; a child added
        // afterwards would need a show of its own. The window owns it from here on.
        view->setParent(&window);
        view->resize(window.size());
        window.show();
        QApplication::processEvents();
        QCOMPARE(view->inputs().members.participants.size(), 2);
        // Proves that the mark from the presence has reached the pane's inputs for the right
        // person.
        QVERIFY(memberDeafened(view->inputs().members, view->inputs().members.participants[1]));
        QVERIFY(view->roomFace()->isVisible());

        view->content()->setMode(VoiceViewMode::list);
        QApplication::processEvents();
        // Fetched after the mode was set and the events processed, as the list does not exist in
        // the body of another mode.
        VoiceMemberList *list = qobject_cast<VoiceListBody *>(view->content()->body())->members();
        QTest::mouseClick(list, Qt::RightButton, {}, list->memberRect(QStringLiteral("u2")).center());
        QVERIFY(view->memberMenu());
        click(view->memberMenu()->entry(MenuEntry::serverMute));
        // One click, one request: the pane must not send the mute by a second way as well.
        QTRY_COMPARE(voice->moderated.size(), 1);
        QCOMPARE(int(voice->moderated.first().kind), int(voice::MemberAction::Kind::serverMute));
        QCOMPARE(voice->moderated.first().userId, QStringLiteral("u2"));
        QVERIFY(voice->moderated.first().on);
        // Gives an empty text while no toast is up, so that it can be polled before the answer has
        // come.
        const auto toast = [&window] {
            ToastView *current = ToastMessenger::of(&window)->current();
            return current ? current->text() : QString();
        };
        QTRY_COMPARE(toast(), i18n::tr(QStringLiteral("action_failed")));

        // The record's change reaches the pane: the session left, the join face shows.
        voice->disconnectVoice();
        // There is no wait in between: the pane follows the session's change within the call
        // itself.
        QVERIFY(view->joinFace()->isVisible());
    }
};

// The moc include below the registrations needs the complete classes above it, since they are
// declared in this source file and not in a header.
VEBRIN_TEST(TestVoiceChannel)
VEBRIN_TEST(TestVoiceRoomPane)
VEBRIN_TEST(TestVoicePanelLive)
VEBRIN_TEST(TestCallCardAnswers)
VEBRIN_TEST(TestDmCallPanel)
#include "voice_room_view_test.moc"
