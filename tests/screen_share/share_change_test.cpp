// What a live change needs: a table of the change decision's cases (recapture, encoder only,
// nothing, deferred, the audio marks) and of the source watch's confirmation of a new size.
#include <QtTest>

#include "core/screen_share/share_change.h"
#include "share_test_types.h"
#include "test_registry.h"

using namespace screen_share;

namespace {

// "1080p/30" with optional " text", " cursor", " sound", " 2500k" (a manual bitrate).
ScreenShareOptions optionsOf(const QString &spec)
{
    // The preset has to be the first word; the others may come in any order.
    const QStringList words = spec.split(u' ', Qt::SkipEmptyParts);
    ScreenShareOptions o;
    // value() gives an empty string for a missing piece, so a spec without a frame rate ends up
    // with 0 and does not fail.
    const QStringList preset = words.value(0).split(u'/');
    o.settings.resolution = preset.value(0);
    o.settings.maxFps = preset.value(1).toInt();
    o.showCursor = words.contains(QStringLiteral("cursor"));
    o.shareAudio = words.contains(QStringLiteral("sound"));
    if (words.contains(QStringLiteral("text")))
        o.settings.optimizeFor = ScreenShareOptimizeFor::text;
    // Any word ending in "k" is read as a bitrate: "2500k" loses its last letter and gives 2500,
    // and the automatic bitrate is switched off.
    for (const QString &w : words)
        if (w.endsWith(u'k')) {
            o.settings.bitrateAuto = false;
            o.settings.bitrateKbps = w.chopped(1).toInt();
        }
    return o;
}

std::optional<QSize> sizeOf(const QString &text)
{
    const QStringList wh = text.split(u'x');
    // Empty text splits into one piece and means no size. "0x0" splits into two and is a real
    // reading of zero, a difference the watch's table depends on.
    if (wh.size() != 2)
        return std::nullopt;
    return QSize(wh[0].toInt(), wh[1].toInt());
}

} // namespace

// Two tables written as short texts: the helpers above turn a row into options and sizes, and the
// answer is compared as text. The decision is a plain function of its arguments, while the watch
// carries state from one reading to the next.
class TestShareChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theDecisionNamesWhatChanges_data()
    {
        QTest::addColumn<QString>("state");   // the capture's options
        QTest::addColumn<QString>("captured"); // its size, "" for none
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("source");   // a new source id, "" for none
        QTest::addColumn<bool>("scales");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("decision");
        // A bitrate is applied in the encoder, so the running capture can stay.
        QTest::newRow("only the bitrate") << "720p/30" << "1280x720" << "720p/30 2500k" << "" << true << true << false
                                          << "ScreenShareDecision(encoderOnly)";
        QTest::newRow("nothing changed") << "720p/30" << "1280x720" << "720p/30" << "" << true << true << false
                                         << "ScreenShareDecision(none)";
        // The capturer has already scaled the picture down to 1280x720. The missing pixels can
        // only come from a new capture.
        QTest::newRow("720p to 1080p, scaling capturer") << "720p/30" << "1280x720" << "1080p/30" << "" << true << true
                                                         << false << "ScreenShareDecision(recapture resolution up)";
        // Without scaling in the capturer, the preset does not limit what is captured, so the same
        // request needs only the encoder.
        QTest::newRow("720p to 1080p, no scaling") << "720p/30" << "1280x720" << "1080p/30" << "" << false << true
                                                   << false << "ScreenShareDecision(encoderOnly)";
        // Going down needs no new capture, because the encoder can shrink what it gets. The frame
        // rate follows the same rule: up recaptures, down does not.
        QTest::newRow("1080p to 720p") << "1080p/30" << "1920x1080" << "720p/30" << "" << true << true << false
                                       << "ScreenShareDecision(encoderOnly)";
        QTest::newRow("fps 30 to 60") << "720p/30" << "1280x720" << "720p/60" << "" << true << true << false
                                      << "ScreenShareDecision(recapture fps up)";
        QTest::newRow("fps 60 to 30") << "720p/60" << "1280x720" << "720p/30" << "" << true << true << false
                                      << "ScreenShareDecision(encoderOnly)";
        // The sign marks whether the new capture gains or loses its audio; turning sound off needs
        // a recapture too.
        QTest::newRow("sound on") << "720p/30" << "1280x720" << "720p/30 sound" << "" << true << true << false
                                  << "ScreenShareDecision(recapture sound +audio)";
        QTest::newRow("sound off") << "720p/30 sound" << "1280x720" << "720p/30" << "" << true << true << false
                                   << "ScreenShareDecision(recapture sound -audio)";
        // Several reasons are joined in a fixed order, whatever the order of the words in the
        // request.
        QTest::newRow("another screen, cursor, text") << "720p/30" << "1280x720" << "720p/30 cursor text" << "screen:1"
                                                      << true << true << false
                                                      << "ScreenShareDecision(recapture source, cursor, optimize)";
        // The capture state built in the test is on "screen:0", so naming that id again is no
        // change of source.
        QTest::newRow("the same screen again") << "720p/30" << "1280x720" << "720p/30" << "screen:0" << true << true
                                               << false << "ScreenShareDecision(none)";
        // Force leads to a recapture even when nothing differs, and it is reported as a change of
        // source.
        QTest::newRow("forced") << "720p/30" << "1280x720" << "720p/30" << "" << true << true << true
                                << "ScreenShareDecision(recapture source)";
        // With no measured size to compare, the old preset stands in for it: 720p against 1080p is
        // a step up.
        QTest::newRow("no capture size: the old preset counts") << "720p/30" << "" << "1080p/30" << "" << true << true
                                                                << false << "ScreenShareDecision(recapture resolution up)";
        // What would need a recapture is listed as deferred and only the encoder is touched. The
        // sound gets no "+audio", since the audio does not change now.
        QTest::newRow("no recapture here: deferred, no audio marks")
            << "720p/30" << "1280x720" << "720p/60 sound" << "" << true << false << false
            << "ScreenShareDecision(encoderOnly fps up, sound deferred)";
    }
    void theDecisionNamesWhatChanges()
    {
        QFETCH(QString, state);
        QFETCH(QString, captured);
        QFETCH(QString, request);
        QFETCH(QString, source);
        QFETCH(bool, scales);
        QFETCH(bool, desktop);
        QFETCH(bool, force);
        QFETCH(QString, decision);
        const ScreenShareOptions before = optionsOf(state);
        // Filled by position, so the order must follow the members of ScreenShareCaptureState. The
        // capture is described as running exactly with the old options.
        ScreenShareCaptureState capture{QStringLiteral("screen:0"), false, before.showCursor, before.settings,
                                        before.settings.maxFps, sizeOf(captured), before.shareAudio};
        // No source means keep the present one, which is why an empty cell becomes nullopt and not
        // an empty id.
        const ScreenShareChangeRequest change{optionsOf(request), source.isEmpty() ? std::nullopt : std::optional(source)};
        // The rows use a shorter type name than toString() prints; it is replaced before the
        // comparison.
        QCOMPARE(decideScreenShareChange(desktop, scales, capture, force, change).toString(),
                 QString(decision).replace(QStringLiteral("ScreenShareDecision"), QStringLiteral("ScreenShareChangeDecision")));
    }

    void theWatchConfirmsASizeReadTwice_data()
    {
        QTest::addColumn<QString>("planned"); // "" for none
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<QStringList>("answers"); // "-" for none
        // The first reading matches the plan, the second is new and only remembered, the third
        // repeats it and is confirmed.
        QTest::newRow("a new size, twice") << "1920x1080" << QStringList{"1920x1080", "2560x1440", "2560x1440"}
                                           << QStringList{"-", "-", "2560x1440"};
        // Each side is 10 px off, inside the tolerance, so even two equal readings confirm
        // nothing.
        QTest::newRow("within 16 px") << "1920x1080" << QStringList{"1930x1090", "1930x1090"} << QStringList{"-", "-"};
        // The zero in the middle neither confirms nor clears the remembered 2560x1440, so the
        // third reading completes the pair.
        QTest::newRow("a zero reading changes nothing") << "1920x1080" << QStringList{"2560x1440", "0x0", "2560x1440"}
                                                        << QStringList{"-", "-", "2560x1440"};
        // A reading that agrees with the plan clears the remembered size; the third reading is
        // then a first one again.
        QTest::newRow("back to the plan forgets") << "1920x1080" << QStringList{"2560x1440", "1920x1080", "2560x1440"}
                                                  << QStringList{"-", "-", "-"};
        // The two readings differ by 4 and 2 px and count as agreeing. The later one is the
        // answer.
        QTest::newRow("no plan: two agreeing readings") << "" << QStringList{"1280x720", "1284x722"}
                                                        << QStringList{"-", "1284x722"};
    }
    void theWatchConfirmsASizeReadTwice()
    {
        QFETCH(QString, planned);
        QFETCH(QStringList, readings);
        QFETCH(QStringList, answers);
        // One watch for the whole row, because the remembered reading lives inside it.
        ScreenShareSourceWatch watch;
        QStringList got;
        for (const QString &reading : readings) {
            // The plan stays the same for all readings of a row, even after a size has been
            // confirmed.
            const std::optional<QSize> next = watch.next(sizeOf(planned), sizeOf(reading));
            got << (next ? sizeText(*next) : QStringLiteral("-"));
        }
        QCOMPARE(got, answers);
    }
};

VEBRIN_TEST(TestShareChange)
#include "share_change_test.moc"
