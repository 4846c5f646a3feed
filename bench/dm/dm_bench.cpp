// Direct messages in process, with no server. One program, one section per measure; name sections
// on the command line to run only those.
// - sidebar: 1,000 conversations (sealed previews opened, unread counts, mutes, a blocked partner,
//   groups, requests) mapped into the sidebar's rows: mean and worst of 50 runs (target 5 ms).
// - search: searchDmMessages over 5,000 opened messages, a rare word and a common one: mean and
//   worst of 50 runs (target 10 ms).
// Run: ./bench/dm/bench_dm [sidebar] [search]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/dm/dm_search.h"
#include "core/dm/dm_sidebar_rows.h"

namespace {

constexpr int kConversations = 1000;
constexpr int kMessages = 5000;
constexpr int kRuns = 50;
const qint64 kBaseMs = 1767225600000; // 2026-01-01

QString at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

struct Figures
{
    double meanMs = 0;
    double worstMs = 0;
};

Figures measure(const std::function<void()> &run)
{
    run(); // warm: tables and caches
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    double sum = 0;
    for (double v : ms)
        sum += v;
    return {sum / double(ms.size()), *std::max_element(ms.begin(), ms.end())};
}

void report(const char *what, const Figures &f, double targetMs)
{
    std::printf("%-48s mean %7.3f ms  worst %7.3f ms  (target %.0f ms)\n", what, f.meanMs, f.worstMs, targetMs);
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
            in.presence.insert(QStringLiteral("u%1_0").arg(i), Json{{"status", "away"}, {"last_seen", at(kBaseMs)}});
    }
    in.blocked.insert(QStringLiteral("u13_0"));
    in.selectedId = QStringLiteral("c14");
    in.unread = dm::unreadAfterLoad(in.conversations, in.selectedId);
    qsizetype rows = 0;
    const Figures f = measure([&] { rows = dm::mapSidebar(in).size(); });
    std::printf("sidebar: %d conversations -> %lld rows\n", kConversations, static_cast<long long>(rows));
    report("sidebar rows mapped (1,000 conversations)", f, 5);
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
    report("searchDmMessages, 5,000 messages, rare word", measure([&] {
               rare = dm::searchDmMessages(messages, QStringLiteral("zephyr"), QStringLiteral("me")).size();
           }),
           10);
    report("searchDmMessages, 5,000 messages, common word", measure([&] {
               common = dm::searchDmMessages(messages, QStringLiteral("weekend"), QStringLiteral("me")).size();
           }),
           10);
    std::printf("search: %lld and %lld matches\n", static_cast<long long>(rare), static_cast<long long>(common));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Sections in order; the conversation view's measures join this table.
    const std::vector<std::pair<QString, std::function<void()>>> sections{
        {QStringLiteral("sidebar"), sidebar},
        {QStringLiteral("search"), search},
    };
    QStringList wanted = app.arguments().mid(1);
    for (const auto &[name, run] : sections)
        if (wanted.isEmpty() || wanted.contains(name))
            run();
    return 0;
}
