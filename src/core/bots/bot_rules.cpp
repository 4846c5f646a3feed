/*
 * Works out what the bot screens show and send, keeping no state between calls. Directory entries
 * are cut to one page by discoveredBots and read leniently by BotCardData::fromJson. The column
 * count from gridColumns is what cardWidth and gridRows take, and a card's width then decides its
 * button's label and shape. For a grant, askedGroups gives the switches, initialAllowedBits their
 * starting state, and confirmedBits masks the final choice with the bits of those same groups.
 */
#include "core/bots/bot_rules.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/server_settings/bot_rules.h"
#include "core/settings/bot_rules.h"

namespace bot_rules {

namespace {

// Compared strictly: 2 of 5 words is exactly 0.4 and stays left-to-right, while 3 of 5 turns the
// text.
constexpr double kRightToLeftShare = 0.4;

// A whole number of any JSON number, truncated; `fallback` for anything else.
qint64 truncatedNumber(const Json &bot, const char *key, qint64 fallback = 0)
{
    const Json *value = json::member(bot, key);
    if (!value || !value->is_number())
        return fallback;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_unsigned())
        return qint64(std::min<quint64>(value->get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    const double d = std::trunc(value->get<double>());
    if (!std::isfinite(d))
        return fallback;
    // Clamped before the cast, because casting a double outside the qint64 range is undefined;
    // 9.0e18 lies just under the largest qint64, about 9.22e18. Fractions were cut towards zero
    // above: 2.9 gives 2 and -2.9 gives -2.
    return qint64(std::clamp(d, -9.0e18, 9.0e18));
}

QString cardText(const Json &bot, const char *key)
{
    const Json *value = json::member(bot, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

bool rightToLeftLetter(QChar c)
{
    // Arabic letters have a bidirectional class of their own, apart from the one Hebrew letters
    // have, so both are tested.
    const QChar::Direction d = c.direction();
    return d == QChar::DirR || d == QChar::DirAL;
}

} // namespace

BotCardData BotCardData::fromJson(const Json &bot)
{
    BotCardData b;
    if (!bot.is_object())
        return b;
    b.id = server_settings::botId(bot);
    b.name = cardText(bot, "name");
    if (b.name.isEmpty())
        b.name = b.id;
    b.description = cardText(bot, "description").trimmed();
    b.iconUrl = cardText(bot, "icon_url").trimmed();
    b.commandCount = truncatedNumber(bot, "command_count");
    b.serverCount = truncatedNumber(bot, "server_count");
    b.requestedPermissions = truncatedNumber(bot, "requested_permissions");
    return b;
}

QString BotCardData::tintKey() const
{
    return id.isEmpty() ? name : id;
}

QList<Json> discoveredBots(const QList<Json> &bots)
{
    QList<Json> out;
    for (const Json &entry : bots) {
        if (out.size() == kDiscoveryLimit)
            break; // a page never shows more than it asked for
        // Dropped entries do not use up the limit: with 3 unusable entries among 25, the first 20
        // usable ones are returned.
        if (entry.is_object() && !entry.empty())
            out.append(entry);
    }
    return out;
}

int pagePadding(bool narrowWindow)
{
    return narrowWindow ? kNarrowPadding : kWidePadding;
}

int gridColumns(double availableWidth)
{
    if (availableWidth < kTwoColumnsFrom)
        return 1;
    if (availableWidth < kThreeColumnsFrom)
        return 2;
    return 3;
}

double cardWidth(double availableWidth, int columns)
{
    // A count below 1 becomes 1, which rules out a division by zero. A width of 1000 in 3 columns
    // loses two gaps of 10 and leaves 980 / 3, about 326.7 px a card.
    columns = std::max(1, columns);
    return std::max(0.0, (availableWidth - (columns - 1) * kCardGap) / columns);
}

int gridRows(int count, int columns)
{
    columns = std::max(1, columns);
    // Adding columns - 1 rounds up: 7 bots in 3 columns give 9 / 3 = 3 rows, and no bots give 2 /
    // 3 = 0.
    return (std::max(0, count) + columns - 1) / columns;
}

QString addLabelKey(double cardWidth)
{
    return cardWidth >= kLongLabelFrom ? QStringLiteral("add_bot_to_server") : QStringLiteral("bot_card_add");
}

bool addButtonCompact(double cardWidth, double labelWidth)
{
    // The card's room beside its padding, avatar and gaps, less the button with its label.
    const double free = cardWidth - 2 * kCardPadding - kCardAvatar - 12 - 8 - (labelWidth + kButtonLabelRoom);
    // A 300 px card with a 60 px label has 300 - 28 - 44 - 20 - 104 = 104 px free, under the fixed
    // limit. A 400 px card with an 80 px label has 184 px, above 150 but under 0.48 * 400 = 192,
    // so it is compact as well.
    return free < kCompactBelow || free < kCompactShare * cardWidth;
}

bool addButtonHasTooltip(double cardWidth, bool compact)
{
    return compact || addLabelKey(cardWidth) != QLatin1String("add_bot_to_server");
}

Qt::LayoutDirection guessDirection(const QString &text)
{
    int words = 0;
    int rightToLeft = 0;
    bool counted = false; // the word under way has shown its first letter
    for (const QChar c : text) {
        if (c.isSpace()) {
            counted = false;
            continue;
        }
        // A word counts from its first letter; marks and digits before it do not decide.
        if (!counted && c.isLetter()) {
            counted = true;
            ++words;
            if (rightToLeftLetter(c))
                ++rightToLeft;
        }
    }
    if (words == 0)
        return Qt::LeftToRight;
    return double(rightToLeft) > kRightToLeftShare * words ? Qt::RightToLeft : Qt::LeftToRight;
}

QList<AskedGroup> askedGroups(qint64 requested, AppMode mode)
{
    QList<AskedGroup> out;
    for (const user_settings::BotPermissionGroup &group : user_settings::botPermissionGroups(mode)) {
        // Filled first and added only when an entry matched, so no group appears without switches.
        // A requested bit that the table lacks gets no switch, and confirmedBits then holds it
        // back.
        AskedGroup asked{group.label, {}};
        for (const permissions::PermissionInfo &info : group.entries)
            if ((requested & info.bit) != 0)
                asked.entries.push_back(info);
        if (!asked.entries.empty())
            out.append(std::move(asked));
    }
    return out;
}

qint64 shownBits(const QList<AskedGroup> &groups)
{
    qint64 bits = 0;
    for (const AskedGroup &g : groups)
        for (const permissions::PermissionInfo &info : g.entries)
            bits |= info.bit;
    return bits;
}

qint64 initialAllowedBits(qint64 requested, std::optional<qint64> granted)
{
    // No grant is not the same as a grant of 0: with a grant of 0 every switch starts off.
    if (!granted)
        return requested & ~permissions::kAdministrator;
    return requested & *granted;
}

std::optional<qint64> confirmedBits(qint64 allowed, const QList<AskedGroup> &groups)
{
    const qint64 shown = shownBits(groups);
    // None keeps "there was nothing to choose" apart from 0, which means every switch was turned
    // off. With allowed 7 and shown 5 the answer is 5.
    if (shown == 0)
        return std::nullopt;
    return allowed & shown;
}

QList<Json> pickerMatches(const QList<Json> &bots, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return bots;
    QList<Json> out;
    for (const Json &bot : bots) {
        // A missing field reads as empty text, which cannot contain the non-empty needle, so such
        // a bot simply does not match on it.
        if (cardText(bot, "name").toLower().contains(needle) || cardText(bot, "description").toLower().contains(needle))
            out.append(bot);
    }
    return out;
}

int serverRank(std::optional<bool> answer)
{
    if (!answer)
        return 1;
    return *answer ? 2 : 0;
}

QList<Server> orderedServers(const QList<Server> &servers, const QHash<QString, bool> &answers)
{
    // Each server's rank and lower-cased name worked out once, then its place sorted: the picker
    // orders its list again at every answer.
    struct Key
    {
        int rank;
        QString name;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(servers.size()));
    for (qsizetype i = 0; i < servers.size(); ++i) {
        const auto it = answers.constFind(servers[i].id());
        keys.push_back({serverRank(it == answers.constEnd() ? std::nullopt : std::optional<bool>(*it)),
                        servers[i].name().toLower(), i});
    }
    // Stable, so servers equal in rank and lower-cased name keep their given order and do not swap
    // places when the list is sorted again.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        return a.name < b.name;
    });
    QList<Server> out;
    out.reserve(servers.size());
    for (const Key &k : keys)
        out.append(servers[k.index]);
    return out;
}

QString serverLabel(const Server &server)
{
    return server.name().isEmpty() ? server.id() : server.name();
}

} // namespace bot_rules
