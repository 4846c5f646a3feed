/*
 * Narrows a server's channels to the places its pet may be called to, and reads a failed request
 * back into a status or a line of text. The narrowing runs in two passes: petSummonCandidates
 * looks only at the channel's own data, then petSummonPlaces weighs one permission answer per
 * candidate, matched by position. The error readers rethrow the captured exception to learn its
 * type and answer 0, false or an empty text when it is not an ApiException. Nothing here keeps
 * state between calls.
 */
#include "core/pets/pet_summon_rules.h"

#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"

namespace {

// The server's error text, matched also against its code (some servers put the word there).
bool saysError(const ApiException &e, const QString &text)
{
    return e.error == text || (e.code && *e.code == text);
}

} // namespace

bool petSummonCandidate(const Channel &channel)
{
    const bool kind = channel.type() == QLatin1String("text") || channel.type() == QLatin1String("voice");
    // An access flag that is not set counts as open; only an explicit false drops the channel.
    return kind && !channel.parentChannelId() && channel.hasAccess() != std::optional<bool>(false);
}

bool petMayCallTo(const Channel &channel, std::optional<qint64> permissions)
{
    if (!permissions)
        return true;
    const qint64 p = *permissions;
    // Administrator alone is enough, even without the view bit. Otherwise both bits are needed:
    // 0x81 (view and connect) passes for a voice channel but fails for a text one, which needs
    // 0x2.
    const bool admin = (p & pet_bits::administrator) != 0;
    const bool sees = admin || (p & pet_bits::viewChannels) != 0;
    const qint64 needed = channel.isVoice() ? pet_bits::connect : pet_bits::sendMessages;
    return sees && (admin || (p & needed) != 0);
}

QList<Channel> petSummonCandidates(const QList<Channel> &channels)
{
    QList<Channel> out;
    for (const Channel &channel : channels)
        if (petSummonCandidate(channel))
            out.append(channel);
    return out;
}

QList<Channel> petSummonPlaces(const QList<Channel> &candidates, const QList<std::optional<qint64>> &permissions)
{
    QList<Channel> out;
    // value(i) gives an empty optional past the end of the list, so a candidate without an answer
    // is kept like one whose lookup failed.
    for (qsizetype i = 0; i < candidates.size(); ++i)
        if (petMayCallTo(candidates[i], permissions.value(i)))
            out.append(candidates[i]);
    return out;
}

QHash<QString, int> petVoiceCounts(const QHash<QString, QList<Json>> &presence)
{
    QHash<QString, int> out;
    for (auto it = presence.cbegin(); it != presence.cend(); ++it)
        if (!it.value().isEmpty())
            out.insert(it.key(), int(it.value().size()));
    return out;
}

bool petRefusedAs(const std::exception_ptr &error, qint64 status, const QString &text)
{
    // The pointer must hold an exception: rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status == status && saysError(e, text);
    } catch (...) {
    }
    return false;
}

qint64 petRefusalStatus(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status;
    } catch (...) {
    }
    return 0;
}

QString petVisitRefusal(const std::exception_ptr &error, const QString &petName)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        const i18n::Args name{{QStringLiteral("name"), petName}};
        // The error texts are tried whatever the status is. The plain 403 comes last, or it would
        // hide the more exact text of a refusal that also carries 403.
        if (saysError(e, QStringLiteral("busy")))
            return i18n::trArgs(QStringLiteral("pet_visit_busy"), name);
        if (saysError(e, QStringLiteral("same_server")))
            return i18n::trArgs(QStringLiteral("pet_visit_same_server"), name);
        if (saysError(e, QStringLiteral("visits_closed")))
            return i18n::tr(QStringLiteral("pet_visit_closed"));
        if (saysError(e, QStringLiteral("not_asked")))
            return i18n::tr(QStringLiteral("pet_visit_request_gone"));
        if (saysError(e, QStringLiteral("not_yours")))
            return i18n::tr(QStringLiteral("pet_visit_not_yours"));
        if (e.status == 403)
            return i18n::tr(QStringLiteral("pet_visit_forbidden"));
    } catch (...) {
    }
    return {};
}
