// Push-to-talk end to end: the owner in push-to-talk mode with F8 as its key, on an X server of
// the test's own (Xvfb) where another window holds the focus; F8 pressed and released through
// XTest reaches the program's global key hook, and the member hears the owner's 440 Hz only while
// the key is held.
#include <QProcess>
#include <QtTest>

#include "core/context/app_context.h"
#include "core/media/plugin/media_plugin.h"
#include "core/base/preferences.h"
#include "core/services/settings_service.h"
#include "core/sound/sound_notification_service.h"
#include "kit/hotkeys/hotkey_bindings.h"
#include "kit/hotkeys/ptt_hotkeys.h"
#include "kit/hotkeys/x11_ptt_hook.h"
#include "test_registry.h"
#include "voice_e2e_fixture.h"
#include "x_input.h"

using namespace svctest;
using voicee2e::kOwnerHz;

namespace {

constexpr int kF8Keycode = 74;         // X key code of F8
constexpr quint32 kF8Usage = 0x00070041; // its HID usage

} // namespace

class TestVoicePttEndToEnd : public voicee2e::VoiceRoomFixture
{
    Q_OBJECT

    QProcess m_xvfb;

    // The member's reports of the owner after `from`.
    QList<Json> reportsSince(qsizetype from) const
    {
        QList<Json> out;
        for (qsizetype i = from; i < member->events.size(); ++i) {
            const Json &e = member->events[i];
            if (e.value("event", std::string()) == "voice_heard" && e.value("identity", std::string()) == adaId.toStdString())
                out << e;
        }
        return out;
    }
    static bool toneIn(const Json &report)
    {
        return std::abs(report.value("hz", 0.0) - kOwnerHz) <= 2 && report.value("silent", 1.0) < 0.5;
    }
    static bool silent(const Json &report)
    {
        return report.value("silent", 0.0) >= 0.98 || report.value("rms", 1.0) < voicee2e::kSilentRms;
    }
    // The member's first whole-second report of the owner begun a second after now, past what was
    // on its way: each report covers the second before it, so that is the third one from now.
    std::optional<Json> nextWholeReport()
    {
        const qsizetype from = member->events.size();
        std::optional<Json> found;
        spinUntil(
            [&] {
                const QList<Json> r = reportsSince(from);
                if (r.size() >= 3)
                    found = r[2];
                return found.has_value();
            },
            3 * kPatienceMs);
        return found;
    }
    static void key(bool down) { voicee2e::xinput::key(kF8Keycode, down); }

private Q_SLOTS:
    void initTestCase()
    {
        // An X server of our own: the display number is the one it writes.
        m_xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                            QStringLiteral("640x480x24")});
        if (!m_xvfb.waitForStarted(5000))
            QSKIP("no Xvfb");
        QByteArray number;
        spinUntil([&] {
            number += m_xvfb.readAllStandardOutput();
            return number.contains('\n');
        },
                  10000);
        if (!number.contains('\n'))
            QSKIP("Xvfb named no display");
        const QByteArray display = ':' + number.trimmed();
        qputenv("DISPLAY", display);
        if (!voicee2e::xinput::open(display))
            QSKIP("the X server has no XTest");
    }
    void cleanupTestCase()
    {
        voicee2e::xinput::close();
        if (m_xvfb.state() != QProcess::NotRunning) {
            m_xvfb.terminate();
            m_xvfb.waitForFinished(5000);
        }
    }
    void cleanup()
    {
        endRoom();
        voicee2e::xinput::dropOwnWindow();
    }

    void theHeldKeyOpensTheMicrophoneBehindAnotherWindow()
    {
        const QString failed = bothInVoiceHeld();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY(engine()->isPushToTalk());

        // Another window takes the focus.
        QVERIFY(voicee2e::xinput::focusOwnWindow());

        // Not held: the owner is not heard.
        const auto idle = nextWholeReport();
        QVERIFY(idle);
        QVERIFY2(silent(*idle), qPrintable(QString::fromStdString(idle->dump())));

        key(true);
        const qsizetype held = member->events.size();
        QVERIFY2(spinUntil(
                     [&] {
                         const QList<Json> r = reportsSince(held);
                         return std::any_of(r.cbegin(), r.cend(), toneIn);
                     },
                     kPatienceMs),
                 qPrintable(why()));
        const auto during = nextWholeReport();
        QVERIFY(during);
        QVERIFY2(toneIn(*during), qPrintable(QString::fromStdString(during->dump())));

        key(false);
        const auto after = nextWholeReport();
        QVERIFY(after);
        QVERIFY2(silent(*after), qPrintable(QString::fromStdString(after->dump())));
    }

private:
    // Both in "Voice"; the owner is not heard while its key is up, so only the member's tone is
    // checked here.
    QString bothInVoiceHeld()
    {
        if (const QString failed = ownerSignedIn(); !failed.isEmpty())
            return failed;
        // Bound once signed in (sign-in takes the account's device settings): the join registers
        // the key it finds then.
        AppContext &app = testsupport::app();
        // The program's hook, on this display.
        hotkeys::globalHotkeys(app).setNativeMaker([&app]() -> std::shared_ptr<hotkeys::PttHookNative> {
            std::shared_ptr<hotkeys::X11PttHook> hook = hotkeys::X11PttHook::open();
            if (!hook)
                return nullptr;
            hook->setGate({[&app] { return app.media().micGate(); },
                           [&app](bool down) { app.sounds().play(down ? SoundType::pttOn : SoundType::pttOff); }});
            return hook;
        });
        if (!hotkeys::storeHotkey(app.preferences(), hotkeys::HotkeyAction::ptt, Qt::Key_F8, kF8Usage) ||
            !testsupport::await(app.settings().setVoicePushToTalk(true)))
            return QStringLiteral("push-to-talk was not saved");
        if (!spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }) ||
            !testsupport::clickTile(home(), serverId) || !spinUntil([&] { return testsupport::hasChannelRow(home(), voiceId); }) ||
            !testsupport::clickChannelRow(home(), voiceId))
            return QStringLiteral("the voice channel's row was not there to click");
        if (!spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); }, kPatienceMs))
            return QStringLiteral("the owner did not get into the voice channel");
        if (!member->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", textId}}))
            return QStringLiteral("the member did not sign in");
        const auto joined = ask(Json{{"cmd", "voice_connect"}, {"channel_id", voiceId}, {"tone_hz", memberHz}},
                                "voice_connected");
        if (!joined || !joined->value("ok", false))
            return whole(QStringLiteral("the member did not get in: ") + why());
        if (!ownerHearsMember())
            return whole(QStringLiteral("the owner does not hear the member: ") + why());
        return QString();
    }
};

VEBRIN_TEST(TestVoicePttEndToEnd)
#include "voice_ptt_e2e_test.moc"
