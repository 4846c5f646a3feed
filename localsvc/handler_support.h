#pragma once
// What the local service's request handlers share across their source files: the refusal they
// throw, the request context, the websocket record, small helpers, the core and its handler
// areas. Internal to localsvc.
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

#include "accounts_area.h"
#include "central_area.h"
#include "community_area.h"
#include "dm_area.h"
#include "http_server.h"
#include "json_reader.h"
#include "keys_area.h"
#include "media_area.h"
#include "messages_area.h"
#include "people_area.h"
#include "recent_events.h"
#include "service.h"
#include "service_core.h"

namespace localsvc {

inline const QString kCentral = QStringLiteral("central");
inline const QString kSelfHosted = QStringLiteral("offgrid");

// A refusal raised inside a handler and answered as {error, code, field}.
struct Refusal
{
    int status;
    QByteArray code;
    QString message;
    QString field;
    qint64 retryAfterSecs = 0;
    Json extra = Json::object(); // further members of the answer's body
};

[[noreturn]] inline void refuse(int status, const char *code, const QString &message, const QString &field = QString())
{
    throw Refusal{status, code, message, field};
}

// Whether a path's segments are `parts`, where "*" stands for any one segment.
inline bool segmentsMatch(const QStringList &seg, std::initializer_list<const char *> parts)
{
    if (seg.size() != qsizetype(parts.size()))
        return false;
    qsizetype i = 0;
    for (const char *p : parts) {
        if (qstrcmp(p, "*") != 0 && seg[i] != QLatin1String(p))
            return false;
        ++i;
    }
    return true;
}

// A page's "limit" parameter: `most` when not given, refused unless a positive whole number,
// never more than `most`.
inline int pageLimit(const QString &asked, int most)
{
    if (asked.isEmpty())
        return most;
    bool ok = false;
    const int limit = asked.toInt(&ok);
    if (!ok || limit < 1)
        refuse(400, "INVALID_LIMIT", QStringLiteral("limit must be a positive whole number"), QStringLiteral("limit"));
    return std::min(limit, most);
}

inline std::string s(const QString &text)
{
    return text.toStdString();
}
inline QString q(const std::string &text)
{
    return QString::fromStdString(text);
}
// The member `key` of a JSON object, or nullptr.
inline const Json *memberOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
// A string value's text; empty for anything else or nothing.
inline QString textOf(const Json *value)
{
    return value && value->is_string() ? q(value->get<std::string>()) : QString();
}
// When an account last told its presence ("last_seen"): the time, or null when never or when it
// is invisible (others see it offline).
inline Json lastSeenOf(const QVariantMap &user)
{
    const QVariant ms = user.value(QStringLiteral("last_seen_ms"));
    if (ms.isNull() || !ms.isValid() || user.value(QStringLiteral("status")).toString() == QLatin1String("invisible"))
        return Json();
    return Json(QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC).toString(Qt::ISODateWithMs).toStdString());
}

// The bytes of standard Base64 with padding and nothing else; none for any other text.
inline std::optional<QByteArray> strictBase64(const QString &text)
{
    const QByteArray ascii = text.toLatin1();
    if (QString::fromLatin1(ascii) != text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok || decoded.decoded.toBase64() != ascii)
        return std::nullopt;
    return decoded.decoded;
}

// Whether a sealed text has the envelope form of its kind: version 1 and algorithm 1 first, then
// exactly `exactBytes` bytes in all, or at least `minBytes`.
inline bool isEnvelope(const QString &text, qsizetype minBytes, qsizetype exactBytes = 0)
{
    const std::optional<QByteArray> bytes = strictBase64(text);
    return bytes && bytes->size() >= std::max<qsizetype>(minBytes, 2) &&
           (exactBytes == 0 || bytes->size() == exactBytes) && bytes->at(0) == 1 && bytes->at(1) == 1;
}
// A message envelope: a 30-byte header (version, algorithm, epoch, salt) and a sealed body with its
// 16-byte tag; a conversation key's wrap: 98 bytes.
constexpr qsizetype kMinMessageEnvelopeBytes = 30 + 16;
constexpr qsizetype kWrapEnvelopeBytes = 98;

inline QString iso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}
inline QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

inline Json nullable(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return Json();
    return s(v.toString());
}

inline HttpResponse jsonResponse(int status, const Json &body)
{
    HttpResponse r;
    r.status = status;
    r.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    return r;
}

// A small page of plain text (the mail links' and the stand-in sign-in's answers).
inline HttpResponse htmlResponse(int status, const QString &title, const QString &text)
{
    HttpResponse r;
    r.status = status;
    r.contentType = "text/html; charset=utf-8";
    r.body = ("<!doctype html><meta charset=utf-8><title>" + title.toHtmlEscaped() + "</title><p>" +
              text.toHtmlEscaped() + "</p>")
                 .toUtf8();
    return r;
}

inline bool validUsername(const QString &name)
{
    if (name.size() < 3 || name.size() > 32)
        return false;
    const QString marks = QStringLiteral("._-");
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool mark = marks.contains(c);
        if (!(mark || (c.unicode() < 128 && c.isLetterOrNumber())))
            return false;
        if (mark && (i == 0 || i == name.size() - 1 || marks.contains(name[i - 1])))
            return false;
    }
    return true;
}

// Who may use a route; the router checks it before the route's handler runs.
enum class Access {
    Public,   // anyone
    SignedIn, // a valid access token of the listener's realm
    Account,  // signed in with a full account: a guest is refused (403 "GUEST_NOT_ALLOWED")
    Member,   // signed in and a member of the route's community; no writes while timed out
    Present,  // a member, also while timed out (what a timed-out member may still do: read, leave)
    // As Present, the access token being the JSON body's "token": a request sent while the
    // program closes (the voice leave beacon) carries it there rather than in a header.
    BodyToken,
};

// The request context: the request, its path and query, the body read once, and what the router
// found out before the handler runs.
struct Ctx
{
    const HttpRequest &req;
    bool tls = false;
    QStringList seg;
    QUrlQuery query;
    std::optional<Json> parsed;
    // Set by the router: the community a community route is for, its row, and the path below it.
    QString communityId;
    std::optional<QVariantMap> community;
    QStringList rest;
    // The signed-in account, set once by the router for a route that needs one (in the realm of
    // the listener the request came to); handlers read it and never check the token again.
    std::optional<QVariantMap> me;

    QString myId() const { return me ? me->value(QStringLiteral("id")).toString() : QString(); }
    // The caller the router authenticated for a signed-in route; a route open to anyone has none.
    const QVariantMap &user() const
    {
        if (!me)
            refuse(401, "UNAUTHORIZED", QStringLiteral("Sign-in required"));
        return *me;
    }
    QString userId() const { return user().value(QStringLiteral("id")).toString(); }

    const Json &body()
    {
        if (!parsed) {
            JsonError error = JsonError::None;
            std::optional<Json> value = readJson(req.body, JsonLimits{}, &error);
            if (error == JsonError::TooLarge)
                refuse(413, "BODY_TOO_LARGE", QStringLiteral("Request body too large"));
            if (error == JsonError::TooDeep || error == JsonError::TooWide)
                refuse(400, "JSON_TOO_COMPLEX", QStringLiteral("The request body is nested too deeply or too wide"));
            if (!value || !value->is_object())
                refuse(400, "INVALID_JSON", QStringLiteral("The request body must be a JSON object"));
            parsed = std::move(value);
        }
        return *parsed;
    }
    // A text member: refused when missing (if required) or not a text.
    std::optional<QString> text(const char *key, bool required = true)
    {
        const Json &b = body();
        const auto it = b.find(key);
        if (it == b.end() || it->is_null()) {
            if (required)
                refuse(400, "FIELD_REQUIRED", QStringLiteral("%1 is required").arg(QLatin1String(key)),
                       QLatin1String(key));
            return std::nullopt;
        }
        if (!it->is_string())
            refuse(400, "INVALID_FIELD", QStringLiteral("%1 must be a text").arg(QLatin1String(key)),
                   QLatin1String(key));
        return q(it->get<std::string>());
    }
    std::optional<bool> flag(const char *key)
    {
        const Json &b = body();
        const auto it = b.find(key);
        if (it == b.end() || it->is_null())
            return std::nullopt;
        if (!it->is_boolean())
            refuse(400, "INVALID_FIELD", QStringLiteral("%1 must be true or false").arg(QLatin1String(key)),
                   QLatin1String(key));
        return it->get<bool>();
    }
    std::optional<qint64> integer(const char *key)
    {
        const Json &b = body();
        const auto it = b.find(key);
        if (it == b.end() || it->is_null())
            return std::nullopt;
        if (!it->is_number_integer())
            refuse(400, "INVALID_FIELD", QStringLiteral("%1 must be a whole number").arg(QLatin1String(key)),
                   QLatin1String(key));
        return it->get<qint64>();
    }
    // A query value, form-decoded ("+" is a blank, "%2B" a plus).
    QString param(const char *name) const
    {
        QString raw = query.queryItemValue(QLatin1String(name), QUrl::FullyEncoded);
        raw.replace(QLatin1Char('+'), QLatin1String("%20"));
        return QUrl::fromPercentEncoding(raw.toLatin1());
    }
    bool is(const char *method) const { return req.method == method; }
};

// Refuses (429 RATE_LIMITED with the wait) while `wait` (ms, from RecentEvents::take) is not 0.
inline void refuseWhileWaiting(qint64 wait, const QString &message)
{
    if (wait <= 0)
        return;
    Refusal r{429, "RATE_LIMITED", message, QString()};
    r.retryAfterSecs = (wait + 999) / 1000;
    throw r;
}

// The network a client is counted against: the /24 of an IPv4 address, the /64 of IPv6.
QString networkOf(const QHostAddress &address);

// One part of a multipart form.
struct FormPart
{
    QByteArray name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};
// The parts of a multipart/form-data body; refused (400 INVALID_UPLOAD) when it is no such form.
QList<FormPart> formParts(const HttpRequest &req);
// A form of one part named "file" and text fields (refused like `formParts`).
struct FileForm
{
    QByteArray file;
    QString fileName;
    QHash<QString, QString> fields;
};
FileForm fileForm(const HttpRequest &req);
// "image/png", "image/jpeg", "image/gif" or "image/webp" by the first bytes; empty otherwise.
QByteArray pictureType(const QByteArray &bytes);

// A websocket: its scope ("core" or a community id), and once authenticated its user.
struct Peer
{
    QPointer<QWebSocket> ws;
    QString scope;
    QString realm;
    QString userId;
    bool authenticated = false;
    RecentEvents dropped; // frames dropped for coming too often
};

} // namespace localsvc
