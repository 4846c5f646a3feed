// Direct messages in process. One program, one section per measure; name sections on the command
// line to run only those.
// - sidebar: 1,000 conversations (sealed previews opened, unread counts, mutes, a blocked partner,
//   groups, requests) mapped into the sidebar's rows: mean and worst of 50 runs (target 5 ms).
// - search: searchDmMessages over 5,000 opened messages, a rare word and a common one: mean and
//   worst of 50 runs (target 10 ms).
// - view: an encrypted conversation whose 1,000 sealed messages this device opened are in the
//   conversation cache: from making its view to the list's first painted frame (the first opening
//   and the median of 10 more, target 100 ms), then the mean and worst frame scrolling from the
//   newest message to the oldest, one wheel notch per painted frame (target 16 ms); each with the
//   main thread's processor time beside the wall time.
// - page: a page reply of 100 sealed messages read and opened with the conversation key at hand
//   (real envelopes, the opener's memory of opened messages empty): mean and worst of 50
//   (target 10 ms). The conversation keys come from a scripted peer on a loopback port.
// Run: QT_QPA_PLATFORM=offscreen ./bench/dm/bench_dm [sidebar] [search] [view] [page]
#include <QApplication>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/context/app_context.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/message_body.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_search.h"
#include "core/dm/dm_service.h"
#include "core/dm/dm_sidebar_rows.h"
#include "core/services/caps.h"
#include "e2ee_peer.h"
#include "features/chat/chat_list_view.h"
#include "features/dm/dm_view.h"
#include "kit/theme/appearance_host.h"

namespace {

constexpr int kConversations = 1000;
constexpr int kMessages = 5000;
constexpr int kRuns = 50;
const qint64 kBaseMs = 1767225600000; // 2026-01-01

QString at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

using benchsupport::Stopwatch;

struct Figures
{
    double meanMs = 0;
    double worstMs = 0;
    double cpuMeanMs = 0;
    double cpuWorstMs = 0;
};

Figures measure(const std::function<void()> &run)
{
    // Warm: tables and caches, and the heap. The first runs grow the heap, and a page touched
    // for the first time faults in (several milliseconds for a large result), which a program
    // running for a while has long done.
    for (int i = 0; i < 3; ++i)
        run();
    std::vector<double> ms;
    std::vector<double> cpu;
    for (int i = 0; i < kRuns; ++i) {
        Stopwatch t;
        t.start();
        run();
        ms.push_back(t.wallMs());
        cpu.push_back(t.cpuMs());
    }
    const auto mean = [](const std::vector<double> &v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return sum / double(v.size());
    };
    return {mean(ms), *std::max_element(ms.begin(), ms.end()), mean(cpu), *std::max_element(cpu.begin(), cpu.end())};
}

void report(const char *what, const char *name, const Figures &f, double targetMs)
{
    std::printf("%-48s mean %7.3f ms  worst %7.3f ms  (target %.0f ms; processor time: mean %.3f, worst %.3f)\n", what,
                f.meanMs, f.worstMs, targetMs, f.cpuMeanMs, f.cpuWorstMs);
    benchsupport::figure(name, f.meanMs, "ms", "<" + std::to_string(int(targetMs)));
}

void sidebar()
{
    dm::SidebarInput in;
    in.me = QStringLiteral("me");
    in.now = QDateTime::fromMSecsSinceEpoch(kBaseMs + 30LL * 24 * 3600 * 1000);
    in.ownName = QStringLiteral("Me");
    for (int i = 0; i < kConversations; ++i) {
        const QString id = QStringLiteral("c%1").arg(i);
        Json participants = Json::array({Json{{"user_id", "me"}, {"username", "me"}}});
        const int others = i % 20 == 0 ? 4 : 1;
        for (int k = 0; k < others; ++k)
            participants.push_back(Json{{"user_id", QStringLiteral("u%1_%2").arg(i).arg(k)},
                                        {"username", QStringLiteral("user%1").arg(i)},
                                        {"display_name", QStringLiteral("Person number %1").arg(i)},
                                        {"avatar_url", QStringLiteral("/avatars/%1.png").arg(i)},
                                        {"status", "online"},
                                        {"last_seen", at(kBaseMs)}});
        Json last{{"id", QStringLiteral("m%1").arg(i)},
                  {"conversation_id", id},
                  {"sender_id", i % 2 ? "me" : "other"},
                  {"created_at", at(kBaseMs + qint64(i) * 3600 * 1000)},
                  {"content", QStringLiteral("the last words said in conversation %1, opened on this device").arg(i)}};
        if (i % 3 == 0) {
            last["content_enc"] = "c2VhbGVk";
            last["_enc_state"] = i % 9 == 0 ? "noKey" : "ok";
        }
        Json c{{"id", id},
               {"participants", participants},
               {"is_group", others > 1},
               {"is_self", i == 500},
               {"request_pending", i % 50 == 7},
               {"unread_count", i % 7 == 0 ? i : 0},
               {"updated_at", at(kBaseMs)},
               {"last_message", last}};
        in.conversations.append(Conversation::fromJson(c));
        if (i % 11 == 0)
            in.muted.insert(id);
        if (i % 5 == 0)
            in.presence.insert(
                QStringLiteral("u%1_0").arg(i),
                User::fromJson(
                    Json{{"id", QStringLiteral("u%1_0").arg(i)}, {"status", "away"}, {"last_seen", at(kBaseMs)}}));
    }
    in.blocked.insert(QStringLiteral("u13_0"));
    in.selectedId = QStringLiteral("c14");
    in.unread = dm::unreadAfterLoad(in.conversations, in.selectedId);
    qsizetype rows = 0;
    const Figures f = measure([&] { rows = dm::mapSidebar(in).size(); });
    std::printf("sidebar: %d conversations -> %lld rows\n", kConversations, static_cast<long long>(rows));
    report("sidebar rows mapped (1,000 conversations)", "sidebar_rows_mean_ms", f, 5);
}

void search()
{
    QList<DmMessage> messages;
    for (int i = 0; i < kMessages; ++i) {
        Json m{{"id", QStringLiteral("m%1").arg(i)},
               {"conversation_id", "c1"},
               {"sender_id", i % 2 ? "me" : "u2"},
               {"created_at", at(kBaseMs + qint64(i) * 60000)},
               {"content", QStringLiteral("Message %1 with a few ordinary words about the weekend plans").arg(i)}};
        if (i % 2)
            m["_enc_state"] = "ok";
        if (i % 997 == 0)
            m["content"] = "the Zephyr word appears here";
        messages.append(DmMessage::fromJson(m));
    }
    qsizetype rare = 0;
    qsizetype common = 0;
    report("searchDmMessages, 5,000 messages, rare word", "search_rare_mean_ms", measure([&] {
               rare = dm::searchDmMessages(messages, QStringLiteral("zephyr"), QStringLiteral("me")).size();
           }),
           10);
    report("searchDmMessages, 5,000 messages, common word", "search_common_mean_ms", measure([&] {
               common = dm::searchDmMessages(messages, QStringLiteral("weekend"), QStringLiteral("me")).size();
           }),
           10);
    std::printf("search: %lld and %lld matches\n", static_cast<long long>(rare), static_cast<long long>(common));
}

// --- The conversation view and its pages ---

constexpr int kCached = 1000;
constexpr int kPage = 100;
constexpr int kOpens = 10;
constexpr double kScrollStepPx = 120; // one wheel notch
const QSize kWindow(1100, 800);

// A session signed in as e2eetest::kOwn against a scripted peer, encryption offered. Requests the
// peer has no route for are answered 404.
class SignedIn : public e2eetest::E2eePeer
{
public:
    bool start() { return startSignedIn(); }
    ~SignedIn() { stopPeerSession(); }
    SessionContext &session() { return fx->session(); }
    testpeer::TestPeer &server() { return *peer; }
    using E2eePeer::e2ee;
    Preferences &preferences() { return fx->app().preferences(); }
    AppContext &app() { return fx->app(); }
};

// The text of message `i`: short lines, longer paragraphs, a link, a little markup.
QString textOf(int i)
{
    switch (i % 6) {
    case 0:
        return QStringLiteral("ok, see you at %1").arg(i % 12 + 1);
    case 1:
        return QStringLiteral("did you get the photos from the weekend? number %1 is the best one").arg(i);
    case 2:
        return QStringLiteral("**really** good idea, let's do that _after_ lunch");
    case 3:
        return QStringLiteral("here is the page I mentioned https://example.org/notes/%1").arg(i);
    case 4:
        return QStringLiteral("a longer paragraph that wraps over a few lines in a normal window, the kind of thing "
                              "people write when they explain a plan properly (%1)")
            .arg(i);
    default:
        return QStringLiteral("😀 haha");
    }
}

// The client message id of message `i` (the sealed body names it).
QString cidOf(int i)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
}

// Message `i` of the conversation as the service stores it: sealed under epoch 1 of `key`, sent
// by the two sides in runs of one to three.
Json sealedJson(int i, const crypto::SecretBytes &key)
{
    const QString sender = (i / 3 + i % 2) % 2 ? e2eetest::kOwn : e2eetest::kPeer;
    crypto::MessageBody body;
    body.cid = cidOf(i);
    body.ts = kBaseMs + qint64(i) * 37000;
    body.t = textOf(i);
    Json m{{"id", QStringLiteral("m%1").arg(i)},
           {"conversation_id", e2eetest::kConv},
           {"sender_id", sender},
           {"content", ""},
           {"content_enc", crypto::sealMessage(e2eetest::kConv, key, 1, body.toBytes(), sender)},
           {"enc_v", 1},
           {"client_msg_id", body.cid},
           {"created_at", at(body.ts)}};
    if (i % 9 == 5 && i > 0)
        m["reply_to_id"] = QStringLiteral("m%1").arg(i - 1);
    return m;
}

// What the conversation cache holds after this device opened message `i`.
DmMessage openedMessage(int i, const crypto::SecretBytes &key)
{
    Json m = sealedJson(i, key);
    m["content"] = textOf(i);
    m["_enc_state"] = "ok";
    return DmMessage::fromJson(m);
}

Json conversationJson()
{
    return Json{{"id", e2eetest::kConv},
                {"e2ee_since", at(kBaseMs)},
                {"participants",
                 Json::array({Json{{"user_id", e2eetest::kOwn}, {"username", "me"}},
                              Json{{"user_id", e2eetest::kPeer}, {"username", "bea"}, {"display_name", "Bea"}}})}};
}

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void view()
{
    SignedIn signedIn;
    if (!signedIn.start()) {
        std::printf("view: the scripted peer did not listen\n");
        return;
    }
    // The first page never answers, so the cached list stays what the view shows and no retry
    // runs while frames are timed.
    signedIn.server().route("GET", QStringLiteral("/dm/conversations/%1/messages").arg(e2eetest::kConv),
                            testpeer::Reply::noAnswer());
    const crypto::SecretBytes key = e2eetest::keyOf('1');
    QList<DmMessage> cached;
    for (int i = 0; i < kCached; ++i)
        cached.append(openedMessage(i, key));
    const Conversation conversation = Conversation::fromJson(conversationJson());
    dm::DMService &service = signedIn.session().dms();

    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(kWindow);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    QApplication::processEvents();

    // Each opening: the cache as this device left it, a new view, its list's first frame painted.
    std::unique_ptr<dm_view::DmView> shown;
    std::vector<double> opens;
    std::vector<double> openCpu;
    double firstOpen = 0;
    double firstOpenCpu = 0;
    double firstBuilt = 0;
    double firstLaidOut = 0;
    bool allShown = true;
    for (int run = 0; run <= kOpens; ++run) {
        shown.reset();
        QApplication::processEvents();
        service.setCachedMessages(e2eetest::kConv, cached);
        Stopwatch t;
        t.start();
        shown = std::make_unique<dm_view::DmView>(signedIn.session(), conversation);
        const double built = t.wallMs();
        layout->addWidget(shown.get());
        shown->show();
        layout->activate();
        const double laidOut = t.wallMs();
        shown->list()->viewport()->repaint();
        const double ms = t.wallMs();
        const double cpu = t.cpuMs();
        allShown = allShown && shown->state().messages().size() == kCached && shown->list()->visibleIds().size() > 1;
        if (run == 0) {
            firstOpen = ms;
            firstOpenCpu = cpu;
            firstBuilt = built;
            firstLaidOut = laidOut;
        } else {
            opens.push_back(ms);
            openCpu.push_back(cpu);
        }
    }

    // Newest to oldest, one wheel notch per frame, each painted at once.
    ChatListView &list = *shown->list();
    std::vector<double> frames;
    std::vector<double> frameCpu;
    for (double offset = kScrollStepPx; offset < list.maxOffset(); offset += kScrollStepPx) {
        Stopwatch t;
        t.start();
        list.setOffset(offset);
        list.viewport()->repaint();
        frames.push_back(t.wallMs());
        frameCpu.push_back(t.cpuMs());
    }
    const auto mean = [](const std::vector<double> &v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0 : sum / double(v.size());
    };
    const auto worstOf = [](const std::vector<double> &v) {
        return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
    };
    const auto worst = std::max_element(frames.begin(), frames.end());
    std::printf("view: %d sealed messages opened on this device, in the conversation cache%s\n", kCached,
                allShown ? "" : " [the cached list did not show]");
    std::printf("%-48s first %7.3f ms  median %7.3f ms  (target 100 ms; processor time: first %.3f, median %.3f; the "
                "first built %.2f, laid out %.2f)\n",
                "cache to first paint", firstOpen, medianOf(opens), firstOpenCpu, medianOf(openCpu), firstBuilt,
                firstLaidOut);
    benchsupport::figure("view_cache_to_first_paint_first_ms", allShown ? firstOpen : benchsupport::kMissing, "ms",
                         "<100");
    benchsupport::figure("view_cache_to_first_paint_median_ms", allShown ? medianOf(opens) : benchsupport::kMissing,
                         "ms", "<100");
    std::printf("%-48s mean %7.3f ms  worst %7.3f ms  (target 16 ms; processor time: mean %.3f, worst %.3f), %lld "
                "frames, the worst wall time at %lld\n",
                "scrolling frame, newest to oldest", mean(frames), worstOf(frames), mean(frameCpu), worstOf(frameCpu),
                static_cast<long long>(frames.size()), static_cast<long long>(worst - frames.begin()));
    benchsupport::figure("view_scroll_frame_mean_ms", mean(frames), "ms", "<16");
    benchsupport::figure("view_scroll_frame_worst_ms", worstOf(frames), "ms", "<16");
}

void page()
{
    using namespace e2eetest;
    SignedIn signedIn;
    if (!signedIn.start()) {
        std::printf("page: the scripted peer did not listen\n");
        return;
    }
    // The conversation key of epoch 1, wrapped to this device's identity and ready in the store.
    FakeHolder holder;
    crypto::ConversationKeyStore keys([app = &signedIn.app()] { return caps::e2ee(app->mode()); },
                                      signedIn.e2ee().keysApi(), signedIn.e2ee().identityPins(), signedIn.preferences(),
                                      signedIn.app().clock(), holder, [] { return std::optional<QString>(kOwn); });
    signedIn.server().route("GET", "/keys/users",
                            testpeer::Reply::json(200, users({record(kOwn, "k-own", holder.id->publicKeyBase64()),
                                                              record(kPeer, "k-peer", blobOf('b'))})));
    signedIn.server().route("GET", keysPath(),
                            testpeer::Reply::json(200, rows({row(1, keyOf('1'), *holder.id, kOwn, *holder.id)})));
    if (testsupport::await(keys.prepare(kConv, true, false, kPeer)).kind != crypto::ConvKeyState::Kind::ready) {
        std::printf("page: the conversation key was not ready\n");
        return;
    }
    Json list = Json::array();
    for (int i = 0; i < kPage; ++i)
        list.push_back(sealedJson(i, keyOf('1')));
    const QByteArray reply = jsonBytes(Json{{"messages", list}, {"has_more", true}});

    // The reply's bytes to opened messages, as a page load does once the reply is in; each run with
    // an opener that remembers nothing opened yet.
    qsizetype opened = 0;
    const Figures f = measure([&] {
        crypto::DmCrypto opener(holder, keys);
        const dm::RawPage raw = dm::readPage(json::parse(reply).value_or(Json()), kPage);
        if (dm::epochsIn(raw.messages).isEmpty())
            return;
        const QList<DmMessage> messages = opener.openAll(raw.messages);
        opened = std::count_if(messages.begin(), messages.end(),
                               [](const DmMessage &m) { return m.encState() == EncState::ok; });
    });
    std::printf("page: %lld of %d sealed messages opened\n", static_cast<long long>(opened), kPage);
    report("a 100-message page read and opened", "page_read_and_opened_mean_ms", f, 10);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    (new AppearanceHost(testsupport::app().ui().theme(), &app))->install();
    const std::vector<std::pair<QString, std::function<void()>>> sections{
        {QStringLiteral("sidebar"), sidebar},
        {QStringLiteral("search"), search},
        {QStringLiteral("view"), view},
        {QStringLiteral("page"), page},
    };
    QStringList wanted = app.arguments().mid(1);
    for (const auto &[name, run] : sections)
        if (wanted.isEmpty() || wanted.contains(name))
            run();
    return 0;
}
