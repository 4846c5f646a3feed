// The audio card plays, pauses, seeks and restarts at the end through the media player (the fake
// one here); the file card names the file safely, tells its kind and size, and downloads it to
// the place the save dialog gave, with progress and a failure text.
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "kit/desktop/animated_image_player.h"
#include "kit/desktop/image_codecs.h"
#include "core/api/http.h"
#include "core/base/clock.h"
#include "core/bubbles/attachment_files.h"
#include "core/context/ui_services.h"
#include "core/focus/app_focus.h"
#include "core/l10n/translations.h"
#include "core/utils/media/download_native.h"
#include "core/utils/media/video_time.h"
#include "fake_player.h"
#include "features/bubbles/media_cards.h"
#include "manual_timers.h"
#include "session_fixture.h"
#include "screens.h"
#include "test_peer.h"
#include "test_registry.h"

using namespace bubbles;
using testsupport::FakePlayer;
using testsupport::fakes;

namespace {

// A picture that is in memory and animated.
class AnimatedImages final : public RemoteImages
{
public:
    void fetch(const QUrl &, QObject *, std::function<void(const QImage &)> done) override
    {
        QImage still(8, 8, QImage::Format_RGB32);
        still.fill(Qt::red);
        done(still);
    }
    QByteArray animation(const QUrl &) const override { return QByteArrayLiteral("GIF89a"); }
};

// Two frames of 100 ms each, forever: a frame comes whenever the player's frame timer fires.
class TwoFrames final : public ImageCodec
{
public:
    int frameCount() const override { return 2; }
    int repetitionCount() const override { return -1; }
    QCoro::Task<std::optional<ImageFrame>> nextFrame() override
    {
        QImage frame(8, 8, QImage::Format_RGB32);
        frame.fill(m_next++ % 2 ? Qt::blue : Qt::green);
        co_return ImageFrame{frame, std::chrono::milliseconds(100)};
    }
    void dispose() override {}

private:
    int m_next = 0;
};

} // namespace

Q_DECLARE_METATYPE(bubbles::FileIcon)
Q_DECLARE_METATYPE(std::optional<qint64>)

class TestMediaCards : public QObject
{
    Q_OBJECT

    QStringList suggested; // names the save dialog was offered
    std::optional<QString> chosenPath;

private slots:
    void init()
    {
        suggested.clear();
        chosenPath.reset();
        media::setSaveLocationPicker([this](QString name) -> QCoro::Task<std::optional<QString>> {
            suggested << name;
            co_return chosenPath;
        });
    }
    void cleanup() { media::setSaveLocationPicker({}); }

    void fileCardTexts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<std::optional<qint64>>("size");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<FileIcon>("icon");
        const QString u = QStringLiteral("https://cdn.example.org/uploads/x");
        QTest::newRow("capital extension") << u << "report.PDF" << std::optional<qint64>(1536) << "report.PDF"
                                           << "PDF \u00B7 1.5 KB" << FileIcon::pdf;
        QTest::newRow("no dot") << u << "README" << std::optional<qint64>() << "README"
                                << "FILE" << FileIcon::generic;
        QTest::newRow("size 0") << u << "notes.txt" << std::optional<qint64>(0) << "notes.txt"
                                << "TXT" << FileIcon::document;
        QTest::newRow("1023 bytes") << u << "a.csv" << std::optional<qint64>(1023) << "a.csv"
                                    << "CSV \u00B7 1023 B" << FileIcon::table;
        QTest::newRow("one MiB") << u << "a.json" << std::optional<qint64>(1048576) << "a.json"
                                 << "JSON \u00B7 1.0 MB" << FileIcon::data;
        QTest::newRow("beyond GB") << u << "big.htm" << std::optional<qint64>(3LL << 40) << "big.htm"
                                   << "HTM \u00B7 3072.0 GB" << FileIcon::code;
        QTest::newRow("name from the address") << "https://cdn.example.org/f/abc.zip?sig=1"
                                               << "" << std::optional<qint64>() << "abc.zip"
                                               << "ZIP" << FileIcon::generic;
        QTest::newRow("no path") << "https://cdn.example.org"
                                 << "" << std::optional<qint64>() << "file"
                                 << "FILE" << FileIcon::generic;
        QTest::newRow("path in the name") << u << "../../.bashrc" << std::optional<qint64>() << "bashrc"
                                          << "FILE" << FileIcon::generic;
    }
    void fileCardTexts()
    {
        QFETCH(QString, url);
        QFETCH(QString, fileName);
        QFETCH(std::optional<qint64>, size);
        QFETCH(QString, name);
        QFETCH(QString, subtitle);
        QFETCH(FileIcon, icon);
        FileCard card(url, fileName, size, nullptr);
        QCOMPARE(card.name(), name);
        QCOMPARE(card.subtitle(), subtitle);
        QCOMPARE(card.icon(), icon);
    }

    // The download goes to the place the dialog gave, under the card's safe name; a cancelled
    // dialog, a refused address and a broken answer leave no file and say that it failed.
    void fileCardDownloads_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << true << 200 << true;
        QTest::newRow("dialog cancelled") << false << 200 << false;
        QTest::newRow("not found") << true << 404 << false;
        QTest::newRow("dropped") << true << 0 << false;
    }
    void fileCardDownloads()
    {
        QFETCH(bool, pick);
        QFETCH(int, status);
        QFETCH(bool, saved);
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        const QByteArray body(300 * 1024, 'z');
        testpeer::Reply reply = status == 0 ? testpeer::Reply::drop() : testpeer::Reply::empty(status);
        if (status == 200)
            reply.body = body;
        peer.route("GET", QStringLiteral("/files/notes.pdf"), reply);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("saved.pdf"));
        if (pick)
            chosenPath = target;

        QNetworkAccessManager *client = http::createHttpClient(this);
        FileCard card(peer.baseUrl() + QStringLiteral("/files/notes.pdf?sig=abc"), QString(), std::nullopt, client);
        card.resize(320, kFileCardHeight);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QTest::mouseClick(card.downloadButton(), Qt::LeftButton);
        QCOMPARE(suggested, QStringList{QStringLiteral("notes.pdf")});
        if (pick) {
            QTRY_VERIFY(card.progressBar()->isVisible());
            QVERIFY(!card.downloadButton()->isEnabled()); // one download at a time
        }
        QTRY_VERIFY(card.downloadButton()->isEnabled());
        QVERIFY(!card.progressBar()->isVisible());
        QCOMPARE(QFile::exists(target), saved);
        QCOMPARE(card.failure(), saved ? QString() : i18n::tr(QStringLiteral("download_failed")));
        if (saved) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), body);
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 saved ? QStringList{"saved.pdf"} : QStringList{});
    }

    // Play makes the player and plays; pause, seek along the bar, and play at the end (or within
    // its last 100 ms) starts from the beginning.
    void audioCardPlaysAndSeeks_data()
    {
        QTest::addColumn<qint64>("stoppedAt");
        QTest::addColumn<qint64>("resumesAt");
        QTest::newRow("middle") << qint64(400) << qint64(400);
        QTest::newRow("last 100 ms") << qint64(950) << qint64(0);
        QTest::newRow("end") << qint64(1000) << qint64(0);
    }
    void audioCardPlaysAndSeeks()
    {
        QFETCH(qint64, stoppedAt);
        QFETCH(qint64, resumesAt);
        AudioCard card(QUrl("https://cdn.example.org/voice.ogg?sig=1"), QString(), fakes(), nullptr, nullptr);
        card.resize(360, kAudioCardHeight);
        card.show();
        QVERIFY(!card.player()); // nothing is decoded before play
        QVERIFY(card.volumeButton()->isHidden());
        QTest::mouseClick(card.playButton(), Qt::LeftButton);
        QVERIFY(card.player() && card.player()->isPlaying());
        QCOMPARE(card.playButton()->toolTip(), i18n::tr(QStringLiteral("media_pause")));
        QCOMPARE(card.durationLabel()->text(), media::formatPlaybackTime(media::Duration(1000)));

        card.seekTo(0.5);
        QCOMPARE(card.player()->positionMs(), 500);
        QCOMPARE(card.seekBar()->value(), card.seekBar()->maximum() / 2);
        QTest::mouseClick(card.playButton(), Qt::LeftButton);
        QVERIFY(!card.player()->isPlaying());
        QCOMPARE(card.playButton()->toolTip(), i18n::tr(QStringLiteral("media_play")));

        card.player()->seek(stoppedAt);
        QTest::mouseClick(card.playButton(), Qt::LeftButton);
        QVERIFY(card.player()->isPlaying());
        QCOMPARE(card.player()->positionMs(), resumesAt);
    }

    void screens()
    {
        const auto audio = testsupport::saveScreens(
            "media-audio-card",
            [] {
                return new AudioCard(QUrl("https://cdn.example.org/talk.ogg"), QString(), fakes(), nullptr, nullptr);
            },
            QSize(360, kAudioCardHeight));
        const auto file = testsupport::saveScreens(
            "media-file-card",
            [] {
                auto *card = new FileCard("https://cdn.example.org/f/quarterly-report.pdf", QString(), 1536, nullptr);
                return card;
            },
            QSize(360, kFileCardHeight));
        QVERIFY(audio.dark != audio.light);
        QVERIFY(file.dark != file.light);
    }

    // A GIF that keeps showing frames is never reloaded; one whose frames stopped for 5 s is
    // decoded afresh on the next tick, at most twice, and never while the app is in the
    // background; after the second reload the watch ends.
    void gifStallWatch()
    {
        testsupport::SessionFixture fx; // a fresh focus tracker, in the foreground
        testsupport::ManualTimers timers;
        qint64 now = 1000000;
        const Clock clock([&now] { return now; });
        int decoded = 0;
        auto owned = std::make_unique<AnimatedPictureView>(
            QUrl("https://cdn.example.org/dance.gif"), std::make_shared<AnimatedImages>(), timers, clock,
            [&fx] { return fx.app().focus().isPaused(); },
            [&decoded](const QByteArray &, QSize) {
                ++decoded;
                return std::make_shared<TwoFrames>();
            });
        AnimatedPictureView &view = *owned;
        view.resize(80, 60);
        QTRY_VERIFY(view.player());
        QCOMPARE(decoded, 1);
        QVERIFY(view.watching());
        const auto tick = [&](qint64 ms) {
            now += ms;
            return timers.fire(kGifWatchInterval);
        };
        for (int i = 0; i < 4; ++i) { // playing along: frames keep coming
            now += 1900;
            const int shown = view.player()->framesShown();
            QVERIFY(timers.fire(std::chrono::milliseconds(100)));
            QTRY_COMPARE(view.player()->framesShown(), shown + 1);
            QVERIFY(tick(100));
        }
        QCOMPARE(view.reloads(), 0);

        QVERIFY(tick(6000)); // no frame for 6 s
        QCOMPARE(view.reloads(), 1);
        QCOMPARE(decoded, 2);

        fx.app().focus().report(false);
        QVERIFY(timers.fire(AppFocus::kGracePeriod));
        QVERIFY(fx.app().focus().isPaused());
        QVERIFY(tick(60000));
        QVERIFY(tick(60000));
        QCOMPARE(view.reloads(), 1); // the background does not count
        fx.app().focus().report(true);
        QVERIFY(tick(2000));
        QCOMPARE(view.reloads(), 1);
        QVERIFY(tick(4000));
        QCOMPARE(view.reloads(), 2);
        QCOMPARE(decoded, 3);
        QVERIFY(view.watching());
        QVERIFY(tick(60000));
        QCOMPARE(view.reloads(), 2); // never a third time
        QVERIFY(!view.watching());
        // The players' frame waits run out once the view is gone, as real timers would.
        owned.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int i = 0; i < 100 && timers.fireNext(); ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A video played in place shows its bar (position, seek bar, duration) once it has a player;
    // while it plays the bar hides 2500 ms after the pointer rested, unless the pointer is on it
    // or the seek bar is held; paused, it stays.
    void inlineVideoBarHides()
    {
        testsupport::ManualTimers timers;
        LivePlayers live;
        InlineVideoView view(QUrl("https://cdn.example.org/clip.mp4"), live, fakes(), nullptr, timers);
        view.resize(320, 180);
        view.show();
        QVERIFY(!view.controlsBar()->isVisible()); // the row's still and play mark
        QTest::mouseClick(&view, Qt::LeftButton);
        QVERIFY(view.video().isPlaying());
        QVERIFY(view.controlsBar()->isVisible());
        view.seekBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(view.video().player()->positionMs(), 1000 * view.seekBar()->pageStep() / view.seekBar()->maximum());
        QCOMPARE(view.positionLabel()->text(),
                 media::formatPlaybackTime(media::Duration(view.video().player()->positionMs())));

        QVERIFY(timers.fire(kControlsHideAfter));
        QVERIFY(!view.controlsBar()->isVisible());
        QTest::mouseMove(&view, QPoint(30, 30));
        QVERIFY(view.controlsBar()->isVisible());
        view.seekBar()->setSliderDown(true);
        QVERIFY(!timers.fire(kControlsHideAfter));
        view.seekBar()->setSliderDown(false);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(30, 30)); // pauses
        QVERIFY(!view.video().isPlaying());
        QVERIFY(!timers.fire(kControlsHideAfter));
        QVERIFY(view.controlsBar()->isVisible());
    }

    void audioThatCannotPlayTurnsRed()
    {
        AudioCard card(QUrl("https://cdn.example.org/broken"), QString(), fakes(), nullptr, nullptr);
        QTest::mouseClick(card.playButton(), Qt::LeftButton);
        QTRY_VERIFY(card.failed());
        QTRY_VERIFY(!card.player());
        QCOMPARE(card.playButton()->toolTip(), i18n::tr(QStringLiteral("audio_failed")));
        QTest::mouseClick(card.playButton(), Qt::LeftButton); // taps do nothing now
        QVERIFY(!card.player());
    }

    // The download of an audio is offered under the address's last segment (a safe name), or
    // "audio" when the address has no path.
    void audioDownloadName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("segment and query") << "https://cdn.example.org/a/voice.ogg?sig=1"
                                           << "voice.ogg";
        QTest::newRow("no path") << "https://cdn.example.org"
                                 << "audio";
    }
    void audioDownloadName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        AudioCard card{QUrl(url), QString(), fakes(), nullptr, nullptr};
        QTest::mouseClick(card.downloadButton(), Qt::LeftButton);
        QTRY_COMPARE(suggested, QStringList{name});
    }
};

VEBRIN_TEST(TestMediaCards)
#include "media_cards_test.moc"
