#pragma once
// The rules of the join preview, free of any screen: what a server preview says (its card), the
// load of a preview by slug with the invite-code fallback, the join with a code or by slug, and
// the text of every refusal. The steps reach the services through `JoinSteps`, whose functions
// the screen builds over the session in force at each call (a guest sign-up replaces it
// mid-flow); tests hand in their own. Nothing here throws.
#include <QColor>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/services/community/invite_service.h"

namespace join_flow {

// A text to show: a translation key with its values, or a text as the server gave it.
struct Message
{
    QString key;
    i18n::Args args;
    QString plain; // used when key is empty

    static Message of(QString key, i18n::Args args = {}) { return Message{std::move(key), std::move(args), {}}; }
    static Message verbatim(QString text) { return Message{{}, {}, std::move(text)}; }
    bool isEmpty() const { return key.isEmpty() && plain.isEmpty(); }
    // In the language in force now.
    QString text() const;
    friend bool operator==(const Message &, const Message &) = default;
};

// What the preview card shows of a preview map.
struct Card
{
    QString serverId;
    QString apiUrl;
    QString name; // the slug when the preview has none
    QString iconUrl;
    QString bannerUrl;
    double bannerPosition = 0.5;
    qint64 memberCount = 0;
    std::optional<qint64> onlineCount;
    QString description; // trimmed
    bool official = false;
    bool isPublic = false;
    QString inviter; // trimmed: "inviter_name", else "inviter"
    std::optional<QColor> nameColor;
};
Card cardOf(const Json &preview, const QString &slug);
// "is_public_effective" when it is a boolean, else whether "is_public" is true.
bool effectivelyPublic(const Json &preview);
// A picture address: absolute only with "http://" or "https://"; anything else is a path on
// `apiUrl` (its trailing "/" removed), and nothing without an http(s) `apiUrl`.
QString pictureUrl(const QString &url, const QString &apiUrl);

// Whether a server's API may be sent the session's token: https, or http on this machine.
bool mayCarryCredentials(const QString &apiUrl);

// The services the flow calls. Each may be called after any other has awaited.
struct JoinSteps
{
    // `code`: the invite code given with the link, if any (a private server previews only with it).
    std::function<QCoro::Task<std::optional<Json>>(QString slug, QString code)> slugPreview;
    std::function<QCoro::Task<std::optional<Json>>(QString code)> invitePreview;
    // False without an access token or when the server list could not be read.
    std::function<QCoro::Task<bool>(QString serverId)> isMember;
    std::function<QCoro::Task<JoinResult>(QString apiUrl, QString code, QString serverId)> joinWithCode;
    // The joined server's id or none; raises what the requests raised.
    std::function<QCoro::Task<std::optional<QString>>(QString slug)> joinBySlug;
};

struct Loaded
{
    enum class Kind {
        card,   // show the card of `preview`
        member, // the signed-in user is in the server already: go to `serverId`
        invalid // no server behind the link
    };
    Kind kind = Kind::invalid;
    std::optional<Json> preview;
    // The code field's new text when the slug turned out to be an invite code.
    std::optional<QString> code;
    QString serverId;
};

// The preview of `slug`; without one and with an empty `codeInput`, the slug is tried as an
// invite code. A signed-in member goes straight to the server.
QCoro::Task<Loaded> load(JoinSteps steps, QString slug, QString codeInput);

struct Joined
{
    bool ok = false;
    QString serverId; // ok: the preview's server
    Message error;    // not ok
};

// Joins the server of `preview`: with the trimmed `code` through its API, else by `slug`.
// Every failure ends with a text; the caller gives its buttons back for each.
QCoro::Task<Joined> join(JoinSteps steps, Json preview, QString slug, QString code);

// The text of a refused join.
Message refusalMessage(const JoinResult &result);

// The web page that reports the server of `slug`, on the built-in web-app address.
QString reportPageUrl(const QString &slug);

} // namespace join_flow
