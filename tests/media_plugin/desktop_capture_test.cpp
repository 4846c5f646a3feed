// The desktop capturer's sources and the capture probe on a scripted native half, the probe's
// polls on manual timers and a clock the test moves.
#include <QtTest>

#include "core/media/plugin/desktop_capture.h"
#include "manual_timers.h"
#include "scripted_half.h"
#include "test_registry.h"

using namespace media;
using namespace std::chrono_literals;

namespace {

// Builds one source entry in the shape the native half sends. sourceEvents() uses it both inside
// the getDesktopSources reply and, once an "event" key is set on it, as a whole desktopSourceAdded
// event.
Json source(const char *id, const char *name)
{
    return Json{{"id", id}, {"name", name}, {"type", "window"}, {"thumbnailSize", Json{{"width", 160}, {"height", 90}}}};
}

} // namespace

// Every test makes its own ScriptedPlugin, so call counts and remembered answers start afresh each
// time.
class TestDesktopCapture : public QObject
{
    Q_OBJECT
private slots:
    void firstFrame_data()
    {
        QTest::addColumn<QList<Json>>("replies"); // one per read; the last repeats
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("expected"); // "-" for none
        // The size is already filled in while frames is 0, so the first row passes only if the
        // probe goes by the frame count and not by the size.
        const Json none{{"frames", 0}, {"firstWidth", 1920}, {"firstHeight", 1080}};
        const Json three{{"frames", 3}, {"firstWidth", 1920}, {"firstHeight", 1080}};
        QTest::newRow("no frame yet keeps polling") << QList<Json>{none, none, three} << 3 << "DesktopCaptureSize(1920x1080)";
        QTest::newRow("frames at once") << QList<Json>{three} << 1 << "DesktopCaptureSize(1920x1080)";
        QTest::newRow("not a map: unsupported") << QList<Json>{Json(true)} << 1 << "-";
        // Reads at 0, 50, ... 1500 ms are all within the limit; the one after 1500 ms ends it.
        QTest::newRow("never a frame: none after 1.5 s") << QList<Json>{none} << 32 << "-";
    }
    // Steps the probe by hand: drain() lets it run until it waits on its timer, then the test
    // moves the clock and fires that timer, until the wait has ended.
    void firstFrame()
    {
        QFETCH(QList<Json>, replies);
        QFETCH(int, reads);
        QFETCH(QString, expected);
        testsupport::ManualTimers timers;
        testsupport::ScriptedPlugin p;
        p.half->answer(QStringLiteral("getDesktopCaptureSize"), [&](const Json &) {
            // The count already includes the read being answered. With three replies, read 1 takes
            // index 0 and read 3 takes index 2; with one reply, even read 32 takes index 0.
            const int n = p.half->count(QStringLiteral("getDesktopCaptureSize"));
            return NativeReply::ok(replies.at(std::min<int>(n, int(replies.size())) - 1));
        });
        // The outer optional tells whether the wait has ended, the inner one whether it found a
        // size. A single optional could not tell "still waiting" from "ended without a frame".
        std::optional<std::optional<DesktopCaptureSize>> got;
        // The lambda captures nothing and takes pointers as parameters, because parameters are
        // copied into the coroutine's frame, while captures would die with the temporary lambda at
        // the end of this statement.
        auto waiting = [](DesktopCaptureProbe *probe, std::optional<std::optional<DesktopCaptureSize>> *out) -> QCoro::Task<> {
            auto wait = probe->waitForFirstFrame(QStringLiteral("screen"));
            *out = co_await std::move(wait);
        }(&p->captureProbe(), &got);
        // The guard keeps a probe that never ends from hanging the test; the longest row needs 32
        // reads.
        for (int guard = 0; guard < 100 && !got; ++guard) {
            testsupport::drain();
            if (got)
                break;
            // Exactly one 50 ms timer may be pending between reads: none would mean a stalled
            // wait, two would mean overlapping polls.
            QCOMPARE(timers.activeCount(50ms), 1);
            // The clock moves before the timer fires, so that a probe resumed by the timer meets
            // the new time when it checks its limit.
            p.nowMs += 50;
            QVERIFY(timers.fire(50ms));
        }
        QVERIFY(got);
        // For the row without frames, 0 to 1500 ms in steps of 50 gives 31 reads, and the one at
        // 1550 ms makes 32.
        QCOMPARE(p.half->count(QStringLiteral("getDesktopCaptureSize")), reads);
        QCOMPARE(*got ? (*got)->toString() : QStringLiteral("-"), expected);
        QCOMPARE(json::dump(p.half->last(QStringLiteral("getDesktopCaptureSize"))), QByteArray(R"({"trackId":"screen"})"));
    }

    void missingMethodEndsAtOnce()
    {
        testsupport::ManualTimers timers;
        testsupport::ScriptedPlugin p;
        p.half->missing(QStringLiteral("getDesktopCaptureSize"));
        QVERIFY(!testsupport::await(p->captureProbe().waitForFirstFrame(QStringLiteral("t"))));
        QCOMPARE(p.half->count(QStringLiteral("getDesktopCaptureSize")), 1);
        // The manual timers are here only to show that none was started, so a missing method leads
        // to no polling.
        QCOMPARE(timers.started().size(), size_t(0));
    }

    void capabilitiesAreAskedOnce()
    {
        testsupport::ScriptedPlugin p;
        // One flag is left out and one is the text "true" instead of a boolean; both must read as
        // false.
        p.half->answer(QStringLiteral("getDesktopCaptureCapabilities"),
                       Json{{"wgcWindow", true}, {"scalesToConstraints", "true"}});
        const auto first = testsupport::await(p->captureProbe().capabilities());
        QCOMPARE(first.toString(), QStringLiteral("DesktopCaptureCapabilities(patched: false, wgcWindow: true, scales: false)"));
        // Asking the half again would now turn patched to true, so an unchanged text shows that
        // the first answer was kept.
        p.half->answer(QStringLiteral("getDesktopCaptureCapabilities"), Json{{"patchedLibwebrtc", true}});
        QCOMPARE(testsupport::await(p->captureProbe().capabilities()).toString(), first.toString());
        QCOMPARE(p.half->count(QStringLiteral("getDesktopCaptureCapabilities")), 1);
    }

    void gaps()
    {
        testsupport::ScriptedPlugin p;
        // Only one field is given, and it is fractional: 3.9 is cut to 3, not rounded to 4. Of the
        // absent fields, videoTotalMs reads as 0.
        p.half->answer(QStringLiteral("getDesktopCaptureGaps"), Json{{"videoCount", 3.9}});
        const auto g = testsupport::await(p->captureProbe().gaps(QStringLiteral("t")));
        QVERIFY(g);
        QCOMPARE(g->videoCount, 3);
        QCOMPARE(g->videoTotalMs, 0);
        QVERIFY(!g->audioCount && !g->wifiStallMs);
        // A native failure gives an empty result here and does not throw.
        p.half->fail(QStringLiteral("getDesktopCaptureGaps"), QStringLiteral("no"));
        QVERIFY(!testsupport::await(p->captureProbe().gaps(QStringLiteral("t"))));
    }

    void sourceEvents()
    {
        testsupport::ScriptedPlugin p;
        auto &capturer = p->desktopCapturer();
        p.half->answer(QStringLiteral("getDesktopSources"),
                       Json{{"sources", Json::array({source("a", "Editor"), source("b", "Shell"), source("a", "Editor 2")})}});
        const auto listed = testsupport::await(capturer.getSources({QStringLiteral("window")}));
        QCOMPARE(listed.size(), 2);
        QCOMPARE(listed[0]->name, QStringLiteral("Editor 2")); // a repeated id replaces, keeping its place
        QCOMPARE(json::dump(p.half->last(QStringLiteral("getDesktopSources"))), QByteArray(R"({"types":["window"]})"));

        // The listeners are attached after the first listing, so heard holds only what the events
        // below cause.
        QStringList heard;
        capturer.added().listen(this, [&heard](const DesktopSourcePtr &s) { heard << "added " + s->id; });
        capturer.nameChanged().listen(this, [&heard](const DesktopSourcePtr &s) { heard << "renamed " + s->name; });
        listed[1]->nameChanged().listen(this, [&heard](const QString &n) { heard << "own " + n; });
        const QString global = QLatin1String(channels::kGlobal);
        // Id "a" is already listed, so this event must be announced neither as an addition nor as
        // a rename.
        Json added = source("a", "Again");
        added["event"] = "desktopSourceAdded";
        p.half->event(global, added);
        p.half->event(global, Json{{"event", "desktopSourceNameChanged"}, {"id", "b"}, {"name", "Terminal"}});
        // No source has the id "zz", so nobody hears this rename.
        p.half->event(global, Json{{"event", "desktopSourceNameChanged"}, {"id", "zz"}, {"name", "Nobody"}});
        Json another = source("c", "Browser");
        another["event"] = "desktopSourceAdded";
        p.half->event(global, another);
        capturer.removed().listen(this, [&heard](const DesktopSourcePtr &s) { heard << "removed " + s->id; });
        p.half->event(global, Json{{"event", "desktopSourceRemoved"}, {"id", "a"}});
        // The source went with the previous event, so the repeated removal stays silent.
        p.half->event(global, Json{{"event", "desktopSourceRemoved"}, {"id", "a"}});
        testsupport::drain();
        // Six events give four entries: the rename of "b" is heard twice, on the capturer and on
        // the source itself, and the three events that change nothing are not heard.
        QCOMPARE(heard, (QStringList{"renamed Terminal", "own Terminal", "added c", "removed a"}));
        // The sources "a" and "b", plus "c", minus "a", leave "b" and "c".
        QCOMPARE(capturer.sources().size(), 2);

        p.half->answer(QStringLiteral("updateDesktopSources"), Json(nullptr));
        QCOMPARE(testsupport::failureOf(capturer.updateSources({})), QStringLiteral("updateSources return null, something wrong"));
    }
};

VEBRIN_TEST(TestDesktopCapture)
#include "desktop_capture_test.moc"
