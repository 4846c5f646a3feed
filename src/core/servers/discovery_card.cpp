/*
 * Derives what a discovery card shows from a Server: its chips, join area, activity line, picture
 * URLs and pet or clan decoration. The functions keep no state and read the server afresh on each
 * call. Where several things could be shown, the order of the checks decides which one wins.
 */
#include "core/servers/discovery_card.h"

#include <QTextBoundaryFinder>

#include "core/l10n/translations.h"
#include "core/pets/pet_cells.h"
#include "core/servers/join_flow.h"
#include "core/services/cosmetics/cosmetics_catalog.h"

namespace discovery {

QList<CardChip> cardChips(const Server &server)
{
    QList<CardChip> out;
    // The chip shows the translated category, or the raw name when there is no translation, and
    // carries the raw name as its value.
    if (const auto &category = server.category(); category && !category->isEmpty())
        out.append({CardChip::Kind::category, i18n::trOr(QStringLiteral("category_") + *category, *category),
                    *category});
    const QStringList &tags = server.tags();
    // Tags keep the server's order. With two more than kTagChips, the first kTagChips are shown
    // and the last chip reads "+2", with an empty value since it stands for no single tag.
    for (int i = 0; i < std::min<int>(kTagChips, tags.size()); ++i)
        out.append({CardChip::Kind::tag, tags[i], tags[i]});
    if (tags.size() > kTagChips)
        out.append({CardChip::Kind::more, QStringLiteral("+") + QString::number(tags.size() - kTagChips), {}});
    return out;
}

bool atCap(const Server &server)
{
    const auto cap = server.joinMemberCap();
    // A missing cap or one below 1 means no limit. With a cap of 100, 99 members leave room and
    // 100 do not.
    return cap && *cap >= 1 && server.memberCount() >= *cap;
}

JoinArea joinAreaOf(const Server &server, bool member, bool banned, bool full)
{
    // The order matters: a ban outranks membership, and a member of a full server still sees it as
    // joined.
    if (banned)
        return JoinArea::banned;
    if (member)
        return JoinArea::joined;
    // Either source is enough: the caller may already know the server is full while the counts
    // held here still show room.
    if (full || atCap(server))
        return JoinArea::full;
    return JoinArea::button;
}

Activity activityOf(const Server &server)
{
    if (!server.online())
        return {Activity::Marker::offlineDot, i18n::tr(QStringLiteral("offline_status"))};
    // An unknown online count is treated as 0, so the card falls back to the number of members
    // instead of claiming that nobody is online.
    const qint64 online = server.onlineCount().value_or(0);
    if (online < 1)
        return {Activity::Marker::people,
                i18n::trArgs(QStringLiteral("members_count"), {{QStringLiteral("count"), QString::number(server.memberCount())}})};
    QString text = i18n::trArgs(QStringLiteral("online_count"), {{QStringLiteral("count"), QString::number(online)}});
    if (const qint64 voice = server.voiceCount().value_or(0); voice > 0)
        text += QStringLiteral("  \u00B7  ") +
                i18n::trArgs(QStringLiteral("in_voice_count"), {{QStringLiteral("count"), QString::number(voice)}});
    return {Activity::Marker::onlineDot, text};
}

QString iconUrlOf(const Server &server)
{
    return join_flow::pictureUrl(server.iconUrl().value_or(QString()), server.apiUrl());
}

QString bannerUrlOf(const Server &server)
{
    return join_flow::pictureUrl(server.bannerUrl().value_or(QString()), server.apiUrl());
}

QString avatarLetter(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // Cut at a grapheme boundary, because a first character such as an emoji can take several
    // UTF-16 units and left(1) would split it. If no boundary is found, one unit is taken.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

bool showsPet(const Server &server)
{
    // A coat that petCoatFromWire doesn't recognise counts as no pet, which leaves room for the
    // clan flag.
    return server.petCoat() && petCoatFromWire(*server.petCoat()).has_value();
}

const cosmetics::BannerItem *clanFlagOf(const Server &server)
{
    // The pet takes precedence, so a card never gets both a pet and a clan flag.
    if (showsPet(server))
        return nullptr;
    return cosmetics::bannerById(server.clanBannerId());
}

QString clanLabelOf(const Server &server)
{
    const QString tag = server.clanTag().value_or(QString());
    if (tag.isEmpty())
        return i18n::tr(QStringLiteral("clan_banner_title"));
    return i18n::trArgs(QStringLiteral("clan_banner_of"), {{QStringLiteral("tag"), tag}});
}

} // namespace discovery
