// The soundboard end to end: the owner in the program's windows, the member on the chat driver's
// voice engine with the session's soundboard, each playing into a null sink of the private sound
// server, whose monitors the test records. A sound the owner adds from a dropped WAV and taps is
// heard on both monitors and never rides the owner's voice; a built-in the member plays is heard
// at the owner with the member's row marked, and the owner's deafen cuts it; the owner's clip
// holds the member's voice only while the member consents.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <cmath>
#include <numbers>

#include "core/context/session_context.h"
#include "core/soundboard/clip_controller.h"
#include "core/soundboard/crop_rules.h"
#include "core/soundboard/wav.h"
#include "core/utils/permissions/permissions.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"
#include "features/soundboard/add_sound_dialog.h"
#include "features/soundboard/crop_window.h"
#include "features/soundboard/soundboard_board.h"
#include "features/voice/voice_channel_content.h"
#include "features/voice/voice_list_body.h"
#include "features/voice/voice_member_list.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "soundboard_member.h"
#include "test_registry.h"
#include "voice_e2e_fixture.h"

using voicee2e::VoiceRoomFixture;

namespace soundboard_e2e {

constexpr int kRate = 48000;
constexpr int kBlock = kRate / 50;    // 20 ms
constexpr double kHeardDb = -30.0;    // a tone that plays
constexpr double kAbsentDb = -55.0;   // a tone that does not
constexpr double kClipHeldDb = -40.0; // a voice in a clip (its pieces placed by arrival leave gaps)
constexpr int kToneHz = 1000;
constexpr int kDingHz = 1568; // the built-in "ding"

// A `hz` sine at half of full scale, `ms` long, as a 16-bit WAV.
QByteArray toneWav(int hz, int ms)
{
    std::vector<float> s(std::size_t(ms) * kRate / 1000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = float(0.5 * std::sin(2 * std::numbers::pi * hz * double(i) / kRate));
    return soundboard::encodeWavMono16(s.data(), s.size());
}

// What a sink plays, from its monitor, as float samples, while it runs.
class SinkRecorder
{
public:
    explicit SinkRecorder(const QString &monitor)
    {
        QObject::connect(&m_rec, &QProcess::readyReadStandardOutput,
                         [this] { m_raw += m_rec.readAllStandardOutput(); });
        m_rec.start(QStringLiteral("parec"), {QStringLiteral("-d"), monitor, QStringLiteral("--format=float32le"),
                                              QStringLiteral("--channels=1"), QStringLiteral("--rate=48000"),
                                              QStringLiteral("--latency-msec=10"), QStringLiteral("--raw")});
    }
    ~SinkRecorder()
    {
        m_rec.terminate();
        m_rec.waitForFinished(3000);
    }
    qsizetype samples() const { return m_raw.size() / qsizetype(sizeof(float)); }
    bool waitSamples(qsizetype n) const
    {
        return svctest::spinUntil([&] { return samples() >= n; }, 10000);
    }
    // The level of `hz` in each 20 ms block from sample `from` on.
    std::vector<double> levels(int hz, qsizetype from) const
    {
        std::vector<double> out;
        const auto *f = reinterpret_cast<const float *>(m_raw.constData());
        for (qsizetype at = std::max<qsizetype>(0, from); at + kBlock <= samples(); at += kBlock)
            out.push_back(e2e::toneLevelDb(std::vector<float>(f + at, f + at + kBlock), hz));
        return out;
    }
    // Milliseconds from sample `from` to the first block where `hz` plays; none yet.
    std::optional<int> heardAfter(int hz, qsizetype from) const
    {
        const std::vector<double> l = levels(hz, from);
        for (std::size_t i = 0; i < l.size(); ++i)
            if (l[i] > kHeardDb)
                return int(i) * 20;
        return std::nullopt;
    }

private:
    QProcess m_rec;
    QByteArray m_raw;
};

// A widget of the program's windows by name, in any top-level window (the board's popover too).
template <typename T> T *anywhere(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (T *found = top->objectName() == name ? qobject_cast<T *>(top) : top->findChild<T *>(name))
            return found;
    return nullptr;
}

} // namespace soundboard_e2e

using namespace soundboard_e2e;

class TestSoundboardEndToEnd : public VoiceRoomFixture
{
    Q_OBJECT

    std::unique_ptr<SinkRecorder> m_ownerSink, m_memberSink;

    // Both in "Voice" and both sinks recorded; empty, or why not ("skip: ..." without a private
    // sound server).
    QString inVoiceRecorded()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
            return QStringLiteral("skip: parec is not installed");
        if (const QString failed = ownerSignedIn(); !failed.isEmpty())
            return failed;
        // The owner by a click on the channel's row, the member through the driver's engine on
        // the server by its id (its soundboard knows the call by it).
        if (!svctest::spinUntil([&] { return home()->rail()->shownOrder().contains(serverId); }) ||
            !testsupport::clickTile(home(), serverId) ||
            !svctest::spinUntil([&] { return testsupport::hasChannelRow(home(), voiceId); }) ||
            !testsupport::clickChannelRow(home(), voiceId))
            return QStringLiteral("the voice channel's row was not there to click");
        if (!svctest::spinUntil([&] { return engine()->isConnected() && !engine()->isJoining() && engine()->room(); },
                                svctest::kPatienceMs))
            return QStringLiteral("the owner did not get into the voice channel");
        // The member may play sounds: a role with the soundboard right.
        const svctest::Raw role =
            svctest::request("POST", apiUrl + QStringLiteral("/roles"),
                             Json{{"name", "players"}, {"permissions", permissions::kUseSoundboard}}, ada.access);
        if (role.status != 201 ||
            svctest::request("PUT",
                             apiUrl + QStringLiteral("/members/") + bobId + QStringLiteral("/roles/") +
                                 json::text(role.body["id"]).value_or(QString()),
                             std::nullopt, ada.access)
                    .status != 200)
            return QStringLiteral("the member's role was not given");
        if (!member->signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", textId}}))
            return QStringLiteral("the member did not sign in");
        const auto joined =
            ask(Json{{"cmd", "voice_connect"}, {"channel_id", voiceId}, {"server_id", serverId}, {"tone_hz", memberHz}},
                "voice_connected");
        if (!joined || !joined->value("ok", false))
            return whole(QStringLiteral("the member did not get in: ") + why());
        if (!ownerHearsMember() || !memberHearsOwner())
            return whole(QStringLiteral("the two do not hear each other: ") + why());
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            return QStringLiteral("skip: no private sound server");
        const std::optional<QString> sink = pactl({QStringLiteral("get-default-sink")});
        if (!sink)
            return QStringLiteral("the sound server names no default sink");
        m_ownerSink = std::make_unique<SinkRecorder>(*sink + QStringLiteral(".monitor"));
        m_memberSink = std::make_unique<SinkRecorder>(QStringLiteral("other_speakers.monitor"));
        if (!m_ownerSink->waitSamples(kRate / 5) || !m_memberSink->waitSamples(kRate / 5))
            return QStringLiteral("the sinks' monitors do not run");
        // Each sink plays the other's voice.
        if (!svctest::spinUntil(
                [&] {
                    return m_ownerSink->heardAfter(memberHz, m_ownerSink->samples() - 10 * kBlock) &&
                           m_memberSink->heardAfter(ownerHz, m_memberSink->samples() - 10 * kBlock);
                },
                svctest::kPatienceMs))
            return QStringLiteral("the sinks do not play the voices (owner's sink %1, member's %2)")
                .arg(bool(m_ownerSink->heardAfter(memberHz, m_ownerSink->samples() - 10 * kBlock)))
                .arg(bool(m_memberSink->heardAfter(ownerHz, m_memberSink->samples() - 10 * kBlock)));
        return QString();
    }
    std::optional<Json> memberTone(const QString &identity, int hz, int ms)
    {
        return ask(Json{{"cmd", "soundboard_tone"}, {"identity", identity}, {"hz", hz}, {"ms", ms}}, "soundboard_tone");
    }
    // The board over the room's soundboard button; none when it did not open.
    SoundboardBoard *openBoard()
    {
        if (SoundboardBoard *open = anywhere<SoundboardBoard>(QStringLiteral("soundboard-board"));
            open && open->isVisible())
            return open;
        QAbstractButton *button = control("voice-room-soundboard");
        if (!button || !svctest::spinUntil([&] { return button->isVisible(); }, svctest::kPatienceMs))
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        SoundboardBoard *board = nullptr;
        svctest::spinUntil(
            [&] {
                board = anywhere<SoundboardBoard>(QStringLiteral("soundboard-board"));
                return board && board->isVisible() && !board->loading();
            },
            svctest::kPatienceMs);
        return board;
    }
    static void drag(QWidget *w, QPointF from, qreal dx)
    {
        QMouseEvent press(QEvent::MouseButtonPress, from, w->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        const QPointF to = from + QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
    }
    // The owner's clip of the call now; empty when none was taken.
    QVector<float> ownerClip()
    {
        try {
            return testsupport::await(testsupport::app().session().clipController().snapshot());
        } catch (...) {
            return {};
        }
    }
    static double levelIn(const QVector<float> &clip, int hz, qsizetype from, qsizetype to)
    {
        from = std::clamp<qsizetype>(from, 0, clip.size());
        to = std::clamp<qsizetype>(to, from, clip.size());
        return e2e::toneLevelDb(std::vector<float>(clip.cbegin() + from, clip.cbegin() + to), hz);
    }

private Q_SLOTS:
    void cleanup()
    {
        m_ownerSink.reset();
        m_memberSink.reset();
        endRoom();
    }

    // The owner drops a 2 s WAV of 1 kHz on the board, crops it to 1 s, saves it and taps its
    // tile: both sinks play 1 kHz within 500 ms of the tap; the owner's voice at the member holds
    // none of it.
    void anAddedSoundPlaysToBothOutsideTheVoice()
    {
        const QString failed = inVoiceRecorded();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        SoundboardBoard *board = openBoard();
        QVERIFY(board);
        auto *drop = anywhere<UploadDropZone>(QStringLiteral("soundboard-drop"));
        QVERIFY(drop);
        drop->deliver({DroppedFile{toneWav(kToneHz, 2000), QStringLiteral("beep.wav"), QStringLiteral("audio/wav")}});
        soundboard_view::AddSoundDialog *dialog = nullptr;
        QVERIFY(svctest::spinUntil(
            [&] {
                dialog = anywhere<soundboard_view::AddSoundDialog>(QStringLiteral("add_sound_dialog"));
                return dialog && dialog->isVisible() && !dialog->loading() && dialog->totalMs() > 0;
            },
            svctest::kPatienceMs));
        QCOMPARE(dialog->totalMs(), qint64(2000));
        QCOMPARE(dialog->endMs(), qint64(2000));
        // The end handle dragged to the middle of the sound.
        CropWindow *crop = dialog->cropWindow();
        const QRectF end = *crop->handleRect(soundboard::CropGrip::end);
        drag(crop, end.center(), -crop->windowBox().width() / 2.0);
        QVERIFY2(std::abs(dialog->endMs() - 1000) <= 50, qPrintable(QString::number(dialog->endMs())));
        QCOMPARE(dialog->startMs(), qint64(0));
        QTest::keyClicks(dialog->nameField(), QStringLiteral("Beep"));
        QVERIFY(dialog->saveButton()->isEnabled());
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);

        // The board shows the new sound once the server told of it.
        SoundTile *tile = nullptr;
        QVERIFY2(svctest::spinUntil(
                     [&] {
                         board = openBoard();
                         for (SoundTile *t : board ? board->tiles() : QList<SoundTile *>{})
                             if (t->sound().name == QLatin1String("Beep") && t->isVisible())
                                 tile = t;
                         return tile != nullptr;
                     },
                     svctest::kPatienceMs),
                 "the saved sound's tile did not show");
        // What went up is the window alone.
        const qint64 length = tile->sound().endMs - tile->sound().startMs;
        QVERIFY2(std::abs(length - 1000) <= 50, qPrintable(QString::number(length)));

        const qsizetype ownerAt = m_ownerSink->samples(), memberAt = m_memberSink->samples();
        QTest::mouseClick(tile, Qt::LeftButton);
        std::optional<int> ownerMs, memberMs;
        QVERIFY2(svctest::spinUntil(
                     [&] {
                         ownerMs = m_ownerSink->heardAfter(kToneHz, ownerAt);
                         memberMs = m_memberSink->heardAfter(kToneHz, memberAt);
                         return ownerMs && memberMs;
                     },
                     10000),
                 qPrintable(whole(QStringLiteral("the sound was not heard (owner %1, member %2): ")
                                      .arg(ownerMs.value_or(-1))
                                      .arg(memberMs.value_or(-1)) +
                                  why())));
        // How soon is a figure of bench_soundboard_tap ("tap_to_heard_ms"); here it is only printed, as
        // a whole suite running beside it on every core says nothing about the program's own speed.
        qInfo("heard %d ms after the tap at the member, %d ms at the owner", *memberMs, *ownerMs);

        // Once it ended at the member, the last 2.5 s of the owner's voice there: the 440 Hz
        // microphone, no 1 kHz.
        const qsizetype heardAt = memberAt + qsizetype(*memberMs) * 48;
        QVERIFY(svctest::spinUntil(
            [&] {
                const std::vector<double> l = m_memberSink->levels(kToneHz, heardAt);
                return l.size() > 60 && l.back() < kAbsentDb;
            },
            10000));
        const std::optional<Json> voiceTone = memberTone(adaId, kToneHz, 2500);
        const std::optional<Json> voiceOwn = memberTone(adaId, ownerHz, 2500);
        QVERIFY(voiceTone && voiceOwn);
        qInfo("the owner's voice at the member: %.1f dB of 1 kHz, %.1f dB of 440 Hz", voiceTone->value("db", 0.0),
              voiceOwn->value("db", -200.0));
        QVERIFY2(voiceOwn->value("db", -200.0) > kHeardDb, qPrintable(QString::fromStdString(voiceOwn->dump())));
        QVERIFY2(voiceTone->value("db", 0.0) < kAbsentDb, qPrintable(QString::fromStdString(voiceTone->dump())));
    }

    // The member plays the built-in "ding": the owner's sink plays its pitch and the member's
    // row is marked; the owner's deafen cuts it within 300 ms.
    void aBuiltInIsHeardMarkedAndCutByDeafen()
    {
        const QString failed = inVoiceRecorded();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        auto *area = anywhere<VoiceChannelContent>(QStringLiteral("voice-member-area"));
        QVERIFY(area);
        area->setMode(voice_view::VoiceViewMode::list);
        auto *list = qobject_cast<VoiceListBody *>(area->body());
        QVERIFY(list && list->members());
        VoiceMemberList *rows = list->members();
        const qsizetype ownerAt = m_ownerSink->samples();
        const auto played = ask(Json{{"cmd", "soundboard_play"},
                                     {"server_id", serverId},
                                     {"channel_id", voiceId},
                                     {"sound_id", "vebrin:ding"}},
                                "soundboard_play");
        QVERIFY2(played && played->value("ok", false), played ? played->dump().c_str() : "no answer");
        QVERIFY2(svctest::spinUntil([&] { return m_ownerSink->heardAfter(kDingHz, ownerAt).has_value(); }, 10000),
                 qPrintable(whole(why())));
        QVERIFY(svctest::spinUntil([&] { return rows->members().soundboardPlaying.contains(bobId); }, 5000));
        // Still playing (the sound is 3.4 s long): the owner deafens.
        const std::vector<double> before = m_ownerSink->levels(kDingHz, m_ownerSink->samples() - 5 * kBlock);
        QVERIFY(!before.empty() && before.back() > kHeardDb);
        const qsizetype deafenAt = m_ownerSink->samples();
        QTest::mouseClick(control("voice-room-deafen"), Qt::LeftButton);
        QVERIFY(m_ownerSink->waitSamples(deafenAt + kRate));
        const std::vector<double> after = m_ownerSink->levels(kDingHz, deafenAt);
        int lastHeard = -1;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (after[i] > kHeardDb)
                lastHeard = int(i);
        const int cutMs = (lastHeard + 1) * 20;
        qInfo("heard for %d ms after the deafen", cutMs);
        QVERIFY2(cutMs <= 300 * testsupport::timeScale(), qPrintable(QString::number(cutMs)));
    }

    // With the member's consent the owner's clip holds the member's 660 Hz voice; once it is
    // withdrawn a new clip holds none of it.
    void aClipHoldsTheMemberOnlyWithConsent()
    {
        const QString failed = inVoiceRecorded();
        if (failed.startsWith(QLatin1String("skip: ")))
            QSKIP(qPrintable(failed));
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        soundboard::ClipController &clip = testsupport::app().session().clipController();
        QVERIFY(svctest::spinUntil([&] { return clip.running(); }, svctest::kPatienceMs));
        QVERIFY(clip.call().allowed.isEmpty());

        QVERIFY(ask(Json{{"cmd", "soundboard_consent"}, {"allow", true}}, "soundboard_consent"));
        QVERIFY2(svctest::spinUntil([&] { return !clip.call().allowed.isEmpty(); }, svctest::kPatienceMs),
                 "the member's consent did not reach the owner");
        // A clip holds the member's voice once a second of it was kept (the newest half second
        // left out: voices are placed in the ring by arrival, the latest may not be there yet).
        double held = -200;
        QVERIFY2(svctest::spinUntil(
                     [&] {
                         const QVector<float> pcm = ownerClip();
                         held = levelIn(pcm, memberHz, pcm.size() - 3 * kRate / 2, pcm.size() - kRate / 2);
                         return held > kClipHeldDb;
                     },
                     svctest::kPatienceMs),
                 qPrintable(QStringLiteral("660 Hz at %1 dB").arg(held)));

        QVERIFY(ask(Json{{"cmd", "soundboard_consent"}, {"allow", false}}, "soundboard_consent"));
        QVERIFY2(svctest::spinUntil([&] { return clip.call().allowed.isEmpty(); }, svctest::kPatienceMs),
                 "the withdrawal did not reach the owner");
        // A clip of a second or more after the withdrawal: nothing of the member in all of it.
        QVector<float> later;
        QVERIFY(svctest::spinUntil(
            [&] {
                later = ownerClip();
                return later.size() >= kRate;
            },
            svctest::kPatienceMs));
        const double left = levelIn(later, memberHz, 0, later.size());
        qInfo("660 Hz in the clip: %.1f dB with consent, %.1f dB after it", held, left);
        QVERIFY2(left < kAbsentDb, qPrintable(QString::number(left)));
    }
};

VEBRIN_TEST(TestSoundboardEndToEnd)
#include "soundboard_e2e_test.moc"
