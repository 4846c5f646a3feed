/*
 * Runs one pet command through the session's pet service and prints one JSON answer for it. Each
 * branch awaits its call inside caught, so that a failure arrives as a value, and outcome turns
 * that value into the shared "ok", "status" and "code" keys. Branches with a result of their own
 * then add it, with neutral values when the call failed.
 */
#include "pet_member.h"

#include "core/api/api_errors.h"
#include "core/base/caught.h"
#include "core/context/session_context.h"
#include "core/pets/pet_games.h"
#include "core/pets/pet_reports.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/services/messaging/message_actions.h"

namespace e2e {

namespace {

QString petTextOf(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value ? json::text(*value).value_or(QString()) : QString();
}

// Only integers count: a missing key, 3.0 or "3" gives 0. A "pet_rather" command without "option"
// therefore votes for option 0.
qint64 petNumberOf(const Json &object, const char *key)
{
    const Json *value = json::member(object, key);
    return value && value->is_number_integer() ? value->get<qint64>() : 0;
}

// The answer's "ok", "status" and "code" for what a call threw (nothing: a 200).
Json outcome(const char *event, const std::exception_ptr &error)
{
    // Starts from the values for an unrecognised failure, status 0, and the handlers below
    // overwrite what they know better.
    Json out{{"event", event}, {"ok", !error}, {"status", error ? 0 : 200}, {"code", ""}};
    if (!error)
        return out;
    // An exception_ptr does not show its type, so it is thrown again here to let the handlers sort
    // it.
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        out["status"] = e.status;
        // The error text stands in when the exception has no code.
        out["code"] = e.code.value_or(e.error);
    } catch (const PetGameOver &) {
        // The service reports a finished game with its own exception type; it is printed as a 404
        // with the code "over", in the shape of a server refusal.
        out["status"] = 404;
        out["code"] = "over";
    } catch (...) {
        out["code"] = "transport";
    }
    return out;
}

} // namespace

// The strings, the command and the printer are owned by the coroutine frame, but the session is a
// reference and must outlive the whole run.
QCoro::Task<> runPetCommand(SessionContext &session, QString communityUrl, Json command, PetEmit print)
{
    const QString cmd = petTextOf(command, "cmd");
    const QString serverId = petTextOf(command, "server_id");
    PetService &pets = session.pets().service();
    // Comes before the branches because the calls below name the server only by its id.
    pets.rememberApiUrl(serverId, communityUrl);
    if (cmd == QLatin1String("pet_pet")) {
        const Caught<PetPetResult> done = co_await caught(pets.pet(serverId));
        Json out = outcome("pet_petted", done.error);
        // The key is present after a failure too, with 0 hearts.
        out["hearts"] = done.value ? done.value->hearts : 0;
        print(out);
    } else if (cmd == QLatin1String("pet_trick")) {
        const Caught<void> done = co_await caught(pets.trick(serverId, petTextOf(command, "trick")));
        print(outcome("pet_tricked", done.error));
    } else if (cmd == QLatin1String("pet_rather")) {
        const Caught<PetRatherVotes> done = co_await caught(
            pets.rather(serverId, petTextOf(command, "message_id"), int(petNumberOf(command, "option"))));
        Json out = outcome("pet_rathered", done.error);
        // The defaults, an empty array and null, stay when the call fails. The counts and the own
        // vote are optional separately, so an answer may fill one and not the other.
        out["counts"] = Json::array();
        out["mine"] = nullptr;
        if (done.value && done.value->counts)
            out["counts"] = Json::array({(*done.value->counts)[0], (*done.value->counts)[1]});
        if (done.value && done.value->mine)
            out["mine"] = *done.value->mine;
        print(out);
    } else if (cmd == QLatin1String("pet_guess")) {
        const Caught<std::optional<PetGuessResult>> done =
            co_await caught(pets.guess(serverId, petNumberOf(command, "number"), petTextOf(command, "channel_id")));
        Json out = outcome("pet_guessed", done.error);
        // Two layers are flattened here: the call may have failed, or succeeded without a verdict.
        const std::optional<PetGuessResult> result = done.value ? *done.value : std::nullopt;
        // Without a verdict, a 404 failure reads "over", whether it came as PetGameOver or as an
        // API error. Other failures, and a success with no verdict, give an empty string; "ok"
        // tells those two apart.
        out["result"] = !result                              ? (done.error && out["status"] == 404 ? "over" : "")
                        : *result == PetGuessResult::higher ? "higher"
                        : *result == PetGuessResult::lower  ? "lower"
                                                            : "right";
        print(out);
    } else if (cmd == QLatin1String("pet_name_vote")) {
        const Caught<void> done = co_await caught(pets.vote(serverId, petTextOf(command, "name")));
        print(outcome("pet_voted", done.error));
    } else if (cmd == QLatin1String("pet_report")) {
        const Caught<ReportReceipt> done = co_await caught(
            pets.report(session.messageActions(), petTextOf(command, "message_id"), serverId,
                        petReportReasonFromWire(petTextOf(command, "reason")), petTextOf(command, "channel_id"),
                        petReportExcerpt(petTextOf(command, "excerpt"))));
        print(outcome("pet_reported", done.error));
    } else {
        print(Json{{"event", "error"}, {"what", "unknown pet command"}});
    }
}

} // namespace e2e
