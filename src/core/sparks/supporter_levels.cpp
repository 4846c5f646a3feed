/*
 * Turns a server's configured ladder into displayable levels, places totals on it, and caches each
 * server's ladder and member levels for the session. The lookups in the sparks namespace are
 * stateless and read fixed tables. In the cache, ensure() decides whether a load is needed and
 * shares a running one, load() stores the result and raises the change count, and forget() drops
 * the load time so that the data counts as stale.
 */
#include "core/sparks/supporter_levels.h"

#include <algorithm>

#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/services/app_mode.h"

namespace {

// Pairs the key stored in a ladder's config with the name of the icon drawn for it.
struct IconKey
{
    const char *key;
    const char *icon;
};

// The order here is the order levelIconKeys() returns. Removing a key sends ladders that use it
// back to the default icon of their level.
constexpr IconKey kIconKeys[] = {
    {"spark", "auto_awesome"},
    {"fire", "local_fire_department"},
    {"medal", "military_tech"},
    {"premium", "workspace_premium"},
    {"hexagon", "hexagon"},
    {"diamond", "diamond"},
    {"flame", "whatshot"},
    {"star", "star"},
    {"celebration", "celebration"},
    {"trophy", "emoji_events"},
    {"heart", "favorite"},
    {"bolt", "bolt"},
    {"rocket", "rocket_launch"},
    {"shield", "shield"},
    {"verified", "verified"},
    {"thumb", "thumb_up"},
    {"music", "music_note"},
    {"headphones", "headphones"},
    {"game", "sports_esports"},
    {"palette", "palette"},
    {"pets", "pets"},
    {"leaf", "eco"},
    {"flower", "local_florist"},
    {"sun", "wb_sunny"},
    {"moon", "dark_mode"},
    {"snow", "ac_unit"},
    {"water", "water_drop"},
    {"coffee", "local_cafe"},
    {"cake", "cake"},
    {"gift", "card_giftcard"},
    {"flag", "flag"},
    {"castle", "castle"},
};

// Keys are compared letter by letter, so "#ffb74d" does not match "#FFB74D".
constexpr const char *kColorKeys[] = {"#FFB74D", "#FF7043", "#CD7F32", "#C7D0DC", "#E8C98A", "#34D399",
                                      "#7DD3FC", "#FF4D6D", "#C084FC", "#F472B6", "#60A5FA", "#2DD4BF",
                                      "#A3E635", "#FACC15", "#FB923C", "#94A3B8"};

struct DefaultLevel
{
    qint64 threshold;
    const char *color;
    const char *iconKey;
};

// Thresholds must rise, since the lookups walk the ladder in order. Each icon key must also be in
// kIconKeys, because makeDefaultLadder() dereferences the lookup without checking it.
constexpr DefaultLevel kDefaults[sparks::kLevelCount] = {
    {50, "#FFB74D", "spark"},     {100, "#FF7043", "fire"},     {250, "#CD7F32", "medal"},
    {500, "#C7D0DC", "medal"},    {1000, "#E8C98A", "premium"}, {2500, "#34D399", "hexagon"},
    {5000, "#7DD3FC", "diamond"}, {10000, "#FF4D6D", "flame"},
};

// One Spark per this many minor units of money is the base rate a pack's bonus is counted from.
constexpr qint64 kMinorUnitsPerSpark = 10;
constexpr int kLeastBonusPercent = 5;

QList<SparksLevel> makeDefaultLadder()
{
    QList<SparksLevel> out;
    for (int i = 0; i < sparks::kLevelCount; ++i)
        out.push_back({i + 1, kDefaults[i].threshold, QColor(QLatin1String(kDefaults[i].color)),
                       *sparks::levelIconOf(QLatin1String(kDefaults[i].iconKey)), std::nullopt});
    return out;
}

} // namespace

// Without a custom name, level 3 is looked up as "sparks_level_3".
QString SparksLevel::name() const
{
    return customName ? *customName : i18n::tr(QStringLiteral("sparks_level_%1").arg(level));
}

namespace sparks {

const QList<SparksLevel> &defaultLadder()
{
    // Built on the first call and then shared, so callers may keep the reference.
    static const QList<SparksLevel> ladder = makeDefaultLadder();
    return ladder;
}

const QStringList &levelColorKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const char *k : kColorKeys)
            out.push_back(QLatin1String(k));
        return out;
    }();
    return keys;
}

const QStringList &levelIconKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const IconKey &k : kIconKeys)
            out.push_back(QLatin1String(k.key));
        return out;
    }();
    return keys;
}

std::optional<QString> levelIconOf(const QString &key)
{
    for (const IconKey &k : kIconKeys)
        if (key == QLatin1String(k.key))
            return QString::fromLatin1(k.icon);
    return std::nullopt;
}

std::optional<QColor> levelColorOf(const QString &key)
{
    for (const char *k : kColorKeys)
        if (key == QLatin1String(k))
            return QColor(QLatin1String(k));
    return std::nullopt;
}

QList<SparksLevel> levelsFrom(const std::optional<QList<SparksLevelConfig>> &configs)
{
    const QList<SparksLevel> &defaults = defaultLadder();
    // A ladder of any other length is dropped whole rather than padded or cut.
    if (!configs || configs->size() != kLevelCount)
        return defaults;
    QList<SparksLevel> out;
    for (int i = 0; i < kLevelCount; ++i) {
        const SparksLevelConfig &c = configs->at(i);
        SparksLevel level;
        level.level = i + 1;
        level.threshold = c.threshold;
        // An unknown colour or icon falls back to the default of the same step, one by one, so a
        // bad icon does not cost the level its colour. The threshold is taken as it is.
        level.color = levelColorOf(c.color).value_or(defaults[i].color);
        level.icon = levelIconOf(c.icon).value_or(defaults[i].icon);
        // A name of spaces alone counts as none, so name() uses the translated one.
        const QString name = c.name.trimmed();
        if (!name.isEmpty())
            level.customName = name;
        out.push_back(level);
    }
    return out;
}

std::optional<SparksLevel> levelFor(qint64 total, const QList<SparksLevel> &levels)
{
    std::optional<SparksLevel> found;
    // Keeps the last match instead of stopping at the first, which on a rising ladder is the
    // highest level reached. On the default ladder 300 gives level 3 (250) and 49 gives none.
    for (const SparksLevel &l : levels)
        if (l.threshold <= total)
            found = l;
    return found;
}

std::optional<SparksLevel> nextLevel(qint64 total, const QList<SparksLevel> &levels)
{
    for (const SparksLevel &l : levels)
        if (l.threshold > total)
            return l;
    return std::nullopt;
}

// On the default ladder 300 lies between 250 and 500, so the result is 50 / 250 = 0.2. Below the
// first level the way is counted from 0: 25 of 50 gives 0.5.
double levelProgress(qint64 total, const QList<SparksLevel> &levels)
{
    const std::optional<SparksLevel> next = nextLevel(total, levels);
    if (!next)
        return 1.0;
    const std::optional<SparksLevel> current = levelFor(total, levels);
    const double base = current ? double(current->threshold) : 0.0;
    const double span = double(next->threshold) - base;
    // The next threshold is above the total and the current one is not, so this is reached only
    // without a current level, when the next threshold is 0 or less. It keeps the division from a
    // zero span.
    if (span <= 0)
        return 0.0;
    return std::clamp((double(total) - base) / span, 0.0, 1.0);
}

PackLook packLook(int index)
{
    switch (std::clamp(index, 0, 3)) {
    case 0:
        return {QColor(0xFF, 0xB7, 0x4D), PackLayout::single};
    case 1:
        return {QColor(0xFF, 0x70, 0x43), PackLayout::handful};
    case 2:
        return {QColor(0xE8, 0xC9, 0x8A), PackLayout::pile};
    default:
        return {QColor(0xFF, 0x4D, 0x6D), PackLayout::burst};
    }
}

// A price of 500 minor units has a base of 50 Sparks, so a pack of 55 gives 10. The percentage is
// rounded before it is compared: 523 Sparks for 5000 is 4.6 % and still shows as 5. The upper
// limit keeps the value within an int.
std::optional<int> packBonus(const SparksPack &pack)
{
    if (!pack.amount || *pack.amount <= 0)
        return std::nullopt;
    const double base = double(*pack.amount) / double(kMinorUnitsPerSpark);
    const double percent = std::round((double(pack.sparks) - base) / base * 100.0);
    if (!(percent >= kLeastBonusPercent) || percent > 1e9)
        return std::nullopt;
    return int(percent);
}

} // namespace sparks

// The clock and the mode are held by reference and must outlive this object.
SupporterLevels::SupporterLevels(const Clock &clock, const AppModeState &mode, Fetch fetch, QObject *parent)
    : QObject(parent), m_clock(clock), m_mode(mode), m_fetch(std::move(fetch))
{}

QCoro::Task<> SupporterLevels::ensure(QString serverId)
{
    if (serverId.isEmpty() || m_mode.offgrid())
        co_return;
    // The age counts from the start of the load, not from its answer: one started at 0 and
    // answered after 4 s is due again at 300 s. At exactly 300 s it loads again.
    const auto fetched = m_fetchedAtMs.constFind(serverId);
    if (fetched != m_fetchedAtMs.cend() &&
        m_clock.nowMs() - *fetched < std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count())
        co_return;
    // An absent entry gives an invalid task, and a finished one may still be in the map; both call
    // for a new load. Otherwise the caller joins the running load, so several views opening one
    // server cause a single request.
    auto running = m_inFlight.value(serverId);
    if (!running.isValid() || running.isDone()) {
        ++m_loadsStarted;
        running = async::SharedTask<void>::start(load(serverId, m_clock.nowMs()));
        m_inFlight.insert(serverId, running);
    }
    // A load never fails: it catches the fetch's failures itself.
    auto waiting = running.result();
    co_await std::move(waiting);
}

void SupporterLevels::forget(const QString &serverId)
{
    // The time goes before the listeners are told, so one that calls ensure() at once does not
    // find the old data still fresh.
    m_fetchedAtMs.remove(serverId);
    m_forgotten.add(serverId);
}

// None stands both for a server not loaded yet and for one without its own ladder; levelsFrom()
// turns either into the default ladder.
std::optional<QList<SparksLevelConfig>> SupporterLevels::levelsOf(const QString &serverId) const
{
    return m_levels.value(serverId);
}

// None means that the server has not been loaded or that the member is not in its list.
std::optional<int> SupporterLevels::levelOf(const QString &serverId, const QString &userId) const
{
    const auto server = m_byServer.constFind(serverId);
    if (server == m_byServer.cend())
        return std::nullopt;
    const auto member = server->constFind(userId);
    if (member == server->cend())
        return std::nullopt;
    return int(*member);
}

// The server id is taken by value because the coroutine reads it again after waiting, when a
// caller's string could be gone.
QCoro::Task<> SupporterLevels::load(QString serverId, qint64 startedAtMs)
{
    // This object may be destroyed during the fetch. Until the pointer has been checked after the
    // wait, only locals may be used.
    QPointer<SupporterLevels> self(this);
    MemberLevels loaded;
    try {
        auto fetching = m_fetch(serverId);
        loaded = co_await std::move(fetching);
    } catch (const std::exception &) {
        // A failure is stored like an empty answer, so it replaces levels cached earlier and holds
        // off the next try for the same 300 s.
        loaded = MemberLevels{};
    }
    if (!self)
        co_return;
    // The task is removed and the new time stored before the change is raised, so a listener that
    // calls ensure() returns at once instead of waiting for this load.
    m_inFlight.remove(serverId);
    m_fetchedAtMs.insert(serverId, startedAtMs);
    // The old state is copied before the inserts overwrite it. A first load counts as a change
    // even when it is empty, so views learn that the answer has come; a reload with equal data
    // stays silent.
    const bool known = m_byServer.contains(serverId);
    const QHash<QString, qint64> before = m_byServer.value(serverId);
    const std::optional<QList<SparksLevelConfig>> levelsBefore = m_levels.value(serverId);
    m_byServer.insert(serverId, loaded.members);
    m_levels.insert(serverId, loaded.levels);
    // Configs compare field by field, which is what their JSON form holds.
    if (known && before == loaded.members && levelsBefore == loaded.levels)
        co_return;
    // The value is only a rising count, which makes each change differ from the last. It does not
    // say which server changed, so listeners read their own again.
    m_changes.set(m_changes.value() + 1);
}
