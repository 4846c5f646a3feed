/*
 * Builds the pet card's subtitle and refusal toast from pet records and translated texts, and
 * scales the heart and food values for display. The subtitle collects its parts in a fixed order
 * (whose kitten, where, how old) and leaves out a part whose data is missing. The functions keep
 * no state, and the caller passes in the current time and the name lookups.
 */
#include "core/pets/pet_card_text.h"

#include <QStringList>

#include <algorithm>

#include "core/api/api_errors.h"
#include "core/l10n/translations.h"

namespace {

// Wraps a name in first strong isolate and pop directional isolate, so that a right-to-left name
// does not reorder the text around it.
QString isolated(const QString &name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

QString withArg(const char *key, const char *arg, const QString &value)
{
    return i18n::trArgs(QString::fromLatin1(key), {{QString::fromLatin1(arg), value}});
}

} // namespace

QString petCardSubtitle(const PetView &view, const QString &serverId, const PetCardNames &names, const QDateTime &now)
{
    QStringList parts;
    // Either lookup may be left unset. Calling an empty std::function would throw, hence the test
    // here and for the channel below.
    const std::optional<QString> server = names.server ? names.server(serverId) : std::nullopt;
    parts << (server && !server->isEmpty() ? withArg("pet_card_kitten", "server", isolated(*server))
                                           : i18n::tr(QStringLiteral("pet_card_kitten_plain")));
    const PetPlace &place = view.place;
    if (place.kind == PetPlaceKind::away) {
        std::optional<QString> host;
        // There is no break, so a later active visit with a host name replaces an earlier one.
        for (const PetVisit &visit : view.visitsOut)
            if (visit.isActive() && !visit.hostServerName.isEmpty())
                host = visit.hostServerName;
        parts << (host ? withArg("pet_card_visiting", "place", isolated(*host))
                       : i18n::tr(QStringLiteral("pet_card_away")));
    } else if (place.channelId && names.channel) {
        if (const std::optional<QString> channel = names.channel(serverId, *place.channelId);
            channel && !channel->isEmpty()) {
            const QString shown = place.kind == PetPlaceKind::voice ? *channel : QStringLiteral("#") + *channel;
            parts << withArg("pet_card_in", "place", isolated(shown));
        }
    }
    if (view.pet && view.pet->hatchedAt) {
        // Counts full 24-hour spans, not calendar days: 47 hours give 1, while 23 hours give 0 and
        // the "today" text. A hatch time after `now` also lands on "today".
        const qint64 days = view.pet->hatchedAt->msecsTo(now) / 86'400'000;
        parts << (days > 0 ? i18n::trArgs(QStringLiteral("pet_card_hatched"),
                                          {{QStringLiteral("count"), QString::number(days)}})
                           : i18n::tr(QStringLiteral("pet_card_hatched_today")));
    }
    return parts.join(QStringLiteral(" · "));
}

int petBondHearts(qint64 hearts)
{
    // Clamping happens before the narrowing to int, so a huge count becomes 5 and does not wrap.
    return int(std::clamp<qint64>(hearts, 0, 5));
}

qreal petFoodFraction(qint64 food)
{
    return std::clamp(qreal(food) / 100, qreal(0), qreal(1));
}

// Rethrows the stored exception to sort it by type, so `error` must hold one: a null pointer here
// is undefined behaviour. An API error that matches no case, such as a 409 with another code or a
// 404 for a pet that is not visiting, leaves the handler and reaches the generic text, as does any
// other exception type.
QString petTrickRefusal(const std::exception_ptr &error, const QString &name, bool visiting)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status == 409 && e.error == QLatin1String("asleep"))
            return withArg("pet_trick_asleep", "name", name);
        if ((e.status == 409 && e.error == QLatin1String("away")) || (e.status == 404 && visiting))
            return withArg("pet_trick_away", "name", name);
        if (e.status == 429)
            return i18n::tr(QStringLiteral("pet_game_too_fast"));
        if (e.status == 503)
            return withArg("pet_trick_cannot_think", "name", name);
    } catch (...) {
    }
    return i18n::tr(QStringLiteral("pet_game_failed"));
}
