// Discovery on the central service: GET "/servers/discover" (public servers the service has not
// banned from the listing, searched by name, description and tags, filtered by category, tags and
// the official flag, sorted, paged with "limit" 1-100 and "offset"), GET
// "/servers/discover/trending" (the most joined public servers) and GET "/servers/categories"
// (the counts of each category and of the most used tags over the same listing).
#include <QMap>

#include <algorithm>

#include "central_area.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {

// Answers the public server directory from the database, with nothing cached between requests.
// Both handlers start from listedServers(), which decides what may be shown, so a listing and its
// counts draw on the same rows. discover() then filters, sorts and slices those JSON objects in
// memory, while discoveryFacets() tallies them. The rows arrive oldest first and the sorts are
// stable, so that order settles ties between servers. Bad query values leave through refuse(),
// which does not return.
constexpr int kMaxPage = 100;
constexpr int kDiscoverPage = 24;
constexpr int kTopTags = 20;

// A missing or non-array "tags" gives an empty list and entries that are not strings are skipped,
// so callers need no checks of their own.
QStringList tagsOf(const Json &server)
{
    QStringList out;
    const auto tags = server.find("tags");
    if (tags != server.end() && tags->is_array())
        for (const Json &t : *tags)
            if (t.is_string())
                out << QString::fromStdString(t.get<std::string>());
    return out;
}

// Missing, null and non-string values come back empty, so a server without a category matches no
// category filter and adds to no category count.
QString listingText(const Json &server, const char *key)
{
    const auto value = server.find(key);
    return value != server.end() && value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString();
}

// A whole number of a query key, or `fallback` when absent; refused when it is not one.
int whole(Ctx &ctx, const char *key, int fallback)
{
    const QString text = ctx.param(key);
    if (text.isEmpty())
        return fallback;
    // The whole text must be a number that fits an int: "12" passes, while "12a", "1.5" and
    // "3000000000" are refused. Ranges are left to the callers.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        refuse(400, "INVALID_FIELD", QStringLiteral("%1 must be a whole number").arg(QLatin1String(key)),
               QLatin1String(key));
    return value;
}

} // namespace

QList<Json> CentralArea::listedServers()
{
    QList<Json> out;
    // This order shows through when discover() is given no sort or "relevant", for neither sorts
    // again.
    for (const QVariantMap &row : core.db->all(QStringLiteral(
             "SELECT * FROM communities WHERE offgrid = 0 AND is_public = 1 AND public_listing_banned = 0"
             " ORDER BY created_at")))
        out.append(serverJson(row));
    return out;
}

HttpResponse CentralArea::discover(Ctx &ctx, const QStringList &seg)
{
    QList<Json> servers = listedServers();
    if (!seg.isEmpty() && seg.first() == QLatin1String("trending")) {
        const int limit = whole(ctx, "limit", 16);
        if (limit < 1 || limit > kMaxPage)
            refuse(400, "INVALID_FIELD", QStringLiteral("limit must be 1-100"), QStringLiteral("limit"));
        // Counts of 5, 9 and 5 come out as 9 and then the two fives, older first. Each listing
        // must carry member_count as a number, since it is read without a check.
        std::stable_sort(servers.begin(), servers.end(), [](const Json &a, const Json &b) {
            return a["member_count"].get<qint64>() > b["member_count"].get<qint64>();
        });
        Json list = Json::array();
        for (int i = 0; i < std::min<int>(limit, servers.size()); ++i)
            list.push_back(servers[i]);
        return jsonResponse(200, Json{{"servers", list}});
    }
    const int limit = whole(ctx, "limit", kDiscoverPage);
    const int offset = whole(ctx, "offset", 0);
    if (limit < 1 || limit > kMaxPage)
        refuse(400, "INVALID_FIELD", QStringLiteral("limit must be 1-100"), QStringLiteral("limit"));
    if (offset < 0)
        refuse(400, "INVALID_FIELD", QStringLiteral("offset must not be negative"), QStringLiteral("offset"));
    const QString sort = ctx.param("sort");
    if (!sort.isEmpty() && sort != QLatin1String("relevant") && sort != QLatin1String("popular") &&
        sort != QLatin1String("new"))
        refuse(400, "INVALID_FIELD", QStringLiteral("Unknown sort"), QStringLiteral("sort"));
    const QString q = ctx.param("q").trimmed().toLower();
    const QString category = ctx.param("category");
    const QStringList tags = ctx.param("tags").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const bool officialOnly = ctx.param("official") == QLatin1String("true");
    QList<Json> matching;
    for (const Json &server : servers) {
        const QStringList own = tagsOf(server);
        if (!q.isEmpty() && !listingText(server, "name").toLower().contains(q) &&
            !listingText(server, "description").toLower().contains(q) &&
            std::none_of(own.cbegin(), own.cend(), [&q](const QString &t) { return t.contains(q); }))
            continue;
        if (!category.isEmpty() && listingText(server, "category") != category)
            continue;
        // Each requested tag must be among the server's own: "tags=a,b" keeps a server tagged a, b
        // and c and drops one tagged only a. An empty list drops nothing.
        if (std::any_of(tags.cbegin(), tags.cend(), [&own](const QString &t) { return !own.contains(t); }))
            continue;
        if (officialOnly && !(server.contains("is_official") && server["is_official"].get<bool>()))
            continue;
        matching.append(server);
    }
    if (sort == QLatin1String("popular"))
        std::stable_sort(matching.begin(), matching.end(), [](const Json &a, const Json &b) {
            return a["member_count"].get<qint64>() > b["member_count"].get<qint64>();
        });
    else if (sort == QLatin1String("new"))
        std::stable_sort(matching.begin(), matching.end(), [](const Json &a, const Json &b) {
            // The times are compared as text, which puts the newest first as long as they share
            // one ISO layout.
            return listingText(a, "created_at") > listingText(b, "created_at");
        });
    // With offset 24, limit 24 and 50 matches this takes indexes 24 to 47, and offset 60 gives an
    // empty page. The total stays 50, as it counts the matches before paging.
    Json page = Json::array();
    for (int i = offset; i < std::min<int>(offset + limit, matching.size()); ++i)
        page.push_back(matching[i]);
    return jsonResponse(200, Json{{"servers", page}, {"total", qint64(matching.size())}});
}

HttpResponse CentralArea::discoveryFacets(Ctx &)
{
    QMap<QString, qint64> categoryCounts;
    QMap<QString, qint64> tagCounts;
    qint64 official = 0;
    const QList<Json> listed = listedServers();
    for (const Json &server : listed) {
        if (const QString category = listingText(server, "category"); !category.isEmpty())
            ++categoryCounts[category];
        for (const QString &tag : tagsOf(server))
            ++tagCounts[tag];
        if (server.contains("is_official") && server["is_official"].get<bool>())
            ++official;
    }
    Json categories = Json::array();
    for (auto it = categoryCounts.cbegin(); it != categoryCounts.cend(); ++it)
        categories.push_back(Json{{"slug", s(it.key())}, {"count", it.value()}});
    QList<std::pair<QString, qint64>> tags(tagCounts.keyValueBegin(), tagCounts.keyValueEnd());
    // QMap hands the pairs over in tag order and the sort is stable, so tags with equal counts
    // keep that order and the cut at kTopTags falls the same way each time.
    std::stable_sort(tags.begin(), tags.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    Json topTags = Json::array();
    for (int i = 0; i < std::min<int>(kTopTags, tags.size()); ++i)
        topTags.push_back(Json{{"tag", s(tags[i].first)}, {"count", tags[i].second}});
    return jsonResponse(200, Json{{"official_total", official},
                                  // Every community is online while the service runs.
                                  {"online_total", qint64(listed.size())},
                                  {"total", qint64(listed.size())},
                                  {"categories", categories},
                                  {"top_tags", topTags}});
}

} // namespace localsvc
