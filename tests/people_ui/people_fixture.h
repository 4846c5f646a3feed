/*
 * Builds the JSON that the scripted peer sends, each piece made from a smaller one: page() lists
 * person() objects, which carry answers(), and listing() wraps answers() too. The page and the
 * listing come back as bytes for Reply::json, while person() and answers() stay Json so tests can
 * also parse them directly.
 */
#pragma once
// What the people screens' tests share: a listed person as the directory sends one, a page of
// them, and the friend routes answered empty.
#include <QStringList>

#include "clocked_peer_session.h"
#include "core/base/json.h"
#include "test_peer.h"

namespace peopletest {

inline Json answers(const QStringList &langs, const QStringList &games = {}, const QStringList &interests = {})
{
    // The label is the slug in capitals, "en" giving "EN", and one weight applies to the whole
    // list.
    const auto list = [](const QStringList &slugs, qint64 weight) {
        Json out = Json::array();
        for (const QString &s : slugs)
            out.push_back(Json{{"slug", s.toStdString()}, {"label", s.toUpper().toStdString()}, {"weight", weight}});
        return out;
    };
    return Json{{"langs", list(langs, 0)}, {"games", list(games, 10)}, {"interests", list(interests, 0)}};
}

inline Json person(const QString &id, const QString &name, Json extra = Json::object())
{
    Json p{{"id", id.toStdString()},
           {"username", name.toLower().toStdString()},
           {"display_name", name.toStdString()},
           {"tag", "0042"},
           {"status", "online"},
           {"last_seen", testsupport::isoAt(testsupport::kBaseMs - 30'000).toStdString()},
           {"answers", answers({QStringLiteral("en")}, {QStringLiteral("chess")}, {QStringLiteral("music")})},
           {"shared_count", 1}};
    // An extra key replaces the default value whole. Passing "answers" drops all three default
    // lists and does not merge with them.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

inline QByteArray page(int count, qint64 total = -1)
{
    Json people = Json::array();
    for (int i = 0; i < count; ++i)
        people.push_back(person(QStringLiteral("u%1").arg(i), QStringLiteral("Person%1").arg(i)));
    // A negative total means "as many as are on this page", so page(2) reports 2 and page(2, 60)
    // reports 60.
    return json::dump(Json{{"people", people}, {"total", total < 0 ? count : total}});
}

inline void friendsEmpty(testpeer::TestPeer &peer)
{
    using testpeer::Reply;
    peer.route("GET", "/friends", Reply::json(200, R"({"friends":[]})"));
    peer.route("GET", "/friends/requests/incoming", Reply::json(200, R"({"requests":[]})"));
    peer.route("GET", "/friends/requests/outgoing", Reply::json(200, R"({"requests":[]})"));
    peer.route("GET", "/friends/blocked", Reply::json(200, R"({"blocked":[]})"));
}

inline QByteArray listing(bool listed, bool visible = true)
{
    return json::dump(Json{{"listed", listed}, {"visible", visible}, {"answers", answers({QStringLiteral("en")})}});
}

} // namespace peopletest
