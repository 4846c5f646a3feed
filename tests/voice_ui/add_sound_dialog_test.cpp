// The add-sound dialog, offscreen against a scripted server: a clip opens on its last seconds and
// uploads exactly the window; files are taken or refused by type and size, measured, and a WAV
// file goes up as its window; the handles drag, Ctrl+wheel zooms and Shift+wheel pans a long
// clip; Enter in the name saves; the server's refusals show; the preview plays the window and
// stops; pictures of the empty, clip and zoomed dialog.
#include <QtTest>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryFile>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

#include "await.h"
#include "core/api/api_clients.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/soundboard/soundboard_player.h"
#include "core/soundboard/soundboard_service.h"
#include "core/soundboard/wav.h"
#include "features/soundboard/add_sound_dialog.h"
#include "features/soundboard/crop_window.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "screens.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using soundboard::SoundboardService;
using soundboard_view::AddSoundDialog;
using testsupport::await;

namespace {

// Builds a token in the form of a JWT: header, claims and signature, each base64url without
// padding, joined by dots. The third part is only the encoded text "sig", not a computed
// signature, and exp lies far enough ahead that the token does not run out during a test.
QString dialogToken()
{
    const auto part = [](const QByteArray &bytes) {
        return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return QString::fromLatin1(part(json::dump(Json{{"alg", "HS256"}, {"typ", "JWT"}})) + '.' +
                               part(json::dump(Json{{"sub", "me"}, {"exp", 4102444800}})) + '.' + part("sig"));
}

QVector<float> tone(qint64 ms);

// Plays until stopped; tells a length chosen by the test.
class ScriptedAudio final : public soundboard_view::AddSoundAudio
{
public:
    struct Play
    {
        QByteArray bytes;
        QString mime;
        qint64 start = 0;
        qint64 end = 0;
    };
    QList<Play> plays;
    // What duration() answers; left empty it stands for a file whose length cannot be told.
    std::optional<qint64> length;
    std::unique_ptr<async::CompletionSignal> running;

    QCoro::Task<> play(QByteArray bytes, QString mime, qint64 startMs, qint64 endMs) override
    {
        // An earlier play has to be ended first: its coroutine waits on the signal that the
        // assignment below destroys.
        stop();
        plays << Play{bytes, mime, startMs, endMs};
        running = std::make_unique<async::CompletionSignal>();
        // Stays suspended until stop() completes the signal, so playback does not end by itself
        // and a test decides when it is over.
        co_await running->wait();
    }
    void stop() override
    {
        if (running)
            running->complete();
    }
    QCoro::Task<std::optional<qint64>> duration(QByteArray, QString) override { co_return length; }
    // With `decodedMs` the file decodes: a rising envelope and a 440 Hz window.
    std::optional<qint64> decodedMs;
    QList<std::pair<qint64, qint64>> decodes;
    QCoro::Task<std::optional<soundboard_view::DecodedFile>> decode(QByteArray, QString, qint64 startMs,
                                                                    qint64 endMs) override
    {
        // Noted before the check, so a decode that yields nothing is recorded too.
        decodes.push_back({startMs, endMs});
        if (!decodedMs)
            co_return std::nullopt;
        soundboard_view::DecodedFile out;
        out.lengthMs = *decodedMs;
        // One peak for each 10 ms of the file: 8000 ms gives 800 peaks climbing from 0 to 799/800.
        // They span the whole file, while the samples below cover only the window asked for.
        for (qint64 i = 0; i < *decodedMs / 10; ++i)
            out.peaks.push_back(float(i) / float(*decodedMs / 10));
        out.samples = tone(endMs - startMs);
        co_return out;
    }
};

// A 440 Hz sine at 48 samples per ms, so 1000 ms gives 48000 floats. A slow second sine scales it
// between 0 and 1, so the loudness varies and the peaks stay within 0.8, short of clipping in 16
// bits.
QVector<float> tone(qint64 ms)
{
    QVector<float> s(qsizetype(ms * 48));
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] =
            float(0.8 * std::sin(2 * M_PI * 440.0 * double(i) / 48000.0) * (0.5 + 0.5 * std::sin(double(i) / 9000.0)));
    return s;
}

QByteArray wavOf(qint64 ms)
{
    const QVector<float> s = tone(ms);
    return soundboard::encodeWavMono16(s.constData(), std::size_t(s.size()));
}

DroppedFile file(const QString &name, QByteArray bytes, std::optional<QString> mime = std::nullopt)
{
    return DroppedFile{std::move(bytes), name, std::move(mime)};
}

// Presses at from, moves once by dx to the side and releases there. sendEvent delivers at once, so
// the widget has handled the whole drag when this returns.
void dialogDrag(QWidget *w, QPointF from, qreal dx)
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

// angle counts in eighths of a degree, so 120 is one notch of a common wheel. The pixel delta is
// left null, which leaves the widget only the angle to go by.
void dialogWheel(QWidget *w, QPointF at, QPoint angle, Qt::KeyboardModifiers mods)
{
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

} // namespace

// The dialogs are wired to a real SoundboardService that talks to a local scripted peer, while
// audio and both pickers are fakes. QtTest runs init() and cleanup() around each data row, so each
// row starts with a fresh peer, service and audio.
class TestAddSoundDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::unique_ptr<soundboard::SoundboardPlayer> player;
    std::unique_ptr<SoundboardService> service;
    std::shared_ptr<ScriptedAudio> audio;
    std::optional<QString> picked;

    // The callbacks capture this and read picked and pickedEmoji when they run, so a test can
    // change the answer after the dialog is built. The ids s1 and c1 match those the tests give
    // the service.
    AddSoundDialog::Context context()
    {
        return {service.get(),
                QStringLiteral("s1"),
                QStringLiteral("c1"),
                QStringLiteral("Tea room"),
                audio,
                [this](QWidget *) { return picked; },
                [this](QWidget *) -> QCoro::Task<std::optional<QString>> {
                    ++emojiAsked;
                    co_return pickedEmoji;
                }};
    }
    std::optional<QString> pickedEmoji;
    int emojiAsked = 0;
    // The upload requests the server received.
    QList<testpeer::Request> uploads() const
    {
        QList<testpeer::Request> out;
        for (const testpeer::Request &r : peer->requests())
            if (r.method == "POST" && r.path == u"/soundboard")
                out << r;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        peer = std::make_unique<testpeer::TestPeer>();
        QVERIFY(peer->listen());
        await(testsupport::app().tokens().setTokens(dialogToken(), QStringLiteral("refresh")));
        player = std::make_unique<soundboard::SoundboardPlayer>(testsupport::app().timers(), nullptr,
                                                                soundboard::SoundboardPlayer::FallbackFactory{});
        SoundboardService::Wiring wiring;
        wiring.apiClientFor = [this](const QString &url) { return fx->session().api().clientFor(url); };
        service = std::make_unique<SoundboardService>(testsupport::app().timers(), std::move(wiring), *player);
        // Points server s1, the id used by context(), at the local peer, so the dialog's uploads
        // land there.
        service->rememberApiUrl(QStringLiteral("s1"), peer->baseUrl());
        peer->route("POST", QStringLiteral("/soundboard"), testpeer::Reply::json(201, R"({"id":"new"})"));
        peer->route("GET", QStringLiteral("/soundboard"),
                    testpeer::Reply::json(200, R"({"sounds":[],"can_use":true,"can_add":true})"));
        audio = std::make_shared<ScriptedAudio>();
        picked.reset();
    }
    // Takes down in the reverse order of init(): the service was given the player and a callback
    // that reaches into fx, so it has to go before both.
    void cleanup()
    {
        service.reset();
        player.reset();
        peer.reset();
        fx.reset();
    }

    void clipOpensOnItsLastSeconds_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<bool>("zoomable");
        // With a clip longer than 3 s the window is its end: 30000 - 3000 = 27000. A shorter one
        // is taken whole, so its start is 0 instead of going negative.
        QTest::newRow("30 s: the last 3, no zoom") << qint64(30000) << qint64(27000) << false;
        QTest::newRow("2 s: all of it") << qint64(2000) << qint64(0) << false;
        QTest::newRow("40 s: zoomable") << qint64(40000) << qint64(37000) << true;
    }
    void clipOpensOnItsLastSeconds()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, start);
        QFETCH(bool, zoomable);
        AddSoundDialog dialog(context(), tone(ms));
        dialog.show();
        QCOMPARE(dialog.totalMs(), ms);
        QCOMPARE(dialog.startMs(), start);
        QCOMPARE(dialog.endMs(), ms);
        // isVisible() is false for a child of a hidden dialog, so this needs the show() above.
        QCOMPARE(dialog.zoomInButton()->isVisible(), zoomable);
        // A name of spaces keeps the save off; a name turns it on.
        QVERIFY(!dialog.saveButton()->isEnabled());
        QTest::keyClicks(dialog.nameField(), QStringLiteral("   "));
        QVERIFY(!dialog.saveButton()->isEnabled());
        QTest::keyClicks(dialog.nameField(), QStringLiteral("Laugh"));
        QVERIFY(dialog.saveButton()->isEnabled());
        QCOMPARE(dialog.saveButton()->text(), i18n::trArgs(QStringLiteral("soundboard_save_to"),
                                                           {{QStringLiteral("server"), QStringLiteral("Tea room")}}));
    }

    // Enter in the name field uploads a WAV of exactly the window, named "clip.wav".
    void enterUploadsTheClipWindow()
    {
        AddSoundDialog dialog(context(), tone(30000));
        QSignalSpy uploaded(&dialog, &AddSoundDialog::uploaded);
        dialog.show();
        // The emoji button opens the picker; a picked emoji replaces the one before, a closed
        // picker keeps it.
        QVERIFY(dialog.emojiButton()->isEnabled() && dialog.emoji().isEmpty());
        QVERIFY(!dialog.emojiButton()->glyph().isNull()); // the add-reaction icon until one is chosen
        pickedEmoji = QStringLiteral("🙂");
        QTest::mouseClick(dialog.emojiButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog.emoji(), QStringLiteral("🙂"));
        pickedEmoji = QStringLiteral("🐸");
        QTest::mouseClick(dialog.emojiButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog.emoji(), QStringLiteral("🐸"));
        QCOMPARE(dialog.emojiButton()->text(), QStringLiteral("🐸"));
        QVERIFY(dialog.emojiButton()->glyph().isNull());
        {
            // Without a picker the button is off.
            AddSoundDialog::Context bare = context();
            bare.pickEmoji = nullptr;
            AddSoundDialog without(std::move(bare), tone(30000));
            QVERIFY(!without.emojiButton()->isEnabled());
        }
        pickedEmoji.reset();
        QTest::mouseClick(dialog.emojiButton(), Qt::LeftButton);
        // The emoji does not change this time, so the count is what shows that the third click
        // reached the picker.
        QTRY_COMPARE(emojiAsked, 3);
        QCOMPARE(dialog.emoji(), QStringLiteral("🐸"));
        QTest::keyClicks(dialog.nameField(), QStringLiteral("  Laugh "));
        QTest::keyClick(dialog.nameField(), Qt::Key_Return);
        QTRY_COMPARE(uploaded.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const QList<testpeer::Request> sent = uploads();
        QCOMPARE(sent.size(), 1);
        const QByteArray &body = sent[0].body;
        QVERIFY(body.contains("filename=\"clip.wav\""));
        QVERIFY(body.contains("Laugh"));
        QVERIFY(!body.contains("  Laugh "));
        QVERIFY(body.contains("🐸"));
        QVERIFY(!body.contains("🙂"));
        // 3 s at 48 kHz, 16-bit: 288044 bytes of WAV in the body.
        const qsizetype riff = body.indexOf("RIFF");
        QVERIFY(riff >= 0);
        // Offset 40 of the 44-byte header is the size of the sample data, little-endian. 3 s x
        // 48000 samples x 2 bytes is 288000, stored as 00 65 04 00. The top byte is widened before
        // its shift so that it cannot reach the sign bit of an int.
        const auto *p = reinterpret_cast<const unsigned char *>(body.constData() + riff + 40);
        QCOMPARE(qint64(p[0] | p[1] << 8 | p[2] << 16 | qint64(p[3]) << 24), qint64(288000));
    }

    void refusalsShow_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("key");
        // The status alone does not decide: the two 403 rows differ only in the error text, which
        // picks the message. A 500 ends in the general one.
        QTest::newRow("409") << 409 << "taken"
                             << "soundboard_error_name_taken";
        QTest::newRow("403 timed out in capitals") << 403 << "TIMED_OUT"
                                                   << "soundboard_timed_out";
        QTest::newRow("403 limit") << 403 << "limit reached"
                                   << "soundboard_error_limit";
        QTest::newRow("500") << 500 << "boom"
                             << "soundboard_error_failed";
    }
    void refusalsShow()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(QString, key);
        peer->route("POST", QStringLiteral("/soundboard"),
                    testpeer::Reply::json(status, json::dump(Json{{"error", error.toStdString()}})));
        AddSoundDialog dialog(context(), tone(5000));
        dialog.show();
        QTest::keyClicks(dialog.nameField(), QStringLiteral("Laugh"));
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(dialog.errorLabel()->text(), i18n::tr(key));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.saveButton()->isEnabled()); // another try may follow
    }

    void filesTakenOrRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("error"); // "" when taken
        // The size is refused here for an Ogg file, while aLargeWavGoesUpAsItsWindow() takes a WAV
        // of 3840044 bytes, which is cut to its window before it is sent.
        QTest::newRow("a 3 MB Ogg") << "a.ogg" << qint64(3000000) << ""
                                    << "soundboard_error_too_big";
        QTest::newRow("FLAC without a type") << "a.flac" << qint64(1000) << ""
                                             << "soundboard_error_format";
        QTest::newRow("a pasted picture") << "clipboard_image.png" << qint64(1000) << "image/png"
                                          << "soundboard_error_format";
        // A type sent with the file outweighs the ending of its name: a.flac is refused above
        // without a type and taken here as audio/ogg.
        QTest::newRow("FLAC that came as Ogg") << "a.flac" << qint64(1000) << "audio/ogg"
                                               << "";
        QTest::newRow("an MP3 in capitals") << "A.MP3" << qint64(1000) << ""
                                            << "";
    }
    void filesTakenOrRefused()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, mime);
        QFETCH(QString, error);
        audio->length = 4000;
        AddSoundDialog dialog(context(), tone(2000));
        dialog.show();
        // The bytes are filler, so the verdict can only come from name, size and type. An empty
        // mime in the row becomes no type at all rather than an empty one.
        dialog.dropZone()->deliver(
            {file(name, QByteArray(size, 'x'), mime.isEmpty() ? std::nullopt : std::optional(mime))});
        if (!error.isEmpty()) {
            QCOMPARE(dialog.errorLabel()->text(), i18n::tr(error));
            QCOMPARE(dialog.totalMs(), qint64(2000)); // the clip stays
            return;
        }
        // A file that is taken is measured asynchronously, so the length may be read only once
        // loading is over. At 4000 ms it fits in one window, which is why the window runs from 0
        // to the end.
        QTRY_VERIFY(!dialog.loading());
        QCOMPARE(dialog.totalMs(), qint64(4000));
        QCOMPARE(dialog.startMs(), qint64(0));
        QCOMPARE(dialog.endMs(), qint64(4000));
        QVERIFY(dialog.errorLabel()->isHidden());
    }

    // A file whose length cannot be told counts as 5 s; a large WAV goes up as its window alone.
    void aLargeWavGoesUpAsItsWindow()
    {
        // decodedMs is unset as well, so neither decoding nor measuring yields a length and the
        // dialog has to fall back to 5000 ms.
        audio->length.reset();
        QTemporaryFile onDisk(QDir::temp().filePath(QStringLiteral("XXXXXX.wav")));
        QVERIFY(onDisk.open());
        onDisk.write(wavOf(40000)); // 3.84 MB
        // Closing writes out what is buffered, so the dialog reads the whole file; it stays on
        // disk until onDisk is destroyed.
        onDisk.close();
        picked = onDisk.fileName();
        AddSoundDialog dialog(context());
        dialog.show();
        QVERIFY(!dialog.pickButton()->isHidden());
        QTest::mouseClick(dialog.pickButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog.loading());
        QCOMPARE(dialog.totalMs(), qint64(5000));
        QCOMPARE(dialog.endMs(), qint64(5000));
        // The end handle dragged left: a shorter window.
        CropWindow *crop = dialog.cropWindow();
        const QRectF end = *crop->handleRect(soundboard::CropGrip::end);
        // The view spans 5000 ms, so a fifth of the width takes off about 1000 ms and leaves about
        // 4000. The bounds below are wide to leave room for how the widget maps pixels to time.
        dialogDrag(crop, end.center(), -crop->width() / 5.0);
        QVERIFY2(dialog.endMs() < 5000 && dialog.endMs() > 3000, qPrintable(QString::number(dialog.endMs())));
        QTest::keyClicks(dialog.nameField(), QStringLiteral("Tone"));
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(uploads().size(), 1);
        const QByteArray &body = uploads()[0].body;
        QVERIFY(body.contains("filename=\"sound.wav\""));
        // A full 5 s window is 5 x 48000 x 2 + 44 = 480044 bytes, and 4096 more leave room for the
        // form fields. The whole file of 3840044 bytes would be far over.
        QVERIFY2(body.size() < 480044 + 4096, qPrintable(QString::number(body.size())));
    }

    // A file the native side decodes (an Ogg one here) shows its waveform and goes up as its
    // window decoded into a 48 kHz WAV, the window held to the file before it is decoded.
    void aDecodedFileShowsItsWaveAndGoesUpAsWav()
    {
        audio->decodedMs = 8000;
        AddSoundDialog dialog(context(), std::nullopt, file(QStringLiteral("tone.ogg"), QByteArray(3000, 'o')));
        dialog.resize(640, 400);
        dialog.show();
        QTRY_VERIFY(!dialog.loading());
        QCOMPARE(dialog.totalMs(), qint64(8000));
        QCOMPARE(dialog.endMs(), qint64(5000));
        const std::optional<QList<qreal>> bars = dialog.cropWindow()->bars();
        QVERIFY(bars && bars->size() == soundboard::kPeakBars);
        // The scripted peaks rise over the whole file. Bars made from the window alone would end
        // near 5000/8000 = 0.63, so a last bar above 0.95 shows that they cover all 8 s.
        QVERIFY(bars->first() < 0.05 && bars->last() > 0.95);
        QTest::keyClicks(dialog.nameField(), QStringLiteral("Tone"));
        testsupport::saveLive(QStringLiteral("add-sound-file-wave"), &dialog);
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        QTRY_COMPARE(uploads().size(), 1);
        // Only the last decode is the one for the upload, since loading decoded the file before to
        // get its length and peaks.
        QCOMPARE(audio->decodes.last(), (std::pair<qint64, qint64>{0, 5000}));
        const QByteArray &body = uploads()[0].body;
        QVERIFY(body.contains("filename=\"sound.wav\""));
        QVERIFY(body.contains("RIFF"));
        QVERIFY2(body.size() > 480044 && body.size() < 480044 + 4096, qPrintable(QString::number(body.size())));
    }

    void aLongClipZoomsAndPans()
    {
        AddSoundDialog dialog(context(), tone(60000));
        dialog.resize(640, 400);
        dialog.show();
        CropWindow *crop = dialog.cropWindow();
        QVERIFY(!dialog.view().zoomed());
        QVERIFY(!dialog.zoomOutButton()->isEnabled());
        // One notch up with Ctrl, at nine tenths of the width, is enough to zoom in from the full
        // view.
        dialogWheel(crop, QPointF(crop->width() * 0.9, 40), QPoint(0, 120), Qt::ControlModifier);
        QVERIFY(dialog.view().zoomed());
        const soundboard::TimelineView zoomed = dialog.view();
        dialogWheel(crop, QPointF(crop->width() * 0.5, 40), QPoint(0, -240), Qt::ShiftModifier);
        QVERIFY(dialog.view().start != zoomed.start);
        QCOMPARE(dialog.view().end - dialog.view().start, zoomed.end - zoomed.start);
        QVERIFY(dialog.zoomOutButton()->isEnabled());
        QTest::mouseClick(dialog.zoomInButton(), Qt::LeftButton);
        QVERIFY(dialog.view().end - dialog.view().start < zoomed.end - zoomed.start);
        testsupport::saveScreens(
            QStringLiteral("soundboard-add-zoomed"),
            [this] {
                auto *d = new AddSoundDialog(context(), tone(60000));
                QTest::mouseClick(d->zoomInButton(), Qt::LeftButton);
                QTest::mouseClick(d->zoomInButton(), Qt::LeftButton);
                return d;
            },
            QSize(640, 400));
    }

    // The preview of a clip is the window and half a second of silence, stopped at the window's
    // end; the button stops it.
    void previewPlaysTheWindow()
    {
        AddSoundDialog dialog(context(), tone(30000));
        dialog.show();
        QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
        QTRY_COMPARE(audio->plays.size(), 1);
        QVERIFY(dialog.playing());
        QCOMPARE(dialog.playButton()->toolTip(), i18n::tr(QStringLiteral("soundboard_stop_window")));
        // The 44 header bytes are taken off and the rest halved into 16-bit samples: 3 s x 48000 =
        // 144000, plus 0.5 s = 24000.
        QCOMPARE((audio->plays[0].bytes.size() - 44) / 2, qsizetype(144000 + 24000));
        // The range counts from the start of the piece that is played, not of the clip: the window
        // 27000 to 30000 arrives as 0 to 3000, and the silence after it lies outside.
        QCOMPARE(audio->plays[0].start, qint64(0));
        QCOMPARE(audio->plays[0].end, qint64(3000));
        // The scripted play does not end by itself, so this click is what ends it; the state may
        // change a little later, hence the polling.
        QTest::mouseClick(dialog.playButton(), Qt::LeftButton);
        QTRY_VERIFY(!dialog.playing());
        QCOMPARE(dialog.playButton()->toolTip(), i18n::tr(QStringLiteral("soundboard_play_window")));
    }

    // Leaving the call closes a dialog that holds its clip; a file dialog stays.
    void aClipGoesWithItsCall_data()
    {
        QTest::addColumn<bool>("clip");
        QTest::newRow("a clip") << true;
        QTest::newRow("a file") << false;
    }
    void aClipGoesWithItsCall()
    {
        QFETCH(bool, clip);
        // Only its address matters, as the identity of a room. It has to live as long as the call
        // state that points to it, which is cleared before the test ends.
        int room = 0;
        service->setCallState(SoundboardCall{QStringLiteral("s1"), QStringLiteral("c1"), &room}, false);
        audio->length = 2000;
        AddSoundDialog dialog(context(), clip ? std::optional(tone(5000)) : std::nullopt,
                              clip ? std::nullopt : std::optional(file(QStringLiteral("a.ogg"), QByteArray(10, 'x'))));
        dialog.show();
        QVERIFY(dialog.isVisible());
        service->setCallState(std::nullopt, false);
        // No waiting here: a clip dialog has to be closed by the time setCallState() returns.
        QCOMPARE(dialog.isVisible(), !clip);
    }

    void pictures()
    {
        testsupport::saveScreens(
            QStringLiteral("soundboard-add-file"), [this] { return new AddSoundDialog(context()); }, QSize(640, 360));
        testsupport::saveScreens(
            QStringLiteral("soundboard-add-clip"),
            [this] {
                auto *d = new AddSoundDialog(context(), tone(30000));
                d->nameField()->setText(QStringLiteral("Big laugh"));
                pickedEmoji = QStringLiteral("😂");
                // The picker answers through a coroutine, so queued events are delivered before
                // the picture is taken; otherwise the emoji might be absent from it.
                d->emojiButton()->click();
                testsupport::deliverQueued();
                return d;
            },
            QSize(640, 360));
    }
};

VEBRIN_TEST(TestAddSoundDialog)
#include "add_sound_dialog_test.moc"
