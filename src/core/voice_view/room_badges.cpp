/*
 * Turns voice state and member records into small display values: badges, signal bars, avatar
 * gestures and maps of bot names and pictures. The functions keep no state between calls and can
 * be called in any order. Both bot maps are keyed by the same prefixed identity that
 * botFallbackName tests for, so the three can be used on one participant identity.
 */
#include "core/voice_view/room_badges.h"

#include "core/l10n/translations.h"
#include "core/models/member.h"

namespace voice_view {

namespace {

const QString kBotPrefix = QStringLiteral("bot:");

} // namespace

QString railToneText(VoiceRailBadgeTone tone)
{
    switch (tone) {
    case VoiceRailBadgeTone::moderator:
        return QStringLiteral("VoiceRailBadgeTone.moderator");
    case VoiceRailBadgeTone::live:
        return QStringLiteral("VoiceRailBadgeTone.live");
    case VoiceRailBadgeTone::self:
        break;
    }
    return QStringLiteral("VoiceRailBadgeTone.self");
}

std::optional<CountBadge> countBadge(bool chatShown, int unread, int mentions)
{
    // A shown chat wins over any count, and negative counts read as zero. The two counts are not
    // added: unread 5 with mentions 2 gives a marked 2, unread 5 with mentions 0 an unmarked 5.
    if (chatShown || (unread <= 0 && mentions <= 0))
        return std::nullopt;
    if (mentions > 0)
        return CountBadge{mentions, true};
    return CountBadge{unread, false};
}

QString countText(int count)
{
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

QualityBars qualityBars(voice::ConnectionQuality quality)
{
    using C = QualityBars::Colour;
    switch (quality) {
    case voice::ConnectionQuality::Excellent:
        return {true, 3, C::green, false};
    case voice::ConnectionQuality::Good:
        return {true, 2, C::amber, false};
    case voice::ConnectionQuality::Poor:
        return {true, 1, C::red, false};
    case voice::ConnectionQuality::Lost:
        return {true, 0, C::secondary, true};
    case voice::ConnectionQuality::Unknown:
        break;
    }
    // Unknown differs from Lost here: Lost is still drawn, with no bar lit, while the default
    // value is not drawn at all.
    return {};
}

QRectF qualityBar(int i, double size)
{
    // Each bar takes 0.3 of the size with its gaps. At size 20 the width is 4 and the gap 1: bar 0
    // starts at x 1, is 8 high and has its top at y 12; bar 2 starts at x 13 and fills the full
    // 20.
    const double width = size / 5;
    const double gap = size / 20;
    const double height = size * (0.4 + 0.3 * i);
    return {gap + i * (width + 2 * gap), size - height, width, height};
}

MemberGestures memberGestures(bool watch, bool menu, bool narrow)
{
    MemberGestures g;
    g.tap = watch ? MemberGestures::Tap::watch : (narrow && menu ? MemberGestures::Tap::menu : MemberGestures::Tap::none);
    // On a wide window a member with only a menu has no tap action but is still wrapped, since the
    // secondary click needs it.
    if (g.tap == MemberGestures::Tap::none && !menu)
        return g;
    g.wrapped = true;
    g.menuOnSecondary = menu;
    g.watchTooltip = watch;
    g.clickCursor = g.tap != MemberGestures::Tap::none;
    return g;
}

std::optional<QString> botFallbackName(const QString &identity)
{
    if (identity.startsWith(kBotPrefix) && identity.size() > kBotPrefix.size())
        return i18n::tr(QStringLiteral("voice_bot_name"));
    return std::nullopt;
}

QHash<QString, QString> botVoiceNames(const QList<Member> &members)
{
    QHash<QString, QString> names;
    for (const Member &m : members) {
        if (!m.isBot() || m.userId().isEmpty())
            continue;
        // An empty nickname counts as a missing one. With a user record the username is the last
        // resort, even when it is empty; the translated word stands in only when there is no
        // record.
        QString name = m.nickname().value_or(QString());
        if (name.isEmpty()) {
            if (const std::optional<User> &user = m.profile()) {
                name = user->displayName().value_or(QString());
                if (name.isEmpty())
                    name = user->username();
            } else {
                name = i18n::tr(QStringLiteral("user"));
            }
        }
        names.insert(kBotPrefix + m.userId(), name);
    }
    return names;
}

QHash<QString, QString> botVoiceAvatars(const QList<Member> &members,
                                        const std::function<QString(const QString &)> &resolve)
{
    QHash<QString, QString> avatars;
    for (const Member &m : members) {
        if (!m.isBot() || m.userId().isEmpty())
            continue;
        QString url = m.avatarUrl().value_or(QString());
        // Only the member's own picture goes through the resolver, which may be unset; calling an
        // empty std::function would throw. If resolving gives an empty text, the bot gets no
        // entry, and the user's picture is not tried.
        if (!url.isEmpty())
            url = resolve ? resolve(url) : url;
        else if (m.profile())
            url = m.profile()->avatarUrl().value_or(QString());
        if (!url.isEmpty())
            avatars.insert(kBotPrefix + m.userId(), url);
    }
    return avatars;
}

} // namespace voice_view
