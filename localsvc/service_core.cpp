/*
 * Holds the state the request handlers share: the options, the area objects, the two listeners,
 * the database and the connected peers. A handler body runs through guarded, which wraps it in a
 * transaction if asked and turns thrown refusals and errors into HTTP answers. Frames that a body
 * queues for websockets go out later from the event loop, and presence changes take that same
 * path. The address helpers build on the ports in use now, so stored upload references are kept as
 * bare paths and completed on reading.
 */
#include "service_core.h"

#include <QDateTime>
#include <QUrl>
#include <QUrlQuery>

#include <cstdio>

#include "database.h"
#include "handler_support.h"
#include "media_authority.h"
#include "pet_area.h"

namespace localsvc {

// Each area receives a reference to a Core still under construction, so its constructor must not
// rely on members set up after it. Members are initialised in the order the class declares them,
// not the order written here; options has to come before mediaAuthority, which reads
// options.media.
Core::Core(Options given)
    : options(std::move(given)), accounts(std::make_unique<AccountsArea>(*this)),
      central(std::make_unique<CentralArea>(*this)), community(std::make_unique<CommunityArea>(*this)),
      messages(std::make_unique<MessagesArea>(*this)), dm(std::make_unique<DmArea>(*this)),
      keys(std::make_unique<KeysArea>(*this)), media(std::make_unique<MediaArea>(*this)),
      people(std::make_unique<PeopleArea>(*this)), pets(std::make_unique<PetArea>(*this)),
      mediaAuthority(std::make_unique<MediaAuthority>(*this, options.media))
{}

// Defined here because the unique_ptr members need the complete area types to delete them.
Core::~Core() = default;

qint64 Core::nowMs() const
{
    return options.clock ? options.clock() : QDateTime::currentMSecsSinceEpoch();
}

void Core::log(const QString &line) const
{
    if (!options.quiet) {
        std::fprintf(stderr, "[localsvc] %s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    }
}

quint16 Core::port() const
{
    // 0 while there is no plain listener, which also makes baseUrl end in ":0".
    return http ? http->port() : 0;
}

quint16 Core::tlsPort() const
{
    return https ? https->port() : 0;
}

QString Core::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QString Core::storedMediaRef(const QString &value)
{
    const QUrl url(value.trimmed());
    const QString host = url.host().toLower();
    const bool local = host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost");
    // A private upload's address carries its read signature; the path is what is kept.
    const QList<QPair<QString, QString>> query = QUrlQuery(url).queryItems();
    // Any query other than a single "sig" keeps the whole address, since cutting it down to the
    // path would lose that part.
    const bool plainQuery = !url.hasQuery() || (query.size() == 1 && query[0].first == QLatin1String("sig"));
    if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) && local &&
        url.path().startsWith(QLatin1String("/uploads/")) && plainQuery && !url.hasFragment())
        return url.path(QUrl::FullyEncoded);
    return value;
}

Json Core::mediaUrl(const QVariant &stored) const
{
    if (stored.isNull() || !stored.isValid())
        return Json();
    // Values written before paths were stored still name an old port: they are read the same way.
    const QString ref = storedMediaRef(stored.toString());
    // Only the service's own uploads get the current base address, without a signature; other
    // references pass through as stored.
    if (ref.startsWith(QLatin1String("/uploads/")))
        return s(baseUrl() + ref);
    return s(ref);
}

QString Core::tlsBaseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(tlsPort());
}

QString Core::communityUrl(const QString &id) const
{
    if (id == selfHostedId)
        return tlsBaseUrl();
    // Encoding keeps the id within one path segment: "a/b" becomes "a%2Fb".
    return baseUrl() + QStringLiteral("/c/") + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

void Core::broadcast(const QString &scope, const Json &frame)
{
    relay(scope, frame, QString());
}

// Only an exception undoes the writes: a body that returns an error response normally still has
// its transaction committed. To refuse and roll back, throw a Refusal.
HttpResponse Core::guarded(bool transaction, const std::function<HttpResponse()> &body)
{
    HttpResponse response;
    try {
        if (transaction)
            db->transaction();
        try {
            response = body();
        } catch (...) {
            if (transaction)
                db->rollback();
            // Rethrown so that the outer handlers build the answer after the rollback.
            throw;
        }
        if (transaction && rollBackWrites)
            db->rollback();
        else if (transaction)
            db->commit();
    } catch (const Refusal &r) {
        response = errorResponse(r.status, r.code, r.message, r.field);
        // The plain error body is reopened to merge the extra fields, which replace fields of the
        // same name. The retry time is written last and so wins over an extra of that name; 30
        // gives both the body field and a "Retry-After: 30" header, appended after jsonResponse
        // has replaced the response.
        if (r.retryAfterSecs > 0 || !r.extra.empty()) {
            Json body = Json::parse(response.body.toStdString());
            body.update(r.extra);
            if (r.retryAfterSecs > 0)
                body["retry_after_seconds"] = r.retryAfterSecs;
            response = jsonResponse(r.status, body);
            if (r.retryAfterSecs > 0)
                response.headers.append({"Retry-After", QByteArray::number(r.retryAfterSecs)});
        }
    } catch (const std::exception &e) {
        // The exception's text goes only to the log; the client gets a generic 500.
        log(QStringLiteral("internal error: %1").arg(QString::fromUtf8(e.what())));
        response = errorResponse(500, "INTERNAL", QStringLiteral("Internal error"));
    }
    return response;
}

void Core::sendToUser(const QString &userId, const Json &frame)
{
    sendToUserIn(QStringLiteral("core"), userId, frame);
}

void Core::sendToUserIn(const QString &scope, const QString &userId, const Json &frame)
{
    // With the replace handler, invalid UTF-8 in a frame becomes replacement characters instead of
    // making dump throw.
    const QString text = QString::fromStdString(frame.dump(-1, ' ', false, Json::error_handler_t::replace));
    // Sent once the request's transaction is written.
    QMetaObject::invokeMethod(
        this,
        [this, scope, userId, text] {
            // Peers are matched at delivery, not when the frame was queued, so a socket gone by
            // then is not touched and each open socket of the user in this scope gets a copy.
            for (const Peer *p : std::as_const(peers))
                if (p->authenticated && p->scope == scope && p->userId == userId && p->ws)
                    p->ws->sendTextMessage(text);
        },
        Qt::QueuedConnection);
}

void Core::broadcastLater(const QString &scope, const Json &frame)
{
    // Sent once the request's transaction is written.
    QMetaObject::invokeMethod(
        this, [this, scope, frame] { broadcast(scope, frame); }, Qt::QueuedConnection);
}

void Core::presenceChanged(const QString &userId)
{
    if (userId.isEmpty())
        return;
    const auto user = db->one(QStringLiteral("SELECT status FROM users WHERE id = ?"), {userId});
    // Invisible shows as offline to others.
    QString status = user ? user->value(QStringLiteral("status")).toString() : QString();
    // An unknown user has an empty status and is announced as offline too.
    if (status.isEmpty() || status == QLatin1String("invisible"))
        status = QStringLiteral("offline");
    for (const QVariantMap &m :
         db->all(QStringLiteral("SELECT community_id, is_bot FROM members WHERE user_id = ?"), {userId})) {
        // The flag comes from the membership row, so the frame type is chosen separately for each
        // community.
        const bool bot = m.value(QStringLiteral("is_bot")).toBool();
        broadcastLater(m.value(QStringLiteral("community_id")).toString(),
                       Json{{"type", bot ? "bot_presence" : "presence_update"},
                            {"user_id", userId.toStdString()},
                            {"status", status.toStdString()}});
    }
}

} // namespace localsvc
