// The people directory (/people): listings with their answers, the catalogue of answers, and
// the search over listed people.
#include <algorithm>
#include <cmath>
#include <limits>

#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
// Limits come in two kinds. The page and catalogue maximums cap a larger request quietly through
// intParam, while the maximums for filter values, languages, games, interests and weights refuse
// the request.
constexpr int kMaxDirectoryPage = 100;
constexpr int kDefaultDirectoryPage = 48;
constexpr int kMaxCatalogueEntries = 100;
constexpr int kMaxFilterValues = 50;
constexpr int kMaxLangs = 10;
constexpr int kMaxGamesOrInterests = 20;
constexpr int kMaxWeight = 1000000;
const QString kAccepted = QStringLiteral("accepted");

// Ties the two names of a facet together: `facet` is used in the database and in query parameters,
// `list` is the plural key used in JSON bodies and replies. Loops over kFacets translate one into
// the other.
struct FacetInfo
{
    const char *facet; // wire name of the facet
    const char *list;  // key of its answers list
};
// The order matters. The PUT of a listing pairs this array by index with its own three lists and
// treats index 1 as games, the only facet whose weights are stored.
constexpr FacetInfo kFacets[] = {{"lang", "langs"}, {"game", "games"}, {"interest", "interests"}};

// The answers a listing can hold: facet, slug, label.
struct CatalogueEntry
{
    const char *facet;
    const char *slug;
    const char *label;
};
// The order here is the order shown, because seedCatalogue turns it into the stored position. A
// facet and slug pair must appear once, since a second one would overwrite the label and position
// of the first. Listings store the slug, so a label can be reworded freely, but a changed slug
// becomes a new answer and existing listings keep pointing at the old one.
constexpr CatalogueEntry kCatalogue[] = {
    {"lang", "en", "English"},
    {"lang", "de", "German"},
    {"lang", "fr", "French"},
    {"lang", "es", "Spanish"},
    {"lang", "it", "Italian"},
    {"lang", "pt", "Portuguese"},
    {"lang", "nl", "Dutch"},
    {"lang", "pl", "Polish"},
    {"lang", "sv", "Swedish"},
    {"lang", "tr", "Turkish"},
    {"lang", "ru", "Russian"},
    {"lang", "ja", "Japanese"},
    {"lang", "ko", "Korean"},
    {"lang", "zh", "Chinese"},
    {"game", "chess", "Chess"},
    {"game", "go", "Go"},
    {"game", "poker", "Poker"},
    {"game", "bridge", "Bridge"},
    {"game", "star-miner", "Star Miner"},
    {"game", "sky-racers", "Sky Racers"},
    {"game", "tower-siege", "Tower Siege"},
    {"game", "farm-days", "Farm Days"},
    {"game", "deep-dungeon", "Deep Dungeon"},
    {"game", "orbit-league", "Orbit League"},
    {"interest", "music", "Music"},
    {"interest", "art", "Art"},
    {"interest", "coding", "Coding"},
    {"interest", "films", "Films"},
    {"interest", "books", "Books"},
    {"interest", "cooking", "Cooking"},
    {"interest", "hiking", "Hiking"},
    {"interest", "photography", "Photography"},
    {"interest", "football", "Football"},
    {"interest", "science", "Science"},
    {"interest", "travel", "Travel"},
};

// A LIKE pattern that matches `text` anywhere, with the wildcards in it taken literally.
QString containsPattern(const QString &text)
{
    // The text is lowered because the queries compare it with lower(column). An empty text gives
    // "%%", which matches every non-null value.
    QString pattern = text.toLower();
    // The backslash has to be doubled first; done last, it would also double the ones just put
    // before % and _. For example, "50%_a" becomes "%50\%\_a%". The queries must name the
    // backslash in an ESCAPE clause for this to work.
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

// Builds the inside of an IN list, so 3 gives "?,?,?". Only the marks go into the SQL text; the
// values are bound separately. The search skips facets without a choice, so it does not ask for an
// empty list.
QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// A list of texts in the body under `key`: refused when it is not a list of texts or is longer
// than `max`; empty when absent.
QStringList textList(const Json &body, const char *key, qsizetype max)
{
    QStringList out;
    const auto it = body.find(key);
    // An explicit null counts the same as a missing key.
    if (it == body.end() || it->is_null())
        return out;
    // The length is checked before duplicates are dropped, so eleven languages are refused even if
    // two of them are equal.
    if (!it->is_array() || qsizetype(it->size()) > max)
        refuse(400, "INVALID_FIELD",
               QStringLiteral("%1 must be a list of at most %2 texts").arg(QLatin1String(key)).arg(max),
               QLatin1String(key));
    for (const Json &v : *it) {
        if (!v.is_string())
            refuse(400, "INVALID_FIELD", QStringLiteral("%1 must hold texts").arg(QLatin1String(key)),
                   QLatin1String(key));
        const QString text = q(v.get<std::string>());
        // Repeats are dropped and the first occurrence keeps its place, so ["en", "de", "en"]
        // becomes en, de. The order is kept because it is later stored as the position.
        if (!out.contains(text))
            out << text;
    }
    return out;
}

} // namespace

// ---- the people directory ----------------------------------------------------------------------

bool PeopleArea::seedCatalogue(QString *error)
{
    // All entries go in as one transaction, so a failure leaves the table as it was. `error` is
    // written only on failure and without a null check, so the caller must pass a real string.
    try {
        core.db->transaction();
        int position = 0;
        // The upsert makes this repeatable: existing rows get the current label and position. Rows
        // whose entry has left kCatalogue are not deleted. Positions run on across facets, so with
        // 14 languages at 0 to 13, chess gets 14.
        for (const CatalogueEntry &e : kCatalogue)
            core.db->exec(
                QStringLiteral("INSERT INTO people_catalogue (facet, slug, label, position) VALUES (?, ?, ?, ?)"
                               " ON CONFLICT (facet, slug) DO UPDATE SET label = excluded.label,"
                               " position = excluded.position"),
                {QLatin1String(e.facet), QLatin1String(e.slug), QLatin1String(e.label), position++});
        core.db->commit();
    } catch (const std::exception &e) {
        core.db->rollback();
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// Gives two users visible listings and an accepted friendship. The catalogue should be seeded
// first, because answers are read back through a join with it and would not show otherwise. The
// inserts ignore conflicts, so rows that already exist are not overwritten.
void PeopleArea::seedDemoPeople(const QString &firstId, const QString &secondId)
{
    struct Listing
    {
        QString userId;
        QList<std::pair<const char *, const char *>> answers; // facet, slug
    };
    const Listing listings[] = {
        {firstId,
         {{"lang", "en"},
          {"lang", "de"},
          {"game", "chess"},
          {"game", "star-miner"},
          {"interest", "coding"},
          {"interest", "music"}}},
        {secondId,
         {{"lang", "en"},
          {"lang", "fr"},
          {"game", "chess"},
          {"game", "sky-racers"},
          {"interest", "music"},
          {"interest", "books"}}},
    };
    for (const Listing &l : listings) {
        core.db->exec(
            QStringLiteral("INSERT OR IGNORE INTO people_listings (user_id, visible, updated_at) VALUES (?, 1, ?)"),
            {l.userId, iso(core.nowMs())});
        // One counter runs through all facets of a listing here, whereas a saved listing restarts
        // it for each facet. Both work, as answers are split by facet when read and only the order
        // within a facet counts.
        int position = 0;
        for (const auto &[facet, slug] : l.answers)
            core.db->exec(QStringLiteral("INSERT OR IGNORE INTO people_answers (user_id, facet, slug, weight, position)"
                                         " VALUES (?, ?, ?, 0, ?)"),
                          {l.userId, QLatin1String(facet), QLatin1String(slug), position++});
    }
    core.db->exec(
        QStringLiteral("INSERT OR IGNORE INTO friendships (id, requester_id, addressee_id, status, created_at)"
                       " VALUES (?, ?, ?, ?, ?)"),
        {newId(), firstId, secondId, kAccepted, iso(core.nowMs())});
}

// Routes on the path segments below /people and the method. The lambdas at the top are shared by
// the branches and capture by reference, so they are valid only during this call. Each branch
// either returns a response or is refused, and a request that matches none falls through to the
// refusal at the end.
HttpResponse PeopleArea::people(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    // A user's answers, facet by facet, in the order they were given.
    const auto answersOf = [&](const QString &userId) {
        // The three lists are created up front, so a client finds langs, games and interests
        // present even when the user has no answers.
        Json answers = Json::object();
        for (const FacetInfo &f : kFacets)
            answers[f.list] = Json::array();
        // Labels are not stored with the answers but come from the catalogue. As this is an inner
        // join, an answer whose catalogue row is gone is left out.
        for (const QVariantMap &a :
             core.db->all(QStringLiteral("SELECT a.facet, a.slug, a.weight, c.label FROM people_answers a"
                                         " JOIN people_catalogue c ON c.facet = a.facet AND c.slug = a.slug"
                                         " WHERE a.user_id = ? ORDER BY a.position"),
                          {userId})) {
            const QString facet = a.value(QStringLiteral("facet")).toString();
            for (const FacetInfo &f : kFacets)
                if (facet == QLatin1String(f.facet))
                    answers[f.list].push_back(Json{{"slug", s(a.value(QStringLiteral("slug")).toString())},
                                                   {"label", s(a.value(QStringLiteral("label")).toString())},
                                                   {"weight", a.value(QStringLiteral("weight")).toLongLong()}});
        }
        return answers;
    };
    // Describes the caller's own listing, also when there is none: then `listed` is false and
    // `visible` is reported as true, which matches the value a first save writes.
    const auto myListing = [&] {
        const auto listing =
            core.db->one(QStringLiteral("SELECT visible FROM people_listings WHERE user_id = ?"), {myId});
        return Json{{"listed", listing.has_value()},
                    {"visible", listing ? listing->value(QStringLiteral("visible")).toBool() : true},
                    {"answers", answersOf(myId)}};
    };
    // Turns the wire name into its FacetInfo; a missing or unknown name is refused. Nothing is
    // returned after the refusal, so this relies on refuse not coming back.
    const auto facetParam = [&](const QString &wire) {
        for (const FacetInfo &f : kFacets)
            if (wire == QLatin1String(f.facet))
                return f;
        refuse(400, "INVALID_FACET", QStringLiteral("facet must be lang, game or interest"), QStringLiteral("facet"));
    };
    // An absent or empty parameter gives the fallback. Text that is not a number, does not fit an
    // int or lies below `min` is refused, but a value above `max` is lowered to it. For the page
    // limit, 500 becomes 100 while 0 is refused.
    const auto intParam = [&](const char *name, int fallback, int min, int max) {
        const QString text = ctx.param(name);
        if (text.isEmpty())
            return fallback;
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || value < min)
            refuse(400, "INVALID_FIELD",
                   QStringLiteral("%1 must be a whole number of at least %2").arg(QLatin1String(name)).arg(min),
                   QLatin1String(name));
        return std::min(value, max);
    };

    if (seg == QStringList{QStringLiteral("facets")} && ctx.is("GET")) {
        Json options = Json::array();
        // Counts how many visible listings hold each answer. The inner joins leave out answers
        // that nobody visible has chosen, so a count of 0 does not occur. The caller's own listing
        // is counted too, and hidden or blocked people are not subtracted, so a count can exceed
        // what the search shows. Ties follow the catalogue order.
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT c.facet, c.slug, c.label, COUNT(l.user_id) AS n FROM people_catalogue c"
                                " JOIN people_answers a ON a.facet = c.facet AND a.slug = c.slug"
                                " JOIN people_listings l ON l.user_id = a.user_id AND l.visible = 1"
                                " GROUP BY c.facet, c.slug ORDER BY n DESC, c.position")))
            options.push_back(Json{{"facet", s(row.value(QStringLiteral("facet")).toString())},
                                   {"slug", s(row.value(QStringLiteral("slug")).toString())},
                                   {"label", s(row.value(QStringLiteral("label")).toString())},
                                   {"count", row.value(QStringLiteral("n")).toLongLong()}});
        return jsonResponse(200, Json{{"options", options}});
    }

    if (seg == QStringList{QStringLiteral("catalogue")} && ctx.is("GET")) {
        const FacetInfo facet = facetParam(ctx.param("facet"));
        const int limit = intParam("limit", 20, 1, kMaxCatalogueEntries);
        const QString query = ctx.param("q").trimmed();
        Json entries = Json::array();
        // Label and slug are both searched, so "star-m" finds Star Miner through its slug. Without
        // a query the first entries of the facet are returned. The weight is a constant 0, giving
        // entries the same shape as the answers in a listing.
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT slug, label FROM people_catalogue WHERE facet = ? AND"
                                         " (lower(label) LIKE ? ESCAPE '\\' OR lower(slug) LIKE ? ESCAPE '\\')"
                                         " ORDER BY position LIMIT ?"),
                          {QLatin1String(facet.facet), containsPattern(query), containsPattern(query), limit}))
            entries.push_back(Json{{"slug", s(row.value(QStringLiteral("slug")).toString())},
                                   {"label", s(row.value(QStringLiteral("label")).toString())},
                                   {"weight", 0}});
        return jsonResponse(200, Json{{"entries", entries}});
    }

    if (seg.isEmpty() && ctx.is("GET")) {
        const int limit = intParam("limit", kDefaultDirectoryPage, 1, kMaxDirectoryPage);
        const int offset = intParam("offset", 0, 0, std::numeric_limits<int>::max());
        // The base condition leaves out the caller, people the caller has hidden, and blocks in
        // either direction. Hiding works one way only: someone who has hidden the caller is still
        // shown to the caller.
        QString sql = QStringLiteral(
            "SELECT u.* FROM people_listings l JOIN users u ON u.id = l.user_id WHERE l.visible = 1 AND u.id <> ?"
            " AND NOT EXISTS (SELECT 1 FROM people_hidden h WHERE h.user_id = ? AND h.hidden_id = u.id)"
            " AND NOT EXISTS (SELECT 1 FROM blocks b WHERE (b.blocker_id = ? AND b.blocked_id = u.id)"
            " OR (b.blocker_id = u.id AND b.blocked_id = ?))");
        // The placeholders are positional, so values must be appended in the order their marks
        // appear in the SQL. These four serve, in turn, the self check, the hidden list, the
        // caller as blocker and the caller as blocked. Each condition added below must extend
        // `sql` and `args` together.
        QVariantList args{myId, myId, myId, myId};
        if (const QString query = ctx.param("q").trimmed(); !query.isEmpty()) {
            sql += QStringLiteral(" AND (lower(u.username) LIKE ? ESCAPE '\\' OR lower(COALESCE(u.display_name, ''))"
                                  " LIKE ? ESCAPE '\\')");
            args << containsPattern(query) << containsPattern(query);
        }
        // Within a facet any chosen answer matches; every facet with a choice must match.
        for (const FacetInfo &f : kFacets) {
            // A facet is chosen from by repeating its parameter. With lang=en&lang=de&game=chess a
            // person must have chess and at least one of English and German. An unknown slug is
            // not refused; it simply matches nobody.
            const QStringList chosen = ctx.query.allQueryItemValues(QLatin1String(f.facet), QUrl::FullyDecoded);
            if (chosen.isEmpty())
                continue;
            if (chosen.size() > kMaxFilterValues)
                refuse(400, "INVALID_FIELD", QStringLiteral("Too many answers chosen"), QLatin1String(f.facet));
            sql += QStringLiteral(" AND EXISTS (SELECT 1 FROM people_answers a WHERE a.user_id = u.id AND a.facet = ?"
                                  " AND a.slug IN (%1))")
                       .arg(placeholders(chosen.size()));
            // The facet is bound before the slugs because its mark stands before the IN list.
            args << QLatin1String(f.facet);
            for (const QString &slug : chosen)
                args << slug;
        }
        // The caller's answers as "facet/slug" keys, such as "game/go". The facet is part of the
        // key so that equal slugs in different facets do not count as shared.
        QSet<QString> mine;
        for (const QVariantMap &a :
             core.db->all(QStringLiteral("SELECT facet, slug FROM people_answers WHERE user_id = ?"), {myId}))
            mine.insert(a.value(QStringLiteral("facet")).toString() + QLatin1Char('/') +
                        a.value(QStringLiteral("slug")).toString());
        struct Found
        {
            QVariantMap user;
            qint64 shared;
        };
        // Each match is scored here rather than just one page of them, because the order depends
        // on the score and paging must come after sorting. The cost is one extra query per
        // matching person.
        QList<Found> found;
        for (const QVariantMap &u : core.db->all(sql, args)) {
            qint64 shared = 0;
            for (const QVariantMap &a :
                 core.db->all(QStringLiteral("SELECT facet, slug FROM people_answers WHERE user_id = ?"),
                              {u.value(QStringLiteral("id"))}))
                shared += mine.contains(a.value(QStringLiteral("facet")).toString() + QLatin1Char('/') +
                                        a.value(QStringLiteral("slug")).toString());
            found.append({u, shared});
        }
        // Most shared answers first, then username without regard to case. A caller without
        // answers scores 0 with everyone and so gets a list sorted by name. The stable sort leaves
        // names that differ only in case in the order the query returned them.
        std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
            if (a.shared != b.shared)
                return a.shared > b.shared;
            return a.user.value(QStringLiteral("username")).toString().toLower() <
                   b.user.value(QStringLiteral("username")).toString().toLower();
        });
        Json list = Json::array();
        // An offset past the end gives an empty page, not an error. `offset` may be as large as an
        // int allows, so it is widened before `limit` is added; with a 64-bit qsizetype the sum
        // cannot overflow.
        for (qsizetype i = offset; i < found.size() && i < qsizetype(offset) + limit; ++i) {
            const QVariantMap &u = found[i].user;
            const QString id = u.value(QStringLiteral("id")).toString();
            const QString status = u.value(QStringLiteral("status")).toString();
            // The answers and the friend state are looked up only for people on this page. An
            // invisible user is reported as "offline", so the status field does not reveal the
            // difference.
            list.push_back(Json{{"id", s(id)},
                                {"username", s(u.value(QStringLiteral("username")).toString())},
                                {"display_name", nullable(u.value(QStringLiteral("display_name")))},
                                {"avatar_url", core.mediaUrl(u.value(QStringLiteral("avatar_url")))},
                                {"accent_color", nullable(u.value(QStringLiteral("accent_color")))},
                                {"accent_secondary", nullable(u.value(QStringLiteral("accent_secondary")))},
                                {"status", status == QLatin1String("invisible") ? "offline" : s(status)},
                                {"status_message", nullable(u.value(QStringLiteral("status_message")))},
                                {"last_seen", lastSeenOf(u)},
                                {"answers", answersOf(id)},
                                {"shared_count", found[i].shared},
                                {"friend_state", s(friendState(myId, id))}});
        }
        // `total` counts all matches before paging, which lets a client work out whether more
        // pages follow.
        return jsonResponse(200, Json{{"people", list}, {"total", found.size()}});
    }

    if (seg == QStringList{QStringLiteral("me")} && ctx.is("GET"))
        return jsonResponse(200, myListing());

    if (seg == QStringList{QStringLiteral("me")} && ctx.is("PUT")) {
        const Json &body = ctx.body();
        // The lists must stay in the order of kFacets, as they are paired by index below. A save
        // replaces the whole set of answers, so leaving out "games" clears the games.
        const QStringList lists[] = {textList(body, "langs", kMaxLangs), textList(body, "games", kMaxGamesOrInterests),
                                     textList(body, "interests", kMaxGamesOrInterests)};
        if (lists[0].isEmpty())
            refuse(400, "LANG_REQUIRED", QStringLiteral("Choose at least one language"), QStringLiteral("langs"));
        QHash<QString, qint64> weights;
        // Weights are optional. Each must be a JSON integer from 0 to 1000000, so 5 passes while
        // 5.0 and -1 are refused.
        if (const auto it = body.find("weights"); it != body.end() && !it->is_null()) {
            if (!it->is_object() || it->size() > size_t(kMaxGamesOrInterests))
                refuse(400, "INVALID_FIELD", QStringLiteral("weights must map games to whole numbers"),
                       QStringLiteral("weights"));
            for (const auto &[slug, weight] : it->items()) {
                if (!weight.is_number_integer() || weight.get<qint64>() < 0 || weight.get<qint64>() > kMaxWeight)
                    refuse(400, "INVALID_FIELD", QStringLiteral("weights must map games to whole numbers"),
                           QStringLiteral("weights"));
                weights.insert(q(slug), weight.get<qint64>());
            }
        }
        // The old answers go first, so that the new set replaces them instead of being added to
        // them, and slugs kept from before can be inserted anew.
        core.db->exec(QStringLiteral("DELETE FROM people_answers WHERE user_id = ?"), {myId});
        for (int i = 0; i < 3; ++i) {
            const FacetInfo &f = kFacets[i];
            int position = 0;
            for (const QString &slug : lists[i]) {
                // The slug must exist under this very facet: "chess" sent in "langs" is refused.
                // The error names the body key, such as "langs", instead of the facet.
                if (!core.db->one(QStringLiteral("SELECT 1 FROM people_catalogue WHERE facet = ? AND slug = ?"),
                                  {QLatin1String(f.facet), slug}))
                    refuse(400, "UNKNOWN_ANSWER", QStringLiteral("Unknown answer %1").arg(slug), QLatin1String(f.list));
                // Only games, at index 1, carry a weight. A game missing from the map gets 0, and
                // a weight for a slug that is not among the games is ignored. With games ["chess"]
                // and weights {"chess": 40, "go": 7}, only chess with 40 is stored.
                core.db->exec(QStringLiteral("INSERT INTO people_answers (user_id, facet, slug, weight, position)"
                                             " VALUES (?, ?, ?, ?, ?)"),
                              {myId, QLatin1String(f.facet), slug, i == 1 ? weights.value(slug, 0) : 0, position++});
            }
        }
        // A first save creates a visible listing. A later one touches only the time, so a listing
        // its owner has made invisible stays that way when the answers are edited.
        core.db->exec(QStringLiteral("INSERT INTO people_listings (user_id, visible, updated_at) VALUES (?, 1, ?)"
                                     " ON CONFLICT (user_id) DO UPDATE SET updated_at = excluded.updated_at"),
                      {myId, iso(core.nowMs())});
        // The reply is read back from the database, so it carries the labels and the weights as
        // stored.
        return jsonResponse(200, myListing());
    }

    if (seg == QStringList{QStringLiteral("me"), QStringLiteral("visibility")} && ctx.is("PUT")) {
        const auto visible = ctx.flag("visible");
        // This tests whether a value was given, not whether it is true; an explicit false passes
        // and hides the listing.
        if (!visible)
            refuse(400, "FIELD_REQUIRED", QStringLiteral("visible is required"), QStringLiteral("visible"));
        core.db->exec(QStringLiteral("UPDATE people_listings SET visible = ? WHERE user_id = ?"), {*visible, myId});
        // No changed row is taken to mean that the caller has no listing, since this route updates
        // and does not create one. The count has to be read before another statement runs.
        if (core.db->changed() == 0)
            refuse(409, "NOT_LISTED", QStringLiteral("Fill in your listing first"));
        return jsonResponse(200, Json{{"ok", true}, {"visible", *visible}});
    }

    if (seg == QStringList{QStringLiteral("hide")} && ctx.is("POST")) {
        const QString other = *ctx.text("user_id");
        if (other == myId)
            refuse(400, "INVALID_FIELD", QStringLiteral("You cannot hide yourself"), QStringLiteral("user_id"));
        // Only a user of the kCentral realm can be hidden; an id from another realm gets the same
        // answer as an unknown one.
        if (!core.db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ? AND realm = ?"), {other, kCentral}))
            refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"), QStringLiteral("user_id"));
        core.db->exec(QStringLiteral("INSERT OR IGNORE INTO people_hidden (user_id, hidden_id) VALUES (?, ?)"),
                      {myId, other});
        return jsonResponse(200, Json{{"ok", true}});
    }
    if (seg.size() == 2 && seg[0] == QLatin1String("hide") && ctx.is("DELETE")) {
        // The id is not checked and no row needs to match, so unhiding someone who was not hidden
        // also succeeds and the request can be repeated. The condition on the caller's id keeps
        // other users' hidden lists untouched.
        core.db->exec(QStringLiteral("DELETE FROM people_hidden WHERE user_id = ? AND hidden_id = ?"), {myId, seg[1]});
        return jsonResponse(200, Json{{"ok", true}});
    }
    // A known path with the wrong method also ends here, so a POST to /people/me is answered with
    // 404.
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

} // namespace localsvc
