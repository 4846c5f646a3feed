/*
 * Turns report reasons and moderation-queue JSON into typed values and back, and holds the
 * PetService calls that send reports and work the queue. A report goes to the community server
 * first; how that step ends decides whether the central service hears of it at all and which
 * failure the caller finally sees. Listing, dismissing and deleting go to the community server
 * only, through the client that community() finds. Parsing is tolerant throughout: unusable values
 * fall back to defaults instead of failing the page.
 */
#include "core/pets/pet_reports.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/base/caught.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_records.h"
#include "core/pets/pet_service.h"
#include "core/services/messaging/message_actions.h"

namespace {

constexpr qsizetype kExcerptUnits = 500;

// A persona text that is not blank.
std::optional<QString> personaText(const Json *persona, const char *key)
{
    if (!persona || !persona->is_object())
        return std::nullopt;
    std::optional<QString> text = pet_json::textOrNone(json::member(*persona, key));
    // Trimming serves the test only. A text of three spaces counts as none, while " Rex " is
    // returned with its spaces.
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

// The community's refusal status of a report's first step, or none for a failure that is no
// refusal (no address, the network).
std::optional<qint64> refusalStatus(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

const QList<PetReportReason> &petReportReasons()
{
    // petReportReasonFromWire() walks this list, so a reason added to the enum but not here would
    // be read back as `other`.
    static const QList<PetReportReason> list = {PetReportReason::harassment, PetReportReason::sexualViolent,
                                                PetReportReason::privateInfo, PetReportReason::other};
    return list;
}

QString petReportWire(PetReportReason reason)
{
    switch (reason) {
    case PetReportReason::harassment:
        return QStringLiteral("harassment");
    case PetReportReason::sexualViolent:
        return QStringLiteral("sexual_violent");
    case PetReportReason::privateInfo:
        return QStringLiteral("private_info");
    case PetReportReason::other:
        // Leaves the switch for the shared return below, which also answers for a value outside
        // the enum.
        break;
    }
    return QStringLiteral("other");
}

QString petReportCoreReason(PetReportReason reason)
{
    // Only sexualViolent differs between the two services. report() compares both codes to decide
    // whether the finer one must travel along.
    return reason == PetReportReason::sexualViolent ? QStringLiteral("sexual") : petReportWire(reason);
}

PetReportReason petReportReasonFromWire(const QString &wire)
{
    // Decoding encodes each reason and compares, so petReportWire() stays the single table of
    // codes. The match is exact: "sexual", the central code, comes back as `other`.
    for (const PetReportReason r : petReportReasons())
        if (petReportWire(r) == wire)
            return r;
    return PetReportReason::other;
}

QString petReportReasonLabel(PetReportReason reason)
{
    // The community code is part of the translation key, as in "pet_report_reason_sexual_violent".
    // Changing a code therefore also needs new translation keys.
    return i18n::tr(QStringLiteral("pet_report_reason_") + petReportWire(reason));
}

PetReport PetReport::fromJson(const Json &o)
{
    PetReport r;
    if (!o.is_object())
        return r;
    r.id = pet_json::textOrEmpty(json::member(o, "id"));
    r.messageId = pet_json::textOrEmpty(json::member(o, "message_id"));
    r.channelId = pet_json::textOrEmpty(json::member(o, "channel_id"));
    r.reporter = pet_json::textOrEmpty(json::member(o, "reporter"));
    r.reason = petReportReasonFromWire(pet_json::textOrEmpty(json::member(o, "reason")));
    r.askerMessageId = pet_json::textOrNone(json::member(o, "asker_message_id"));
    r.askerId = pet_json::textOrNone(json::member(o, "asker_id"));
    r.petText = pet_json::textOrEmpty(json::member(o, "pet_text"));
    r.askerText = pet_json::textOrEmpty(json::member(o, "asker_text"));
    // A report without a usable state counts as open, so isOpen() holds for it and it is not taken
    // for handled.
    r.state = pet_json::textOrNone(json::member(o, "state")).value_or(QStringLiteral("open"));
    r.handledBy = pet_json::textOrNone(json::member(o, "handled_by"));
    r.createdAt = pet_json::time(json::member(o, "created_at"));
    const Json *persona = json::member(o, "persona");
    r.personaName = personaText(persona, "name");
    r.personaAvatarUrl = personaText(persona, "avatar_url");
    r.personaVisit = personaText(persona, "visit");
    // The order matters: the object check must come before the pointer is dereferenced, since a
    // report may carry no persona.
    r.unnamed = persona && persona->is_object() && pet_json::flag(json::member(*persona, "unnamed"));
    return r;
}

PetReportsPage PetReportsPage::fromJson(const Json &o)
{
    PetReportsPage page;
    if (!o.is_object())
        return page;
    // Entries that are not objects are skipped, so the list can be shorter than the array
    // received.
    if (const Json *list = json::member(o, "reports"); list && list->is_array())
        for (const Json &entry : *list)
            if (entry.is_object())
                page.reports.append(PetReport::fromJson(entry));
    // The server's own figure, not a count of the entries above. With "all" asked for, the list
    // may also hold handled reports.
    page.open = pet_json::integer(json::member(o, "open"));
    return page;
}

QString petReportExcerpt(const QString &text)
{
    if (text.size() <= kExcerptUnits)
        return text;
    // Longer texts only from here on, so index 499 exists. If that unit is the first half of an
    // emoji, `end` drops to 499 and the emoji is left out whole; if it is the second half, the
    // pair is complete and all 500 units stay.
    qsizetype end = kExcerptUnits;
    // Never keep half of a pair: the cut moves before a high surrogate left alone.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// ---- the report calls -----------------------------------------------------------------------------

QCoro::Task<ReportReceipt> PetService::report(MessageActions &central, QString messageId, QString serverId,
                                              PetReportReason reason, QString channelId, QString excerpt)
{
    // The community first: a refusal there that says the message is gone or the member is too
    // fast, or no way to reach it, sends nothing centrally.
    std::exception_ptr heldBack;
    {
        // caught() turns a failure into a value that can be examined after the await. Without a
        // client the method ends here, before anything is sent centrally.
        auto reaching = caught(community(serverId));
        const Caught<std::shared_ptr<ApiClient>> client = co_await std::move(reaching);
        if (client.failed())
            std::rethrow_exception(client.error);
        Json body = Json::object();
        body["message_id"] = messageId;
        body["reason"] = petReportWire(reason);
        auto posting = caught((*client.value)->post(QStringLiteral("/pet/reports"), std::move(body)));
        const Caught<Json> posted = co_await std::move(posting);
        if (posted.failed()) {
            const std::optional<qint64> status = refusalStatus(posted.error);
            // Reported already: the central report is the one that still counts.
            if (!status || *status == 404 || *status == 429)
                std::rethrow_exception(posted.error);
            // A 403, for example, is kept here, the central report still goes out, and the 403 is
            // thrown at the end. A 409 leaves heldBack null and counts as success.
            if (*status != 409)
                heldBack = posted.error;
        }
    }
    Json context = Json::object();
    context["server_id"] = serverId;
    if (!channelId.isEmpty())
        context["channel_id"] = channelId;
    // The excerpt goes out as given; this method does not shorten it, so a caller that wants the
    // limit applies petReportExcerpt() first.
    if (!excerpt.isEmpty())
        context["content_excerpt"] = excerpt;
    const QString wire = petReportWire(reason);
    const QString core = petReportCoreReason(reason);
    // The community code is added only where the central one loses detail: sexualViolent sends
    // "sexual" plus "sexual_violent", harassment sends just "harassment".
    auto sending = caught(central.report(QStringLiteral("pet_message"), messageId, core,
                                         wire != core ? std::optional<QString>(wire) : std::nullopt, context));
    const Caught<ReportReceipt> sent = co_await std::move(sending);
    ReportReceipt receipt;
    if (sent.failed()) {
        // An empty status is unequal to 409, so a network failure is rethrown too. A 409 passes
        // and leaves the receipt default-constructed. A central failure thrown here takes
        // precedence over the one held back.
        if (refusalStatus(sent.error) != 409)
            std::rethrow_exception(sent.error);
    } else {
        receipt = *sent.value;
    }
    // Must stay after the central call. The caller then gets the community's refusal even though
    // the central report succeeded, and no receipt.
    if (heldBack)
        std::rethrow_exception(heldBack);
    co_return receipt;
}

QCoro::Task<PetReportsPage> PetService::reports(QString serverId, bool all)
{
    auto client = co_await community(serverId);
    ApiClient::QueryParams query;
    query.append({QString::fromLatin1("state"), QString::fromLatin1(all ? "all" : "open")});
    const Json answer = co_await client->get(QString::fromLatin1("/pet/reports"), query);
    co_return PetReportsPage::fromJson(answer);
}

QCoro::Task<> PetService::dismissReport(QString serverId, QString reportId)
{
    auto client = co_await community(serverId);
    // The answer is dropped and no local state changes; a caller sees the new state by asking
    // reports() again.
    co_await client->post(QStringLiteral("/pet/reports/") + api::pathSegment(reportId) + QStringLiteral("/dismiss"));
}

QCoro::Task<> PetService::deleteReported(QString serverId, QString reportId)
{
    auto client = co_await community(serverId);
    co_await client->post(QStringLiteral("/pet/reports/") + api::pathSegment(reportId) + QStringLiteral("/delete"));
}
