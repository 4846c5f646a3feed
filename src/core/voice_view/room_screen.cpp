/*
 * Turns the room's flags, the participants' link qualities and the channel's presence list into
 * the plain values that the voice room screen paints. bannersOf and statusChip read the same
 * RoomFlags, and both let reconnecting win, so banner and chip agree on it. The functions keep no
 * state between calls; missing qualities or presence give false or the empty-channel text.
 */
#include "core/voice_view/room_screen.h"

#include "core/l10n/translations.h"

namespace voice_view {

namespace {

constexpr int kSubtitleNames = 5;

// An integer becomes its decimal digits, so a "user_id" of 42 matches the user id "42" just as the
// text "42" does. A missing key gives an empty string.
QString textOf(const Json &entry, std::string_view key)
{
    const Json *value = json::member(entry, key);
    if (!value)
        return {};
    if (value->is_number_integer())
        return QString::number(value->get<qint64>());
    return json::text(*value).value_or(QString());
}

} // namespace

RoomBanners bannersOf(const RoomFlags &f)
{
    RoomBanners b;
    b.reconnecting = f.reconnecting;
    if (f.reconnecting)
        return b;
    // This is the opposite of headerShown: where the header shows, its chip already tells of
    // connecting, and a banner would say it twice.
    b.connecting = (f.narrow || !f.showHeader) && f.connecting;
    b.audioBlocked = f.audioBlocked;
    b.poorConnection = f.localQualityPoor;
    return b;
}

QString connectingLabel(int attempt, int total)
{
    if (attempt <= 1)
        return i18n::tr(QStringLiteral("connecting"));
    return i18n::trArgs(QStringLiteral("connecting_attempt"),
                        {{QStringLiteral("attempt"), QString::number(attempt)},
                         {QStringLiteral("total"), QString::number(total)}});
}

// Reconnecting is tested before connecting, and green is what remains when neither is set;
// f.connected itself is not read.
StatusChip statusChip(const RoomFlags &f)
{
    if (f.reconnecting)
        return {StatusChip::Tone::orange, true, i18n::tr(QStringLiteral("reconnecting"))};
    if (f.connecting)
        return {StatusChip::Tone::orange, true, connectingLabel(f.attempt, f.maxAttempts)};
    return {StatusChip::Tone::green, false, i18n::tr(QStringLiteral("connected"))};
}

bool localQualityPoor(const std::optional<QHash<QString, voice::ConnectionQuality>> &qualities,
                      const QList<voice::VoiceParticipant> &participants)
{
    if (!qualities)
        return false;
    for (const voice::VoiceParticipant &p : participants) {
        if (!p.local)
            continue;
        const auto found = qualities->constFind(p.identity);
        // The first local participant decides. Without an entry for it the link counts as good,
        // and the search does not go on.
        if (found == qualities->cend())
            return false;
        return *found == voice::ConnectionQuality::Poor || *found == voice::ConnectionQuality::Lost;
    }
    return false;
}

bool currentUserInPresence(const std::optional<QList<Json>> &presence, const std::optional<QString> &currentUserId)
{
    if (!presence || presence->isEmpty() || !currentUserId)
        return false;
    for (const Json &entry : *presence)
        if (entry.is_object() && textOf(entry, "user_id") == *currentUserId)
            return true;
    return false;
}

QString presenceSubtitle(const std::optional<QList<Json>> &presence)
{
    const QString empty = i18n::tr(QStringLiteral("voice_channel_empty"));
    if (!presence || presence->isEmpty())
        return empty;
    QStringList names;
    for (const Json &entry : *presence) {
        if (names.size() == kSubtitleNames)
            break;
        // Skipped entries take none of the five places: the usernames "bot:x", "Ann", "" and "Bob"
        // give "Ann, Bob".
        const QString name = entry.is_object() ? textOf(entry, "username") : QString();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("bot:")))
            names.append(name);
    }
    if (names.isEmpty())
        return empty;
    QString line = names.join(QStringLiteral(", "));
    if (presence->size() > kSubtitleNames)
        line += QLatin1Char(' ') + i18n::tr(QStringLiteral("voice_channel_and_more"));
    return line;
}

} // namespace voice_view
