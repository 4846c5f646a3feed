// The controls row: each button's fill, icon, tooltip and whether it takes presses for the states
// a user can be in, the push-to-talk dot, which video buttons a window shows, and the menus.
#include <QtTest>

#include "core/voice_view/room_controls.h"
#include "test_registry.h"

using namespace voice_view;

// Lets the enums be column types in the data tables. The macro has to stand outside any namespace
// and before the first use with addColumn or QFETCH, hence its place above the anonymous
// namespace.
Q_DECLARE_METATYPE(voice_view::ControlFill)
Q_DECLARE_METATYPE(voice_view::ControlIcon)

namespace {

// "ptt", "active", "pttMuted", "serverMuted", "serverDeafened", "noSpeak", "micOff" switched on.
OwnVoice voiceOf(const QStringList &flags)
{
    OwnVoice v;
    v.pttEnabled = flags.contains(QLatin1String("ptt"));
    v.pttActive = flags.contains(QLatin1String("active"));
    v.pttMuted = flags.contains(QLatin1String("pttMuted"));
    v.serverMuted = flags.contains(QLatin1String("serverMuted"));
    v.serverDeafened = flags.contains(QLatin1String("serverDeafened"));
    // Rights and the open microphone are named by their absence, so an empty list means a user
    // with all rights whose microphone is on and who has nothing else running. A misspelt flag is
    // ignored without an error.
    v.canSpeak = !flags.contains(QLatin1String("noSpeak"));
    v.micEnabled = !flags.contains(QLatin1String("micOff"));
    v.deafened = flags.contains(QLatin1String("deafened"));
    v.cameraOn = flags.contains(QLatin1String("camera"));
    v.screenSharing = flags.contains(QLatin1String("sharing"));
    v.canUseCamera = !flags.contains(QLatin1String("noCamera"));
    v.canStream = !flags.contains(QLatin1String("noStream"));
    return v;
}

// Keeps the menu's order and marks a checked entry with "*", so one list comparison covers values,
// order and check marks: "camera*" is a checked camera entry.
QStringList valuesOf(const QList<ControlMenuEntry> &entries)
{
    QStringList out;
    for (const ControlMenuEntry &e : entries)
        out << e.value + (e.checked ? QStringLiteral("*") : QString());
    return out;
}

} // namespace

class TestRoomControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void microphone_data()
    {
        // The columns up to "white" describe the button from micControl(); "dot" and "live" are
        // the two fields of pttDot(), whether the dot shows and whether it is lit.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<ControlFill>("fill");
        QTest::addColumn<ControlIcon>("icon");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("white");
        QTest::addColumn<bool>("dot");
        QTest::addColumn<bool>("live");
        using F = ControlFill;
        using I = ControlIcon;
        QTest::newRow("open") << QStringList{} << F::normal << I::mic << "mute" << true << false << false << false;
        QTest::newRow("muted by the user")
            << QStringList{"micOff"} << F::userOff << I::micOff << "unmute" << true << false << false << false;
        // The server's mute leaves the user's own setting alone, so the icon stays an open
        // microphone while the button takes no presses.
        QTest::newRow("server muted, may speak") << QStringList{"serverMuted"} << F::imposed << I::mic
                                                 << "voice_server_muted_tooltip" << false << true << false << false;
        // Unlike a server mute, server deafening leaves the button working; the icon shows the
        // user's own setting, off in this row.
        QTest::newRow("server deafened still toggles") << QStringList{"serverDeafened", "micOff"} << F::imposed
                                                       << I::micOff << "voice_server_deafened_tooltip" << true << true
                                                       << false << false;
        QTest::newRow("no speak right") << QStringList{"noSpeak"} << F::notPermitted << I::mic << "no_speak_permission"
                                        << false << false << false << false;
        QTest::newRow("push to talk, key held")
            << QStringList{"ptt", "active"} << F::on << I::mic << "push_to_talk" << true << false << true << true;
        QTest::newRow("push to talk, idle")
            << QStringList{"ptt"} << F::normal << I::mic << "push_to_talk" << true << false << true << false;
        // The key is held as well, so the row proves that the mute wins. It takes away the dot
        // altogether instead of just turning it unlit.
        QTest::newRow("push to talk muted: red, no dot") << QStringList{"ptt", "active", "pttMuted"} << F::userOff
                                                         << I::micOff << "unmute" << true << false << false << false;
        // The missing right decides the fill, the tooltip and the presses, but the dot still
        // shows, unlit, because the mode is on.
        QTest::newRow("push to talk, no speak right") << QStringList{"ptt", "noSpeak"} << F::notPermitted << I::mic
                                                      << "no_speak_permission" << false << false << true << false;
        // The fill and the disabled state come from the server's mute while the tooltip stays that
        // of push-to-talk; without the mode the same mute brings its own tooltip.
        QTest::newRow("push to talk, server muted")
            << QStringList{"ptt", "serverMuted"} << F::imposed << I::mic << "push_to_talk" << false << true << true
            << false;
    }
    void microphone()
    {
        QFETCH(QStringList, flags);
        QFETCH(ControlFill, fill);
        QFETCH(ControlIcon, icon);
        QFETCH(QString, tooltip);
        QFETCH(bool, enabled);
        QFETCH(bool, white);
        QFETCH(bool, dot);
        QFETCH(bool, live);
        const OwnVoice v = voiceOf(flags);
        const ControlLook look = micControl(v);
        QCOMPARE(look.fill, fill);
        QCOMPARE(look.icon, icon);
        QCOMPARE(look.tooltipKey, tooltip);
        QCOMPARE(look.enabled, enabled);
        QCOMPARE(look.whiteIcon, white);
        // The dot is computed apart from the button's look, from the same state, so a change to
        // one of the two functions can leave them disagreeing; each row checks both.
        QCOMPARE(pttDot(v), (PttDot{dot, live}));
    }

    void deafenCameraShare_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("deafen");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("share");
        // Each as fill/tooltip/enabled.
        QTest::newRow("plain") << QStringList{} << "normal mute_all_sound 1" << "normal voice_camera_turn_on 1"
                               << "normal voice_share_screen 1";
        QTest::newRow("deafened, camera on, sharing")
            << QStringList{"deafened", "camera", "sharing"} << "userOff unmute_all_sound 1"
            << "on voice_camera_turn_off 1" << "on screen_share_stop 1";
        // Deafening concerns the first button alone: camera and share look as they do in the plain
        // row.
        QTest::newRow("server deafened cannot undeafen")
            << QStringList{"deafened", "serverDeafened"} << "imposed voice_server_deafened_tooltip 0"
            << "normal voice_camera_turn_on 1" << "normal voice_share_screen 1";
        // Both videos are switched on as well, so the row shows that a missing right wins over a
        // running camera or share.
        QTest::newRow("no rights") << QStringList{"noCamera", "noStream", "sharing", "camera"}
                                   << "normal mute_all_sound 1" << "notPermitted no_camera_permission 0"
                                   << "notPermitted no_stream_permission 0";
    }
    void deafenCameraShare()
    {
        QFETCH(QStringList, flags);
        QFETCH(QString, deafen);
        QFETCH(QString, camera);
        QFETCH(QString, share);
        // Indexed by the number of the fill, so the names must follow the order of ControlFill and
        // cover all its values; a value past the fifth would read beyond the list.
        static const QStringList fills{"normal", "on", "userOff", "imposed", "notPermitted"};
        const auto text = [](const ControlLook &l) {
            // Joins what is compared into one string, so a failing row prints all of it: a running
            // share reads "on screen_share_stop 1".
            return QStringLiteral("%1 %2 %3").arg(fills[int(l.fill)], l.tooltipKey).arg(l.enabled ? 1 : 0);
        };
        const OwnVoice v = voiceOf(flags);
        QCOMPARE(text(deafenControl(v)), deafen);
        QCOMPARE(text(cameraControl(v)), camera);
        QCOMPARE(text(shareControl(v)), share);
        // No options button without the right, even while a share were live.
        QCOMPARE(shareOptionsShown(v), v.canStream && v.screenSharing);
    }

    void videoButtons_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("canFlip");
        QTest::addColumn<QList<int>>("buttons"); // VideoButton values
        using B = VideoButton;
        QTest::newRow("narrow, both rights") << true << QStringList{} << false << QList<int>{int(B::combined)};
        // This device can flip its camera, yet there is no flip button, because the user has no
        // right to the camera.
        QTest::newRow("narrow, stream only") << true << QStringList{"noCamera"} << true << QList<int>{int(B::share)};
        QTest::newRow("narrow, camera only") << true << QStringList{"noStream"} << false << QList<int>{int(B::camera)};
        // With neither right the camera button is still there, so the row of controls keeps a
        // video button.
        QTest::newRow("narrow, neither") << true << QStringList{"noStream", "noCamera"} << false
                                         << QList<int>{int(B::camera)};
        QTest::newRow("narrow, camera only, a phone")
            << true << QStringList{"noStream"} << true << QList<int>{int(B::camera), int(B::flip)};
        // Flip stands between camera and share. The lists are compared in order, so moving a
        // button fails the row.
        QTest::newRow("wide, a phone") << false << QStringList{} << true
                                       << QList<int>{int(B::camera), int(B::flip), int(B::share)};
        // A wide window keeps both buttons without the rights; they are the ones
        // deafenCameraShare() expects as not permitted.
        QTest::newRow("wide without rights") << false << QStringList{"noStream", "noCamera"} << false
                                             << QList<int>{int(B::camera), int(B::share)};
    }
    void videoButtons()
    {
        QFETCH(bool, narrow);
        QFETCH(QStringList, flags);
        QFETCH(bool, canFlip);
        QFETCH(QList<int>, buttons);
        QList<int> shown;
        // Qualified because inside this slot the plain name would find the slot itself.
        for (VideoButton b : voice_view::videoButtons(narrow, voiceOf(flags), canFlip))
            shown << int(b);
        QCOMPARE(shown, buttons);
    }

    void menus()
    {
        // The argument decides whether a source can be picked; quality and stop are there either
        // way.
        QCOMPARE(valuesOf(shareMenu(true)), (QStringList{"source", "quality", "stop"}));
        QCOMPARE(valuesOf(shareMenu(false)), (QStringList{"quality", "stop"}));
        // The flag for the source is true here, but nothing is shared, so neither "source" nor
        // "quality" appears. The two calls below have a share running and gain the entries that go
        // with it.
        QCOMPARE(valuesOf(videoMenu(voiceOf({}), true)), (QStringList{"camera", "screen"}));
        QCOMPARE(valuesOf(videoMenu(voiceOf({"camera", "sharing"}), false)),
                 (QStringList{"camera*", "screen*", "quality", "switch"}));
        QCOMPARE(valuesOf(videoMenu(voiceOf({"sharing"}), true)), (QStringList{"camera", "screen*", "source", "quality"}));
        // One icon for each video that runs, camera first. With none running there is a single
        // crossed icon instead of an empty list.
        QCOMPARE(combinedVideo(voiceOf({"camera", "sharing"})).icons, (QList{ControlIcon::camera, ControlIcon::share}));
        QCOMPARE(combinedVideo(voiceOf({})).icons, QList{ControlIcon::cameraOff});
        QCOMPARE(combinedVideo(voiceOf({})).fill, ControlFill::normal);
        // Sharing alone is enough to fill the button; the camera need not be on.
        QCOMPARE(combinedVideo(voiceOf({"sharing"})).fill, ControlFill::on);
    }

    // No inputs open nothing; the default camera first, a device without a label named by its id,
    // one without an id left out.
    void cameraPicker()
    {
        QVERIFY(voice_view::cameraPicker({}).isEmpty());
        // Three devices go in and three entries come out, though not the same three: the default
        // is added in front with an empty id, "cam2" takes its id as its name, and "Ghost" is
        // dropped. An empty id in the result therefore means the default and cannot come from a
        // device.
        const QList<PickerEntry> entries = voice_view::cameraPicker(
            {{QStringLiteral("cam1"), QStringLiteral("Front")}, {QStringLiteral("cam2"), QString()}, {QString(), QStringLiteral("Ghost")}});
        QCOMPARE(entries, (QList<PickerEntry>{{QString(), QStringLiteral("voice_default_device"), true},
                                              {QStringLiteral("cam1"), QStringLiteral("Front"), false},
                                              {QStringLiteral("cam2"), QStringLiteral("cam2"), false}}));
        // A long press opens the picker just while the camera is on; with the camera off it must
        // not.
        QVERIFY(!cameraPickerOnLongPress(voiceOf({})));
        QVERIFY(cameraPickerOnLongPress(voiceOf({"camera"})));
    }
};

VEBRIN_TEST(TestRoomControls)
#include "room_controls_test.moc"
