/*
 * Parses the central service's JSON into the Sparks records, from the outer reply down through its
 * nested entries. Every number read here goes through amountOf, which refuses values a qint64
 * cannot hold before they are converted. Nothing in this code catches RecordParseError, so a bad
 * value deep in a reply surfaces from the outermost fromJson. Only SparksLevelConfig::toJson goes
 * the other way, for saving a ladder.
 */
#include "core/sparks/sparks_records.h"

#include <cmath>
#include <limits>

#include "core/base/json.h"
#include "core/models/record_rules.h"

namespace sparks {

namespace {

// 2^63: the first real above every qint64.
constexpr double kIntegerLimit = 9223372036854775808.0;

// Gives none both for an absent text and for one that parseTime cannot read, so a bad time does
// not fail the record.
std::optional<QDateTime> timeOf(const Json &object, const char *key)
{
    const std::optional<QString> text = rules::text(object, key);
    if (!text)
        return std::nullopt;
    return rules::parseTime(*text);
}

} // namespace

std::optional<qint64> amountOf(const Json &object, const char *key)
{
    const Json *v = rules::value(object, key);
    if (!v)
        return std::nullopt;
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // Converting a double outside the qint64 range is undefined in C++, so the range is tested
        // first. The bounds differ on purpose: -2^63 is a valid qint64 while 2^63 is not. The
        // largest qint64 has no exact double and would round up to 2^63, hence the comparison with
        // >= against that limit.
        if (!std::isfinite(d) || d >= kIntegerLimit || d < -kIntegerLimit)
            throw RecordParseError(key, "a whole number in range", *v);
    } else if (v->is_number_unsigned() && v->get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
        // A positive integer above the signed maximum is held as unsigned, and 9223372036854775808
        // would turn negative if it were simply cast.
        throw RecordParseError(key, "a whole number in range", *v);
    }
    return rules::numberAsInteger(object, key);
}

qint64 amountOf(const Json &object, const char *key, qint64 fallback)
{
    return amountOf(object, key).value_or(fallback);
}

std::optional<QList<SparksLevelConfig>> levelConfigs(const Json *value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    QList<SparksLevelConfig> out;
    for (const Json &entry : *value)
        if (entry.is_object())
            out.push_back(SparksLevelConfig::fromJson(entry));
    // Counted after the skipping: nine entries of which one is null still make a ladder, eight of
    // which one is null leave seven and give none. Neither the order nor the level numbers are
    // checked.
    if (out.size() != 8)
        return std::nullopt;
    return out;
}

std::optional<QList<qint64>> integerList(const Json *value, const char *key)
{
    if (!value || !value->is_array())
        return std::nullopt;
    QList<qint64> out;
    for (const Json &element : *value) {
        // amountOf looks a value up by key, so the bare element is wrapped in a one-key object,
        // such as {"thresholds": 250}. The range check then applies to it and an error names the
        // list.
        const Json holder{{key, element}};
        // Stricter than levelConfigs, because position carries meaning: levelConfig() numbers the
        // levels by index, and dropping the middle of [100, "x", 300] would make 300 the threshold
        // of level 2.
        if (!element.is_number())
            throw RecordParseError(key, "a list of numbers", element);
        out.push_back(*amountOf(holder, key));
    }
    return out;
}

} // namespace sparks

SparksPack SparksPack::fromJson(const Json &object)
{
    SparksPack p;
    p.key = rules::text(object, "key", {});
    p.sparks = sparks::amountOf(object, "sparks", 0);
    // Stays none when absent, so a missing price is not mistaken for a price of 0.
    p.amount = sparks::amountOf(object, "amount");
    p.currency = rules::text(object, "currency", {});
    return p;
}

SparksContributor SparksContributor::fromJson(const Json &object)
{
    SparksContributor c;
    c.userId = rules::text(object, "user_id", {});
    c.total = sparks::amountOf(object, "total", 0);
    c.isPublic = rules::notFalseFlag(object, "public");
    return c;
}

SparksPlan SparksPlan::fromJson(const Json &object)
{
    SparksPlan p;
    p.plan = rules::text(object, "plan", {});
    p.dailyCost = sparks::amountOf(object, "daily_cost", 0);
    p.state = rules::text(object, "state", {});
    p.graceStartedAt = sparks::timeOf(object, "grace_started_at");
    p.debt = sparks::amountOf(object, "debt", 0);
    return p;
}

SparksLevelConfig SparksLevelConfig::fromJson(const Json &object)
{
    SparksLevelConfig c;
    c.level = sparks::amountOf(object, "level", 0);
    c.threshold = sparks::amountOf(object, "threshold", 0);
    c.roleId = rules::text(object, "role_id", {});
    c.name = rules::text(object, "name", {});
    c.icon = rules::text(object, "icon", {});
    c.color = rules::text(object, "color", {});
    return c;
}

Json SparksLevelConfig::toJson() const
{
    Json out = Json::object();
    out["level"] = level;
    out["threshold"] = threshold;
    // An empty role id and an absent one are written alike, so ladders that differ only in that
    // way have the same JSON.
    if (!roleId.isEmpty())
        out["role_id"] = roleId.toStdString();
    out["name"] = name.toStdString();
    out["icon"] = icon.toStdString();
    out["color"] = color.toStdString();
    return out;
}

ServerWallet ServerWallet::fromJson(const Json &object)
{
    ServerWallet w;
    w.balance = sparks::amountOf(object, "balance", 0);
    w.contributors = rules::recordList<SparksContributor>(object, "contributors", SparksContributor::fromJson);
    // A plan that is not an object counts as no plan and does not fail the wallet.
    if (const Json *plan = rules::value(object, "plan"); plan && plan->is_object())
        w.plan = SparksPlan::fromJson(*plan);
    w.daysLeft = sparks::amountOf(object, "days_left");
    if (const Json *plans = rules::value(object, "plans"); plans && plans->is_object()) {
        // The map's keys are the plan names: {"basic": {"daily_cost": 5}} gives a definition named
        // "basic" costing 5. Unlike the single plan above, an entry of another kind fails the
        // whole wallet.
        for (auto it = plans->begin(); it != plans->end(); ++it) {
            if (!it.value().is_object())
                throw RecordParseError("plans", "a map of objects", it.value());
            SparksPlanDef def;
            def.name = QString::fromStdString(it.key());
            def.kind = rules::text(it.value(), "kind", {});
            def.dailyCost = sparks::amountOf(it.value(), "daily_cost", 0);
            w.plans.push_back(def);
        }
    }
    w.minStartDays = sparks::amountOf(object, "min_start_days", 7);
    w.graceDays = sparks::amountOf(object, "grace_days", 3);
    // Taken without the test for eight entries that levelConfigs makes, so code that needs a full
    // ladder must check the size itself.
    w.levels = rules::recordList<SparksLevelConfig>(object, "levels", SparksLevelConfig::fromJson);
    w.movedToFreeAt = sparks::timeOf(object, "moved_to_free_at");
    // myTotal tells two cases apart: without a "me" object it stays none, while a "me" object
    // lacking "total" gives 0.
    if (const Json *me = rules::value(object, "me"); me && me->is_object()) {
        w.myTotal = sparks::amountOf(*me, "total", 0);
        w.showMe = rules::flag(*me, "show_publicly");
    }
    return w;
}

MemberLevels MemberLevels::fromJson(const Json &object)
{
    MemberLevels m;
    if (const Json *members = rules::value(object, "members")) {
        if (!members->is_array())
            throw RecordParseError("members", "a list", *members);
        for (const Json &entry : *members) {
            const Json *user = rules::value(entry, "user_id");
            const Json *level = rules::value(entry, "level");
            // An incomplete entry is skipped and the others are kept, yet a level out of range
            // still throws in amountOf below.
            if (!entry.is_object() || !user || !user->is_string() || !level || !level->is_number())
                continue;
            // Inserting replaces an earlier value, so when a user id appears twice the last entry
            // counts.
            m.members.insert(QString::fromStdString(user->get<std::string>()), *sparks::amountOf(entry, "level"));
        }
    }
    m.levels = sparks::levelConfigs(rules::value(object, "levels"));
    return m;
}

std::optional<QList<SparksLevelConfig>> MySparksContribution::levelConfig() const
{
    // Full levels win over thresholds, since they also carry names, icons, colors and roles.
    if (levels)
        return levels;
    if (!thresholds || thresholds->size() != 8)
        return std::nullopt;
    QList<SparksLevelConfig> out;
    for (qsizetype i = 0; i < thresholds->size(); ++i) {
        SparksLevelConfig c;
        // The position is the level number: thresholds starting 100, 250 give level 1 at 100 and
        // level 2 at 250, with the text fields left empty.
        c.level = i + 1;
        c.threshold = thresholds->at(i);
        out.push_back(c);
    }
    return out;
}

MySparksContribution MySparksContribution::fromJson(const Json &object)
{
    MySparksContribution c;
    c.serverId = rules::text(object, "server_id", {});
    c.iconUrl = rules::text(object, "icon_url", {});
    c.total = sparks::amountOf(object, "total", 0);
    // A value that is not a list gives none, but a list holding anything other than numbers fails
    // the whole contribution.
    c.thresholds = sparks::integerList(rules::value(object, "thresholds"), "thresholds");
    c.levels = sparks::levelConfigs(rules::value(object, "levels"));
    return c;
}

MySparks MySparks::fromJson(const Json &object)
{
    MySparks m;
    m.balance = sparks::amountOf(object, "balance", 0);
    m.contributions = rules::recordList<MySparksContribution>(object, "contributions", MySparksContribution::fromJson);
    return m;
}

SparksHistorySource SparksHistorySource::fromJson(const Json &object)
{
    SparksHistorySource s;
    s.type = rules::text(object, "type", QStringLiteral("other"));
    if (const Json *user = rules::value(object, "user"); user && user->is_object())
        s.user = rules::text(*user, "name");
    s.plan = rules::text(object, "plan", {});
    s.debt = rules::flag(object, "debt");
    s.itemName = rules::text(object, "item_name", {});
    if (const Json *server = rules::value(object, "server"); server && server->is_object())
        s.server = rules::text(*server, "name");
    return s;
}

SparksHistoryItem SparksHistoryItem::fromJson(const Json &object)
{
    SparksHistoryItem item;
    item.id = sparks::amountOf(object, "id", 0);
    // The fallback keeps createdAt a valid UTC time, so a row without a readable time can still be
    // sorted and formatted.
    item.createdAt = sparks::timeOf(object, "created_at").value_or(QDateTime::fromMSecsSinceEpoch(0).toUTC());
    item.delta = sparks::amountOf(object, "delta", 0);
    const Json *source = rules::value(object, "source");
    // A missing source is parsed from an empty object, so it gets the same defaults as one with no
    // fields, with the type "other".
    item.source = SparksHistorySource::fromJson(source && source->is_object() ? *source : Json::object());
    return item;
}

SparksHistoryPage SparksHistoryPage::fromJson(const Json &object)
{
    SparksHistoryPage page;
    if (const Json *items = rules::value(object, "items")) {
        if (!items->is_array())
            throw RecordParseError("items", "a list", *items);
        for (const Json &entry : *items) {
            // The limit counts rows kept, so skipped entries use up no place. It is tested before
            // parsing, so a malformed entry past the last kept row cannot fail the page.
            if (page.items.size() == SparksHistoryPage::kRows)
                break; // the server does not decide how much a page holds
            if (entry.is_object())
                page.items.push_back(SparksHistoryItem::fromJson(entry));
        }
    }
    const std::optional<QString> cursor = rules::text(object, "next_cursor");
    // An empty cursor means the last page, like an absent one; passed on, it would look like a
    // further page to load.
    if (cursor && !cursor->isEmpty())
        page.nextCursor = cursor;
    return page;
}
