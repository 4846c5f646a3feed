// The channel chat list drawn with full bubbles, with a channel of 10,000 messages (plain text,
// markup, images, replies, reactions on every third message, embeds), in process with no server:
// one arrival at the newest end (1 ms of UI time), the mean and worst frame scrolling from the
// newest message to the oldest (targets 4 ms and 16 ms), resident memory above the empty window
// once scrolled end to end (60 MiB), which rows a late profile of one author paints again (only
// that author's), how far the rows on screen move when 100 older messages are prepended and when
// a message arrives while scrolled away (0 px), resident memory after 50 older pages scrolled
// through and back at the newest (within 10 % of before), 100 cached messages to the first
// painted list (50 ms), and fitting a 40-character name into a welcome image's box (2 ms).
// Run: ./bench/chat_list/bench_chat_list [messages]
// A smaller channel (say 300) makes a run short enough for callgrind; the cached channel's first
// paint is openCached: valgrind --tool=callgrind --toggle-collect='*openCached*' ...
#include <QApplication>
#include <QFile>
#include <QPaintEvent>
#include <QTest>
#include <QFontMetricsF>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/cache/cache_manager.h"
#include "core/chat/channel_chat_state.h"
#include "core/chat/channel_chat_store.h"
#include "core/chat/welcome_layout.h"
#include "core/context/app_context.h"
#include "core/models/channel.h"
#include "core/models/user.h"
#include "core/services/messaging/message_service.h"
#include "core/sound/sound_notification_service.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"

namespace {

constexpr int kDefaultMessages = 10000;
constexpr int kPrepend = 100;
constexpr int kCached = 100;
constexpr double kScrollStepPx = 120; // one wheel notch
constexpr int kWelcomeFits = 200;
constexpr int kArrivals = 20;
constexpr int kPagesUp = 50;
constexpr int kPageSize = 50;
const qint64 kBaseMs = 1767225600000; // 2026-01-01

QString at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

Json messageJson(int i, const QString &channel)
{
    Json m{{"id", QStringLiteral("m%1").arg(i)},
           {"channel_id", channel},
           {"author_id", QStringLiteral("u%1").arg(i % 7)},
           {"created_at", at(kBaseMs + qint64(i) * 45000)}};
    switch (i % 5) {
    case 0:
        m["content"] = QStringLiteral("plain words of message %1 ").repeated(1 + i % 6).toStdString();
        break;
    case 1:
        m["content"] =
            QStringLiteral("**bold** and _italic_ with `code` and a link https://example.org/%1").arg(i).toStdString();
        break;
    case 2:
        m["content"] = "[image]";
        m["attachment_url"] = QStringLiteral("/files/picture-%1.png").arg(i).toStdString();
        break;
    case 3:
        m["content"] = QStringLiteral("answering the one before, number %1").arg(i).toStdString();
        if (i > 0)
            m["reply_to_id"] = QStringLiteral("m%1").arg(i - 1).toStdString();
        break;
    default:
        if (i % 10 == 4)
            m["embeds"] = Json::array(
                {Json{{"title", "Release notes"},
                      {"description", "What changed in this version, in a few lines."},
                      {"url", "https://example.org/notes"},
                      {"color", 5793266},
                      {"fields", Json::array({Json{{"name", "Fixes"}, {"value", "12"}, {"inline", true}},
                                              Json{{"name", "Features"}, {"value", "3"}, {"inline", true}}})}}});
        m["content"] = QStringLiteral("a longer paragraph that wraps over several lines in a normal window, "
                                      "the kind people write when they explain something properly (%1)")
                           .arg(i)
                           .repeated(2)
                           .toStdString();
        break;
    }
    return m;
}

double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024.0 * 1024.0) : 0;
}

// The largest distance any of `ids` moved on screen.
double moved(ChatListView &list, const QMap<QString, double> &before)
{
    double worst = 0;
    for (auto it = before.begin(); it != before.end(); ++it)
        worst = std::max(worst, std::abs(list.rowRect(it.key()).top() - it.value()));
    return worst;
}

QMap<QString, double> tops(ChatListView &list)
{
    QMap<QString, double> out;
    for (const QString &id : list.visibleIds())
        out.insert(id, list.rowRect(id).top());
    return out;
}

// The region every paint of the viewport covered.
class PaintLog : public QObject
{
public:
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The arrival below would play the new-message sound, whose first use loads the media player
// library on the sound worker (a few hundred milliseconds, holding the dynamic loader's lock that
// the next view's first paint then waits for). Sounds are not what this measures.
class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
};

struct FirstPaint
{
    ChatView *view = nullptr;
    double builtMs = 0;
    double shownMs = 0;
    double paintedMs = 0;
    double paintedCpuMs = 0;
};

// A channel whose messages are cached, from nothing to its first painted list.
[[gnu::noinline]] FirstPaint openCached(SessionContext &session, QLayout &layout, QWidget &previous)
{
    FirstPaint out;
    benchsupport::Stopwatch t;
    t.start();
    out.view = new ChatView(session, CommunityTarget::atUrl(QString(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c2"}, {"name", "cached"}}));
    out.builtMs = t.wallMs();
    layout.addWidget(out.view);
    previous.hide();
    out.view->show();
    out.shownMs = t.wallMs();
    out.view->list()->viewport()->repaint();
    out.paintedMs = t.wallMs();
    out.paintedCpuMs = t.cpuMs();
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int messageCount = argc > 1 ? std::max(kPrepend, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultMessages;
    (new AppearanceHost(testsupport::app().ui().theme(), &app))->install();
    testsupport::SessionFixture fx({.manualTimers = true});
    fx.app().sounds().setSink(std::make_shared<SilentSink>());

    QWidget window;
    // Off screen the window is exposed, so what the list marks for painting is painted.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(1100, 800);
    auto *layout = new QVBoxLayout(&window);
    window.show();
    QApplication::processEvents();
    const double emptyMiB = residentMiB();

    auto *view = new ChatView(fx.session(), CommunityTarget::atUrl(QString(), QStringLiteral("s1")),
                              Channel::fromJson(Json{{"id", "c1"}, {"name", "bench"}}));
    layout->addWidget(view);
    {
        MessagePage page;
        for (int i = kPrepend; i < messageCount + kPrepend; ++i)
            page.messages.append(Message::fromJson(messageJson(i, QStringLiteral("c1"))));
        page.hasMore = true;
        view->state().acceptPage(page, false);
    }
    for (int i = kPrepend; i < messageCount + kPrepend; i += 3)
        view->state().onReactions(QStringLiteral("m%1").arg(i),
                                  {Json{{"emoji", "👍"}, {"count", 1 + i % 4}, {"user_ids", Json::array({"u1"})}},
                                   Json{{"emoji", "🔥"}, {"count", 2}, {"user_ids", Json::array({"u2", "u3"})}}});
    QApplication::processEvents();
    ChatListView &list = *view->list();
    // The rows fade in once the first page is in; the frames below run no event loop, so the fade
    // is brought to its end here rather than by its last step landing in a later figure.
    list.fadeAnimation()->setCurrentTime(list.fadeAnimation()->duration());
    list.viewport()->repaint();

    // Messages arriving at the newest end one at a time: the state, the model and the view taking
    // each in (the new row measured), then its frame.
    QList<double> arrivals;
    QList<double> arrivalCpu;
    QList<double> arrivalFrames;
    int next = messageCount + kPrepend;
    benchsupport::Stopwatch t;
    for (int i = 0; i < kArrivals; ++i) {
        const Json arriving = messageJson(next++, QStringLiteral("c1"));
        t.start();
        view->state().onNewMessage(arriving);
        arrivals.append(t.wallMs());
        arrivalCpu.append(t.cpuMs());
        list.finishAnimation();
        t.start();
        list.viewport()->repaint();
        arrivalFrames.append(t.wallMs());
    }

    // Newest to oldest, one wheel notch per frame, each painted at once.
    QList<double> frames;
    QList<double> frameCpu;
    for (double offset = 0; offset < list.maxOffset(); offset += kScrollStepPx) {
        t.start();
        list.setOffset(offset);
        list.viewport()->repaint();
        frames.append(t.wallMs());
        frameCpu.append(t.cpuMs());
    }
    const double mean = std::accumulate(frames.begin(), frames.end(), 0.0) / std::max<qsizetype>(1, frames.size());
    const double worst = frames.isEmpty() ? 0 : *std::max_element(frames.begin(), frames.end());
    QList<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const double p99 =
        sorted.isEmpty() ? 0 : sorted.at(std::min<qsizetype>(sorted.size() - 1, sorted.size() * 99 / 100));
    const qsizetype worstAt = frames.indexOf(worst);
    const double cpuMean =
        std::accumulate(frameCpu.begin(), frameCpu.end(), 0.0) / std::max<qsizetype>(1, frameCpu.size());
    const double cpuWorst = frameCpu.isEmpty() ? 0 : *std::max_element(frameCpu.begin(), frameCpu.end());
    // Frames whose own processor time passes 16 ms, slow however the machine is shared.
    if (qEnvironmentVariableIsSet("BENCH_SLOW_FRAMES"))
        for (qsizetype i = 0; i < frameCpu.size(); ++i)
            if (frameCpu[i] > 16)
                std::printf("  slow frame %lld at offset %.0f: %.2f ms, processor %.2f ms\n", qint64(i),
                            i * kScrollStepPx, frames[i], frameCpu[i]);
    const double loadedMiB = residentMiB();

    // A late profile of one author: the rows on screen painted again, and those of the author.
    list.setOffset(list.maxOffset() / 3);
    list.viewport()->repaint();
    // What the rows brought back on screen asked for (link cards, pictures) is answered first:
    // those answers repaint their own rows, which is not what the profile does. Settled once
    // 100 ms pass without a paint (at most 3 s).
    {
        PaintLog settling;
        list.viewport()->installEventFilter(&settling);
        for (int i = 0; i < 30; ++i) {
            settling.painted = QRegion();
            QTest::qWait(100);
            if (settling.painted.isEmpty())
                break;
        }
        list.viewport()->removeEventFilter(&settling);
    }
    const QString author = QStringLiteral("u3");
    QRegion authorRows;
    int shownRows = 0;
    int shownOfAuthor = 0;
    for (const QString &id : list.visibleIds()) {
        ++shownRows;
        const int k = view->state().indexOf(id);
        if (k >= 0 && view->state().messages().at(k).authorId() == author) {
            ++shownOfAuthor;
            authorRows += list.rowRect(id).toAlignedRect() & list.viewport()->rect();
        }
    }
    PaintLog profilePaints;
    list.viewport()->installEventFilter(&profilePaints);
    fx.session().caches().users.put(author, User::fromJson(Json{{"id", "u3"}, {"username", "u3"},
                                                                {"display_name", "Late Name"}}));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    list.viewport()->removeEventFilter(&profilePaints);
    const QRegion beyondAuthor = profilePaints.painted - authorRows;
    qint64 beyondPx = 0;
    for (const QRect &r : beyondAuthor)
        beyondPx += qint64(r.width()) * r.height();
    qint64 authorPaintedPx = 0;
    for (const QRect &r : profilePaints.painted & authorRows)
        authorPaintedPx += qint64(r.width()) * r.height();
    qint64 authorPx = 0;
    for (const QRect &r : authorRows)
        authorPx += qint64(r.width()) * r.height();

    // Rows on screen while older messages are prepended, then while one arrives.
    list.setOffset(list.maxOffset() / 2);
    list.viewport()->repaint();
    auto before = tops(list);
    MessagePage older;
    older.hasMore = false;
    for (int i = 0; i < kPrepend; ++i)
        older.messages.append(Message::fromJson(messageJson(i, QStringLiteral("c1"))));
    view->state().acceptPage(older, true);
    const double prependMoved = moved(list, before);
    before = tops(list);
    view->state().onNewMessage(messageJson(messageCount + kPrepend, QStringLiteral("c1")));
    const double arrivalMoved = moved(list, before);

    // A channel opened at its newest page, scrolled up through 50 older pages (each fetched as the
    // top comes near) and back to the newest: the older ones go again.
    auto *paging = new ChatView(fx.session(), CommunityTarget::atUrl(QString(), QStringLiteral("s1")),
                                Channel::fromJson(Json{{"id", "c3"}, {"name", "paging"}}));
    layout->addWidget(paging);
    view->hide();
    paging->show();
    const int pagedFirst = 1000000;
    {
        MessagePage newest;
        for (int i = 0; i < int(ChannelChatState::kLiveWindow); ++i)
            newest.messages.append(Message::fromJson(messageJson(pagedFirst + i, QStringLiteral("c3"))));
        newest.hasMore = true;
        paging->state().acceptPage(newest, false);
    }
    QApplication::processEvents();
    ChatListView &pagingList = *paging->list();
    pagingList.viewport()->repaint();
    const auto scrollThrough = [&](double to) {
        const double step = to > pagingList.offset() ? kScrollStepPx * 4 : -kScrollStepPx * 4;
        for (double offset = pagingList.offset(); step > 0 ? offset < to : offset > to; offset += step) {
            pagingList.setOffset(offset);
            pagingList.viewport()->repaint();
        }
        pagingList.setOffset(to);
        pagingList.viewport()->repaint();
    };
    // Once up and back, so what a first scroll builds for good (fonts, the theme's pictures) is in.
    scrollThrough(pagingList.maxOffset());
    scrollThrough(0);
    QApplication::processEvents();
    const double beforePagesMiB = residentMiB();
    int pagedOldest = pagedFirst;
    for (int p = 0; p < kPagesUp; ++p) {
        scrollThrough(pagingList.maxOffset());
        MessagePage older;
        older.hasMore = true;
        for (int i = pagedOldest - kPageSize; i < pagedOldest; ++i)
            older.messages.append(Message::fromJson(messageJson(i, QStringLiteral("c3"))));
        pagedOldest -= kPageSize;
        paging->state().acceptPage(older, true);
    }
    const int pagedUp = int(paging->state().messages().size());
    const double upPagesMiB = residentMiB();
    scrollThrough(0);
    QApplication::processEvents();
    const int pagedBack = int(paging->state().messages().size());
    const double backPagesMiB = residentMiB();
    paging->hide();
    view->show();

    // A channel whose 100 messages are cached: to the first painted list.
    QList<ChatMessage> cached;
    for (int i = 0; i < kCached; ++i)
        cached.append(ChatMessage::fromJson(messageJson(i, QStringLiteral("c2"))));
    fx.session().chatStore().setCached(QStringLiteral("c2"), cached);
    const FirstPaint first = openCached(fx.session(), *layout, *view);
    ChatView *second = first.view;
    t.start();
    second->list()->viewport()->repaint();
    const double againMs = t.wallMs(); // the same rows once their layouts are cached
    const bool cachedShown = !second->state().showSkeleton() && second->list()->visibleIds().size() > 1;

    // A 40-character name into a box of a welcome image shown 300 px wide, measured with the
    // name's own font; every fit starts with an empty width cache, as each layout does.
    const QString name = QStringLiteral("Maximiliana Josephine Featherstonehaugh-");
    QFont font = QApplication::font();
    font.setPixelSize(24);
    font.setWeight(QFont::ExtraBold);
    const QFontMetricsF metrics(font);
    const welcome::Measure measure = [&metrics](const QString &s) {
        return QSizeF(metrics.horizontalAdvance(s), metrics.height());
    };
    QList<double> fits;
    QList<double> fitCpu;
    welcome::TextLayout fitted;
    for (int i = 0; i < kWelcomeFits; ++i) {
        t.start();
        fitted = welcome::textLayout(measure, name, 52, 170);
        fits.append(t.wallMs());
        fitCpu.append(t.cpuMs());
    }
    const double firstFit = fits.first(); // includes the font's first shaping
    fits.removeFirst();
    fitCpu.removeFirst();
    std::sort(fits.begin(), fits.end());
    std::sort(fitCpu.begin(), fitCpu.end());

    std::printf("chat list with bubbles, %d messages, %lld frames scrolling end to end\n", messageCount,
                qint64(frames.size()));
    std::printf(
        "  frame mean %.2f ms (target < 4), worst %.2f ms (target < 16) at frame %lld, 99th percentile %.2f ms; "
        "processor time: mean %.2f ms, worst %.2f ms\n",
        mean, worst, qint64(worstAt), p99, cpuMean, cpuWorst);
    benchsupport::figure("scroll_frame_mean_ms", mean, "ms", "<4");
    benchsupport::figure("scroll_frame_worst_ms", worst, "ms", "<16");
    std::printf("  one arrival at the newest end: median %.3f ms, worst %.3f ms of UI time (target < 1; processor "
                "time median %.3f ms), its frame median %.2f ms\n",
                median(arrivals), *std::max_element(arrivals.begin(), arrivals.end()), median(arrivalCpu),
                median(arrivalFrames));
    benchsupport::figure("arrival_ui_median_ms", median(arrivals), "ms", "<1");
    std::printf("  resident memory above the empty window, scrolled end to end, %.1f MiB (target < 60)\n",
                loadedMiB - emptyMiB);
    benchsupport::figure("resident_above_empty_mib", loadedMiB - emptyMiB, "MiB", "<60");
    std::printf("  a late profile of one author: %d of %d rows on screen are the author's; painted %lld of their "
                "%lld px, %lld px beyond them (target 0)\n",
                shownOfAuthor, shownRows, authorPaintedPx, authorPx, beyondPx);
    benchsupport::figure("late_profile_beyond_px", double(beyondPx), "px", "=0");
    std::printf("  rows moved: prepending %d %.1f px, an arrival while scrolled away %.1f px (target 0)\n", kPrepend,
                prependMoved, arrivalMoved);
    benchsupport::figure("rows_moved_prepend_px", prependMoved, "px", "=0");
    benchsupport::figure("rows_moved_arrival_px", arrivalMoved, "px", "=0");
    std::printf("  %d older pages scrolled through (%d messages) and back at the newest (%d kept): resident memory "
                "%.1f MiB before, %.1f MiB up, %.1f MiB back, %+.1f %% (target within 10 %%)\n",
                kPagesUp, pagedUp, pagedBack, beforePagesMiB, upPagesMiB, backPagesMiB,
                (backPagesMiB - beforePagesMiB) * 100 / std::max(1.0, beforePagesMiB));
    benchsupport::figure("pages_back_memory_change_pct",
                         (backPagesMiB - beforePagesMiB) * 100 / std::max(1.0, beforePagesMiB), "%", "<=10");
    std::printf(
        "  %d cached messages to first paint %.2f ms (target < 50; processor time %.2f; built %.2f, shown %.2f, "
        "painted again %.2f)%s\n",
        kCached, first.paintedMs, first.paintedCpuMs, first.builtMs, first.shownMs, againMs,
        cachedShown ? "" : " [the cached list did not show]");
    benchsupport::figure("cached_to_first_paint_ms", cachedShown ? first.paintedMs : benchsupport::kMissing, "ms",
                         "<50");
    std::printf("  welcome name of %lld characters fitted: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms "
                "(target < 2; the first, with a cold font, %.3f ms), %lld lines at scale %.3f; processor time: "
                "median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                qint64(name.size()), fits.at(fits.size() / 2), fits.at(fits.size() * 99 / 100), fits.last(), firstFit,
                qint64(fitted.lines.size()), fitted.scale, fitCpu.at(fitCpu.size() / 2),
                fitCpu.at(fitCpu.size() * 99 / 100), fitCpu.last());
    benchsupport::figure("welcome_name_fit_median_ms", fits.at(fits.size() / 2), "ms", "<2");
    return 0;
}
