// The conversation sidebar without widgets: the rows as a table of cases, and the state against the
// scripted peer on manual timers (loads coalescing, retries, unread counts between loads, a refused
// mute undone and said, accepting a request).
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

#include "core/api/api_clients.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/dm/dm_search.h"
#include "core/dm/dm_sidebar_rows.h"
#include "core/dm/dm_sidebar_state.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "peer_session.h"
#include "scoped_time_zone.h"
#include "test_registry.h"

using namespace dm;
using namespace std::chrono_literals;
using testpeer::Reply;
using testsupport::await;

namespace {

const QDateTime kNow(QDate(2026, 3, 12), QTime(12, 0), Qt::LocalTime);

QString utc(const QDateTime &local)
{
    return local.toUTC().toString(Qt::ISODate);
}

const QString kHourAgo = utc(kNow.addSecs(-3600));

Json person(const QString &id, const QString &name)
{
    return Json{{"user_id", id}, {"username", name.toLower()}, {"display_name", name}};
}

// A conversation of `me` with the others; `extra` is merged in.
Json conversation(const QString &id, const QStringList &others, Json extra = Json::object())
{
    Json participants = Json::array({person("me", "Ann")});
    for (const QString &o : others)
        participants.push_back(person(o, o.at(0).toUpper() + o.mid(1)));
    Json c{{"id", id}, {"participants", participants}, {"updated_at", kHourAgo}};
    c.update(extra);
    return c;
}

Json lastMessage(const QString &content, const QString &at, Json extra = Json::object())
{
    Json m{{"id", "last"}, {"conversation_id", "x"}, {"sender_id", "bob"}, {"content", content}, {"created_at", at}};
    m.update(extra);
    return m;
}

// One line per row: "id|name|preview|time|badge", with "|muted", "|selected", "|locked" when set.
QStringList describeDmSidebar(const QList<SidebarRow> &rows)
{
    QStringList out;
    for (const SidebarRow &r : rows) {
        QString line = r.id + u'|' + r.name + u'|' + r.preview + u'|' + r.timeText + u'|' + r.unreadBadge;
        if (r.muted)
            line += QStringLiteral("|muted");
        if (r.selected)
            line += QStringLiteral("|selected");
        if (r.previewLocked)
            line += QStringLiteral("|locked");
        out.append(line);
    }
    return out;
}

QString days(int n)
{
    return i18n::trArgs(QStringLiteral("time_short_days"), {{QStringLiteral("n"), QString::number(n)}});
}

QString hours(int n)
{
    return i18n::trArgs(QStringLiteral("time_short_hours"), {{QStringLiteral("n"), QString::number(n)}});
}

} // namespace

class TestDmSidebarRows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mapping_data()
    {
        QTest::addColumn<QList<Json>>("conversations");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("expected");
        const QString self =
            i18n::trArgs(QStringLiteral("dm_self_name"), {{QStringLiteral("name"), QStringLiteral("Ann")}});
        const QString selfRow = QStringLiteral("self|") + self + QStringLiteral("|||");

        QTest::newRow("nothing loaded: the pending self row alone")
            << QList<Json>{} << QString()
            << QStringList{
                   QStringLiteral("self|") +
                   i18n::trArgs(QStringLiteral("dm_self_name"), {{QStringLiteral("name"), QStringLiteral("Own")}}) +
                   QStringLiteral("|||")};
        QTest::newRow("self first wherever it came, the rest in the service's order")
            << QList<Json>{conversation("c1", {"bob"}), conversation("s", {}, {{"is_self", true}}),
                           conversation("c2", {"cat"})}
            << QString()
            << QStringList{QStringLiteral("s|") + self + QStringLiteral("|||"), "c1|Bob||" + hours(1) + "|",
                           "c2|Cat||" + hours(1) + "|"};
        QTest::newRow("a blocked partner is hidden, a group with them stays")
            << QList<Json>{conversation("c1", {"eve"}), conversation("g", {"eve", "bob"}, {{"is_group", true}}),
                           conversation("g2", {"bob"}, {{"is_group", true}, {"name", "  Band  "}})}
            << QString() << QStringList{selfRow, "g|Eve, Bob||" + hours(1) + "|", "g2|Band||" + hours(1) + "|"};
        QTest::newRow("badges: 99, 99+ above, none when selected; muted still counts")
            << QList<Json>{conversation("c1", {"bob"}, {{"unread_count", 99}}),
                           conversation("c2", {"cat"}, {{"unread_count", 100}}),
                           conversation("c3", {"dan"}, {{"unread_count", 4}}),
                           conversation("m", {"fay"}, {{"unread_count", 2}})}
            << QStringLiteral("c3")
            << QStringList{selfRow, "c1|Bob||" + hours(1) + "|99", "c2|Cat||" + hours(1) + "|99+",
                           "c3|Dan||" + hours(1) + "||selected", "m|Fay||" + hours(1) + "|2|muted"};
        QTest::newRow("a sealed preview this device cannot open; a call line")
            << QList<Json>{conversation(
                               "c1", {"bob"},
                               {{"last_message", lastMessage("", kHourAgo, {{"content_enc", "AAAA"}, {"enc_v", 1}})}}),
                           conversation(
                               "c2", {"cat"},
                               {{"last_message",
                                 lastMessage("hi", kHourAgo, {{"content_enc", "AAAA"}, {"_enc_state", "noKey"}})}}),
                           conversation("c3", {"dan"},
                                        {{"last_message", lastMessage("", kHourAgo, {{"kind", "call"}})}}),
                           conversation("c4", {"fay"}, {{"last_message", lastMessage("plain words", kHourAgo)}})}
            << QString()
            << QStringList{selfRow,
                           "c1|Bob|" + i18n::tr(QStringLiteral("dm_sidebar_encrypted")) + "|" + hours(1) + "||locked",
                           "c2|Cat|" + i18n::tr(QStringLiteral("dm_sidebar_encrypted")) + "|" + hours(1) + "||locked",
                           "c3|Dan|" + i18n::tr(QStringLiteral("dm_sidebar_call")) + "|" + hours(1) + "|",
                           "c4|Fay|plain words|" + hours(1) + "|"};
        QTest::newRow("6 d 23 h is a short span, 7 d the local day/month")
            << QList<Json>{conversation("c1", {"bob"}, {{"updated_at", utc(kNow.addSecs(-(6 * 24 + 23) * 3600))}}),
                           conversation("c2", {"cat"}, {{"updated_at", utc(kNow.addDays(-7))}})}
            << QString() << QStringList{selfRow, "c1|Bob||" + days(6) + "|", "c2|Cat||5/3|"};
        QTest::newRow("a partner without a display name, or an empty one, by the username")
            << QList<Json>{conversation("c1", {"bob"},
                                        {{"participants", Json::array({person("me", "Ann"),
                                                                       Json{{"user_id", "bob"}, {"username", "bob"},
                                                                            {"display_name", ""}}})}}),
                           conversation("c2", {"cat"},
                                        {{"participants", Json::array({person("me", "Ann"),
                                                                       Json{{"user_id", "cat"}, {"username", "cat"}}})}})}
            << QString() << QStringList{selfRow, "c1|bob||" + hours(1) + "|", "c2|cat||" + hours(1) + "|"};
        QTest::newRow("requests under their heading, after the conversations")
            << QList<Json>{conversation("r1", {"zed"}, {{"request_pending", true}}), conversation("c1", {"bob"})}
            << QString()
            << QStringList{selfRow, "c1|Bob||" + hours(1) + "|",
                           "requests|" + i18n::tr(QStringLiteral("dm_sidebar_requests")) + "|||",
                           "r1|Zed||" + hours(1) + "|"};
    }
    void mapping()
    {
        QFETCH(QList<Json>, conversations);
        QFETCH(QString, selected);
        QFETCH(QStringList, expected);
        SidebarInput in;
        for (const Json &c : conversations)
            in.conversations.append(Conversation::fromJson(c));
        in.me = QStringLiteral("me");
        if (!selected.isEmpty())
            in.selectedId = selected;
        in.unread = unreadAfterLoad(in.conversations, in.selectedId);
        in.unread.insert(selected, 3); // a local count of the open conversation never shows
        in.muted = {QStringLiteral("m")};
        in.blocked = {QStringLiteral("eve")};
        in.ownName = QStringLiteral("Own");
        in.now = kNow;
        QCOMPARE(describeDmSidebar(mapSidebar(in)), expected);
    }

    // A row's day and month are those where the user is: 20:30 UTC on 4 March is the 5th nine hours
    // ahead of UTC, and the 4th five hours behind it.
    void localDates_data()
    {
        QTest::addColumn<QString>("tz");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nine hours ahead") << "JST-9"
                                          << "5/3";
        QTest::newRow("five hours behind") << "EST5"
                                           << "4/3";
    }
    void localDates()
    {
        QFETCH(QString, tz);
        QFETCH(QString, expected);
        const testsupport::ScopedTimeZone zone(tz.toLatin1().constData());
        SidebarInput in;
        in.conversations.append(
            Conversation::fromJson(conversation("c1", {"bob"}, {{"updated_at", "2026-03-04T20:30:00Z"}})));
        in.me = QStringLiteral("me");
        in.now = QDateTime(QDate(2026, 3, 12), QTime(3, 0), Qt::UTC);
        const QList<SidebarRow> rows = mapSidebar(in);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).timeText, expected);
    }

    // The rows of one mapping share their time texts: several rows that show the same text, rows on
    // either side of each unit's edge and a time ahead of now each read as the formula alone says.
    void timeTextsAgreeWithTheFormula_data()
    {
        QTest::addColumn<QList<qint64>>("agoSeconds"); // last change this long before now
        const qint64 m = 60;
        const qint64 h = 60 * m;
        const qint64 d = 24 * h;
        QTest::newRow("ahead and under a minute") << QList<qint64>{-3 * h, -1, 0, 1, 59, 60, 61, 119};
        QTest::newRow("minutes and the hour's edge") << QList<qint64>{5 * m, 5 * m + 30, 59 * m, 59 * m + 59, h, h + 1};
        QTest::newRow("hours and the day's edge")
            << QList<qint64>{2 * h, 2 * h + 7 * m, 2 * h + 59 * m, 23 * h + 59 * m, d, d + 1};
        QTest::newRow("days and the local date") << QList<qint64>{
            3 * d, 3 * d + 5 * h, 6 * d + 23 * h + 59 * m, 7 * d, 7 * d + 1, 40 * d, 40 * d + 5 * m, 40 * d + 13 * h};
    }
    void timeTextsAgreeWithTheFormula()
    {
        QFETCH(QList<qint64>, agoSeconds);
        SidebarInput in;
        in.me = QStringLiteral("me");
        in.now = kNow;
        QList<QDateTime> times;
        // Each set twice, the second time in reverse, so a text made for one row serves another.
        QList<qint64> order = agoSeconds;
        std::reverse(order.begin(), order.end());
        order = agoSeconds + order;
        for (qsizetype i = 0; i < order.size(); ++i) {
            times.append(kNow.addSecs(-order.at(i)));
            in.conversations.append(Conversation::fromJson(
                conversation(QStringLiteral("c%1").arg(i), {"bob"}, {{"updated_at", utc(times.last())}})));
        }
        const QList<SidebarRow> rows = mapSidebar(in);
        QCOMPARE(rows.size(), times.size() + 1);
        for (qsizetype i = 0; i < times.size(); ++i)
            QCOMPARE(rows.at(i + 1).timeText, conversationTimeText(times.at(i), kNow));
    }

    // The host is handed the row's conversation whole (its last message too, where the preview
    // stood in before), the partner as the row shows them, and the badge.
    void openedRowHandsOverTheRecord()
    {
        SidebarInput in;
        in.conversations = {
            Conversation::fromJson(conversation("c1", {"bob"},
                                                {{"unread_count", 5},
                                                 {"e2ee_since", "2026-01-01T00:00:00Z"},
                                                 {"last_message", lastMessage("see you", "2026-03-12T11:00:00Z")}}))};
        in.me = QStringLiteral("me");
        in.unread = unreadAfterLoad(in.conversations, std::nullopt);
        in.presence.insert(
            QStringLiteral("bob"),
            User::fromJson(Json{{"id", "bob"}, {"status", "busy"}, {"last_seen", "2026-03-12T11:59:00Z"}}));
        in.now = kNow;
        const QList<SidebarRow> rows = mapSidebar(in);
        QCOMPARE(rows.size(), 2);
        const OpenedConversation opened = openedConversation(rows.at(1), 5);
        const Conversation &back = opened.conversation;
        QCOMPARE(back.id(), QStringLiteral("c1"));
        QCOMPARE(back.participants().size(), 2);
        QCOMPARE(back.e2eeSince(), std::optional<QString>(QStringLiteral("2026-01-01T00:00:00Z")));
        QVERIFY(back.lastMessage());
        QCOMPARE(back.lastMessage()->content(), QStringLiteral("see you"));
        QVERIFY(opened.partner);
        QCOMPARE(opened.partner->id(), QStringLiteral("bob"));
        QCOMPARE(opened.partner->displayName(), std::optional<QString>(QStringLiteral("Bob")));
        QCOMPARE(opened.partner->status(), QStringLiteral("busy"));
        QCOMPARE(opened.partner->username(), QStringLiteral("bob"));
        QCOMPARE(opened.unread, std::optional<int>(5));
    }
};

class TestDmSidebarState : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;
    std::unique_ptr<DmSidebarState> state;

    int gets() const { return peer->count("GET", "/dm/conversations"); }
    void listReply(const QList<Json> &conversations)
    {
        Json list = Json::array();
        for (const Json &c : conversations)
            list.push_back(c);
        peer->route("GET", "/dm/conversations",
                    Reply::json(200, QByteArray::fromStdString(Json{{"conversations", list}}.dump())));
    }
    void startState()
    {
        state = std::make_unique<DmSidebarState>(sidebarServicesOf(fx->session()));
        QSignalSpy loaded(state.get(), &DmSidebarState::loaded);
        state->start();
        QVERIFY(loaded.wait());
        testsupport::deliverQueued();
    }
    static Json frame(const QString &conversationId, const QString &sender)
    {
        return Json{{"type", "new_message"},
                    {"message", Json{{"id", "n"}, {"conversation_id", conversationId}, {"sender_id", sender}}}};
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        timers = std::make_unique<testsupport::ManualTimers>();
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        peer->route("GET", "/settings", Reply::json(200, R"({"data":[]})"));
        peer->route("PUT", "/dm/conversations/c2/read", Reply::json(200, "{}"));
    }
    void cleanup()
    {
        state.reset();
        timers.reset();
        stopPeerSession();
    }

    // Five frames in one turn: the badge counts them all in one mapping, and they cost one load
    // running and one trailing, whose answer (the service's count) replaces the local count.
    void framesCoalesce()
    {
        listReply({conversation("c2", {"bob"})});
        startState();
        QCOMPARE(gets(), 1);
        QSignalSpy loaded(state.get(), &DmSidebarState::loaded);
        const int maps = state->mapCount();
        for (int i = 0; i < 5; ++i)
            state->onNewMessage(frame("c2", "bob"));
        state->onNewMessage(frame("c2", "me")); // own messages never count
        QCoreApplication::sendPostedEvents(state.get(), QEvent::MetaCall);
        QCOMPARE(state->mapCount(), maps + 1);
        QCOMPARE(state->row("c2")->unreadBadge, QStringLiteral("5"));
        QTRY_COMPARE(loaded.size(), 2);
        testsupport::deliverQueued();
        QCOMPARE(gets(), 3);
        QCOMPARE(state->row("c2")->unread, 0);
    }

    // A change heard while a load runs queues one more load; its answer, the newest, is the list
    // that stays, after the running load's older answer.
    void newestLoadApplies()
    {
        listReply({conversation("c1", {"bob"})});
        startState();
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeOnce(
            "GET", "/dm/conversations",
            Reply::json(200, QByteArray::fromStdString(
                                 Json{{"conversations", Json::array({conversation("c1", {"bob"})})}}.dump()))
                .heldBy(gate));
        QSignalSpy loaded(state.get(), &DmSidebarState::loaded);
        state->requestLoad();
        QVERIFY(peer->waitForRequests("GET", "/dm/conversations", 2));
        state->onNewMessage(frame("c2", "cat")); // heard while the load runs
        listReply({conversation("c1", {"bob"}), conversation("c2", {"cat"})});
        gate->open();
        QTRY_COMPARE(loaded.size(), 2);
        testsupport::deliverQueued();
        QCOMPARE(gets(), 3);
        QVERIFY(state->row("c2"));
        QCOMPARE(state->rows().size(), 3);
    }

    // The open conversation neither counts nor shows a badge; selecting one clears it and marks it read.
    void selectedNeverCounts()
    {
        listReply({conversation("c2", {"bob"}, {{"unread_count", 3}})});
        startState();
        QCOMPARE(state->row("c2")->unread, 3);
        state->setSelected(QStringLiteral("c2"));
        state->onNewMessage(frame("c2", "bob"));
        testsupport::deliverQueued();
        QCOMPARE(state->row("c2")->unread, 0);
        QTRY_COMPARE(peer->count("PUT", "/dm/conversations/c2/read"), 1);
    }

    // The host's unread count of the home button goes to 0 only once no conversation is left
    // unread: opening one of two leaves the other counting; opening the second clears it.
    void unreadSeenOnlyWhenNothingIsLeft()
    {
        listReply({conversation("c2", {"bob"}, {{"unread_count", 3}}), conversation("c3", {"cat"}, {{"unread_count", 1}})});
        peer->route("PUT", "/dm/conversations/c3/read", Reply::json(200, "{}"));
        startState();
        QSignalSpy seen(state.get(), &DmSidebarState::unreadSeen);
        QVERIFY(state->open(QStringLiteral("c2")));
        state->setSelected(QStringLiteral("c2"));
        QCOMPARE(seen.size(), 0);
        state->setSelected(QStringLiteral("c3"));
        QCOMPARE(seen.size(), 1);
        // A message heard in the other conversation counts again; reading it clears it again.
        state->onNewMessage(frame("c2", "bob"));
        state->setSelected(QStringLiteral("c2"));
        QCOMPARE(seen.size(), 2);
    }

    // A failed load with nothing loaded offers the retry row at once; failed loads retry after 2, 4,
    // 6, 8 and 10 s, then stop; the retry row's load that succeeds lists the rows.
    void retriesThenRetryRow()
    {
        peer->route("GET", "/dm/conversations", Reply::json(500, "{}"));
        state = std::make_unique<DmSidebarState>(sidebarServicesOf(fx->session()));
        state->start();
        int maps = 0;
        for (const auto delay : {2s, 4s, 6s, 8s, 10s}) {
            QTRY_COMPARE(timers->activeCount(delay), 1);
            QVERIFY(state->loadFailed());
            QVERIFY(state->rows().isEmpty());
            maps = state->mapCount();
            timers->fire(delay);
        }
        QTRY_COMPARE(gets(), 6);
        QTRY_VERIFY(state->mapCount() > maps); // the last failed load has ended
        QVERIFY(state->loadFailed());
        QVERIFY(state->rows().isEmpty());
        QVERIFY(!state->loading());
        listReply({conversation("c2", {"bob"})});
        QSignalSpy loaded(state.get(), &DmSidebarState::loaded);
        state->requestLoad(false);
        QVERIFY(state->loading()); // the retry row's load shows that it runs
        QVERIFY(loaded.wait());
        testsupport::deliverQueued();
        QVERIFY(!state->loadFailed());
        QCOMPARE(state->rows().size(), 2);
    }

    // A partner's fetched profile names the row and reaches the host as the record the service
    // read, with everything it wears (a banner too, which the record's own JSON form leaves out).
    void partnerProfileReachesTheHostWhole()
    {
        peer->routeHandler("POST", "/profiles/batch", [](const testpeer::Request &) {
            const Json bob{
                {"id", "bob"},        {"username", "bob"},      {"display_name", "Bob Brown"},
                {"status", "online"}, {"worn_banner_id", "b7"}, {"avatar_url", "https://img.example/bob.png"}};
            return Reply::json(200, json::dump(Json{{"profiles", Json::array({bob})}}));
        });
        peer->route("GET", "/profiles/bob", Reply::json(500, "{}"));
        listReply({conversation("c2", {"bob"})});
        state = std::make_unique<DmSidebarState>(sidebarServicesOf(fx->session()));
        QList<User> heard;
        connect(state.get(), &DmSidebarState::partnerProfile, this,
                [&heard](const QString &, const User &user) { heard.append(user); });
        state->start();
        QTRY_COMPARE(heard.size(), 1);
        const User &bob = heard.first();
        QCOMPARE(bob.id(), QStringLiteral("bob"));
        QCOMPARE(bob.displayName(), std::optional<QString>(QStringLiteral("Bob Brown")));
        QVERIFY(bob.worn().keys);
        QCOMPARE(bob.worn().keys->value("worn_banner_id", std::string()), std::string("b7"));
        QTRY_COMPARE(state->row(QStringLiteral("c2"))->name, QStringLiteral("Bob Brown"));
        QCOMPARE(state->row(QStringLiteral("c2"))->avatarUrl,
                 std::optional<QString>(QStringLiteral("https://img.example/bob.png")));
        QCOMPARE(state->row(QStringLiteral("c2"))->status, std::optional<QString>(QStringLiteral("online")));
    }

    // The partners' presence comes from their profiles: asked for after a load and again on the
    // 30 s timer; a refresh that fails asks again after 2 s, then 4 s, and one that works leaves
    // only the 30 s timer, its next failure starting again at 2 s.
    void presenceRefreshes()
    {
        qint64 clock = QDateTime::currentMSecsSinceEpoch();
        fx->app().setClock([&clock] { return clock; });
        QString status = QStringLiteral("online");
        bool failing = false;
        peer->routeHandler("POST", "/profiles/batch", [&](const testpeer::Request &) {
            if (failing)
                return Reply::json(500, "{}");
            const Json bob{{"id", "bob"}, {"username", "bob"}, {"status", status.toStdString()}};
            return Reply::json(200, json::dump(Json{{"profiles", Json::array({bob})}}));
        });
        peer->route("GET", "/profiles/bob", Reply::json(500, "{}"));
        const auto batches = [this] { return peer->count("POST", "/profiles/batch"); };
        const auto shown = [this] { return state->row(QStringLiteral("c2"))->status.value_or(QString()); };
        listReply({conversation("c2", {"bob"})});
        startState();
        QTRY_COMPARE(shown(), QStringLiteral("online"));
        QCOMPARE(batches(), 1);

        status = QStringLiteral("busy");
        clock += DmSidebarState::kPresenceEvery.count();
        QVERIFY(timers->fire(DmSidebarState::kPresenceEvery));
        QTRY_COMPARE(shown(), QStringLiteral("busy"));
        QCOMPARE(batches(), 2);
        QCOMPARE(timers->activeCount(DmSidebarState::kPresenceEvery), 1);

        failing = true;
        clock += DmSidebarState::kPresenceEvery.count();
        QVERIFY(timers->fire(DmSidebarState::kPresenceEvery));
        QTRY_COMPARE(timers->activeCount(2s), 1);
        QCOMPARE(batches(), 3);
        QVERIFY(timers->fire(2s));
        QTRY_COMPARE(timers->activeCount(4s), 1);
        QCOMPARE(batches(), 4);
        QCOMPARE(shown(), QStringLiteral("busy")); // the last known presence stays

        failing = false;
        status = QStringLiteral("away");
        QVERIFY(timers->fire(4s));
        QTRY_COMPARE(shown(), QStringLiteral("away"));
        QCOMPARE(batches(), 5);
        QCOMPARE(timers->activeCount(8s), 0);
        QCOMPARE(timers->activeCount(DmSidebarState::kPresenceEvery), 1);

        failing = true;
        clock += DmSidebarState::kPresenceEvery.count();
        QVERIFY(timers->fire(DmSidebarState::kPresenceEvery));
        QTRY_COMPARE(timers->activeCount(2s), 1);
        QCOMPARE(batches(), 6);
    }

    // A mute shows at once; a refused one comes back and says "action_failed".
    void refusedMuteIsUndone()
    {
        listReply({conversation("c2", {"bob"})});
        startState();
        peer->route("PUT", "/conversations/c2/mute", Reply::json(200, "{}"));
        await(state->toggleMute(QStringLiteral("c2")));
        testsupport::deliverQueued();
        QVERIFY(state->row("c2")->muted);

        peer->route("DELETE", "/conversations/c2/mute", Reply::json(500, "{}"));
        QSignalSpy notices(state.get(), &DmSidebarState::notice);
        auto unmuting = state->toggleMute(QStringLiteral("c2"));
        testsupport::deliverQueued();
        QVERIFY(!state->row("c2")->muted); // at once
        await(std::move(unmuting));
        testsupport::deliverQueued();
        QVERIFY(state->row("c2")->muted);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("action_failed"));
    }

    // Accepting a request reloads the list (the row moves out of the requests); a refusal says so.
    void acceptRequest()
    {
        listReply({conversation("r1", {"zed"}, {{"request_pending", true}})});
        startState();
        QCOMPARE(state->row("r1")->kind, SidebarRowKind::request);
        QSignalSpy notices(state.get(), &DmSidebarState::notice);
        peer->routeOnce("POST", "/dm/conversations/r1/accept", Reply::json(500, "{}"));
        await(state->acceptRequest(QStringLiteral("r1")));
        QCOMPARE(notices.size(), 1);

        peer->route("POST", "/dm/conversations/r1/accept", Reply::json(200, "{}"));
        listReply({conversation("r1", {"zed"})});
        QSignalSpy loaded(state.get(), &DmSidebarState::loaded);
        await(state->acceptRequest(QStringLiteral("r1")));
        QVERIFY(loaded.wait());
        testsupport::deliverQueued();
        QCOMPARE(state->row("r1")->kind, SidebarRowKind::conversation);
        QCOMPARE(notices.size(), 1);
    }
};

VEBRIN_TEST(TestDmSidebarRows)
VEBRIN_TEST(TestDmSidebarState)
#include "dm_sidebar_test.moc"
