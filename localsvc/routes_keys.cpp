// The central service's encryption keys: each account's published identity (the 65-byte public
// blob; replaced only with "rotate", which tells the account's peers with "e2ee_identity_changed"),
// look-ups of other accounts' identities (at most 50 ids a request, the rest "missing"), devices,
// the sealed identity backup and the opt-out switch. Only public keys and sealed blobs are kept.
// While encryption is switched off (setEncryptionAvailable) every route answers 503.
#include <QSet>

#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {

constexpr int kMaxLookupIds = 50;
constexpr int kIdentityBlobBytes = 65;
constexpr int kBackupEnvelopeBytes = 73;
constexpr int kMaxDeviceText = 200; // characters of a device id, label or platform

constexpr int kMaxDevices = 10;        // device records of one account
constexpr int kRotationsPerDay = 3;    // identity changes of one account in a day
constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

// Standard Base64 with padding and nothing else, of exactly `bytes` bytes.
bool isBase64Of(const QString &text, int bytes)
{
    const std::optional<QByteArray> decoded = strictBase64(text);
    return decoded && decoded->size() == bytes;
}

} // namespace

void KeysArea::setEncryptionAvailable(bool available)
{
    m_encryptionOff = !available;
}

void KeysArea::ensureKeyTables()
{
    // Made inside the first request's transaction, which a refusal rolls back: looked for again.
    if (m_keyTablesReady &&
        core.db->one(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'e2ee_lookups'")))
        return;
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS e2ee_identities (user_id TEXT PRIMARY KEY, key_id TEXT NOT NULL,"
                       " identity_pub TEXT NOT NULL, alg INTEGER NOT NULL, created_ms INTEGER NOT NULL)"));
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS e2ee_opt_outs (user_id TEXT PRIMARY KEY)"));
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS e2ee_devices (user_id TEXT NOT NULL, device_id TEXT NOT NULL,"
                       " label TEXT, platform TEXT, device_pub TEXT, created_ms INTEGER NOT NULL,"
                       " last_seen_ms INTEGER NOT NULL, PRIMARY KEY (user_id, device_id))"));
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS e2ee_backups (user_id TEXT PRIMARY KEY, blob TEXT NOT NULL,"
                       " kdf INTEGER NOT NULL, updated_ms INTEGER NOT NULL)"));
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS e2ee_lookups (user_id TEXT NOT NULL,"
                                 " looker_id TEXT NOT NULL, PRIMARY KEY (user_id, looker_id))"));
    m_keyTablesReady = true;
}

Json KeysArea::identityKeyJson(const QVariantMap &row)
{
    const QString userId = row.value(QStringLiteral("user_id")).toString();
    const bool optedOut =
        core.db->one(QStringLiteral("SELECT 1 FROM e2ee_opt_outs WHERE user_id = ?"), {userId}).has_value();
    return Json{{"user_id", s(userId)},
                {"key_id", s(row.value(QStringLiteral("key_id")).toString())},
                {"identity_pub", s(row.value(QStringLiteral("identity_pub")).toString())},
                {"alg", row.value(QStringLiteral("alg")).toLongLong()},
                {"opted_out", optedOut},
                {"created_at", s(iso(row.value(QStringLiteral("created_ms")).toLongLong()))}};
}

HttpResponse KeysArea::keysRoutes(Ctx &ctx, const QStringList &seg)
{
    if (m_encryptionOff)
        refuse(503, "E2EE_DISABLED", QStringLiteral("Encryption is switched off on this service"));
    ensureKeyTables();
    const QString me = ctx.myId();
    const QString what = seg.value(1);

    if (what == u"identity") {
        const auto mine = core.db->one(QStringLiteral("SELECT * FROM e2ee_identities WHERE user_id = ?"), {me});
        if (ctx.is("GET")) {
            if (!mine)
                refuse(404, "NOT_FOUND", QStringLiteral("No identity key published"));
            return jsonResponse(200, identityKeyJson(*mine));
        }
        const QString pub = *ctx.text("identity_pub");
        const auto alg = ctx.body().find("alg");
        if (alg == ctx.body().end() || !alg->is_number_integer() || alg->get<qint64>() != 1)
            refuse(400, "INVALID_FIELD", QStringLiteral("alg must be 1"), QStringLiteral("alg"));
        if (!isBase64Of(pub, kIdentityBlobBytes) || QByteArray::fromBase64(pub.toLatin1()).at(0) != 1)
            refuse(400, "INVALID_FIELD", QStringLiteral("identity_pub is not an identity key"),
                   QStringLiteral("identity_pub"));
        const bool rotate = ctx.flag("rotate").value_or(false);
        if (mine && mine->value(QStringLiteral("identity_pub")).toString() == pub)
            return jsonResponse(200, identityKeyJson(*mine));
        if (mine && !rotate)
            refuse(409, "IDENTITY_EXISTS", QStringLiteral("Another identity key is published; rotate to replace it"));
        QList<qint64> &rotations = m_rotations[me];
        rotations.removeIf([&](qint64 at) { return at <= core.nowMs() - kDayMs; });
        if (mine && rotations.size() >= kRotationsPerDay) {
            Refusal r{429, "RATE_LIMITED", QStringLiteral("The identity key was changed too often"), QString()};
            r.retryAfterSecs = std::max<qint64>(1, (rotations.first() + kDayMs - core.nowMs()) / 1000);
            throw r;
        }
        core.db->exec(
            QStringLiteral("INSERT OR REPLACE INTO e2ee_identities (user_id, key_id, identity_pub, alg, created_ms)"
                           " VALUES (?, ?, ?, 1, ?)"),
            {me, newId(), pub, core.nowMs()});
        const auto stored = core.db->one(QStringLiteral("SELECT * FROM e2ee_identities WHERE user_id = ?"), {me});
        if (mine) {
            // Those who may hold a pin of the old key hear of the change: who shares a
            // conversation with the account or looked its key up, and its own other devices.
            rotations.append(core.nowMs());
            const Json frame{{"type", "e2ee_identity_changed"}, {"user_id", s(me)}};
            QSet<QString> told{me};
            for (const QString &partner : core.dm->partnersOf(me))
                told.insert(partner);
            for (const QVariantMap &row :
                 core.db->all(QStringLiteral("SELECT looker_id FROM e2ee_lookups WHERE user_id = ?"), {me}))
                told.insert(row.value(QStringLiteral("looker_id")).toString());
            for (const QString &userId : std::as_const(told))
                core.sendToUser(userId, frame);
        }
        return jsonResponse(200, identityKeyJson(*stored));
    }

    if (what == u"users") {
        QStringList ids;
        for (const QString &id : ctx.query.queryItemValue(QStringLiteral("ids"), QUrl::FullyDecoded).split(u','))
            if (!id.trimmed().isEmpty() && !ids.contains(id.trimmed()))
                ids << id.trimmed();
        if (ids.isEmpty())
            refuse(400, "FIELD_REQUIRED", QStringLiteral("ids is required"), QStringLiteral("ids"));
        if (ids.size() > kMaxLookupIds)
            refuse(400, "TOO_MANY_IDS", QStringLiteral("At most %1 ids a request").arg(kMaxLookupIds),
                   QStringLiteral("ids"));
        Json keys = Json::array();
        Json missing = Json::array();
        for (const QString &id : ids) {
            const auto row = core.db->one(QStringLiteral("SELECT * FROM e2ee_identities WHERE user_id = ?"), {id});
            if (row) {
                keys.push_back(identityKeyJson(*row));
                if (id != me) // told when this key changes
                    core.db->exec(QStringLiteral("INSERT OR IGNORE INTO e2ee_lookups (user_id, looker_id) VALUES (?, ?)"),
                                  {id, me});
            }
            else
                missing.push_back(s(id));
        }
        return jsonResponse(200, Json{{"keys", keys}, {"missing", missing}});
    }

    if (what == u"devices") {
        if (ctx.is("PUT")) {
            const QString deviceId = *ctx.text("device_id");
            const std::optional<QString> label = ctx.text("label", false);
            const std::optional<QString> platform = ctx.text("platform", false);
            const std::optional<QString> devicePub = ctx.text("device_pub", false);
            if (deviceId.trimmed().isEmpty() || deviceId.size() > kMaxDeviceText)
                refuse(400, "INVALID_FIELD", QStringLiteral("device_id is invalid"), QStringLiteral("device_id"));
            if (label.value_or(QString()).size() > kMaxDeviceText ||
                platform.value_or(QString()).size() > kMaxDeviceText)
                refuse(400, "INVALID_FIELD", QStringLiteral("label or platform too long"));
            // A device's key is a public key (32 bytes) or an identity blob (65), nothing larger.
            if (devicePub && !isBase64Of(*devicePub, 32) && !isBase64Of(*devicePub, kIdentityBlobBytes))
                refuse(400, "INVALID_FIELD", QStringLiteral("device_pub is not a public key"),
                       QStringLiteral("device_pub"));
            const bool known =
                core.db->one(QStringLiteral("SELECT 1 FROM e2ee_devices WHERE user_id = ? AND device_id = ?"),
                             {me, deviceId})
                    .has_value();
            const auto count =
                core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM e2ee_devices WHERE user_id = ?"), {me});
            if (!known && count && count->value(QStringLiteral("n")).toInt() >= kMaxDevices)
                refuse(409, "TOO_MANY_DEVICES", QStringLiteral("At most %1 devices an account").arg(kMaxDevices));
            const qint64 now = core.nowMs();
            core.db->exec(
                QStringLiteral("INSERT INTO e2ee_devices (user_id, device_id, label, platform, device_pub, created_ms,"
                               " last_seen_ms) VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (user_id, device_id) DO UPDATE"
                               " SET label = excluded.label, platform = excluded.platform,"
                               " device_pub = excluded.device_pub, last_seen_ms = excluded.last_seen_ms"),
                {me, deviceId, label ? QVariant(*label) : QVariant(), platform ? QVariant(*platform) : QVariant(),
                 devicePub ? QVariant(*devicePub) : QVariant(), now, now});
            return jsonResponse(200, Json{{"ok", true}});
        }
        Json devices = Json::array();
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT * FROM e2ee_devices WHERE user_id = ? ORDER BY last_seen_ms DESC"), {me}))
            devices.push_back(Json{{"device_id", s(row.value(QStringLiteral("device_id")).toString())},
                                   {"label", nullable(row.value(QStringLiteral("label")))},
                                   {"platform", nullable(row.value(QStringLiteral("platform")))},
                                   {"device_pub", nullable(row.value(QStringLiteral("device_pub")))},
                                   {"created_at", s(iso(row.value(QStringLiteral("created_ms")).toLongLong()))},
                                   {"last_seen_at", s(iso(row.value(QStringLiteral("last_seen_ms")).toLongLong()))}});
        return jsonResponse(200, Json{{"devices", devices}});
    }

    if (what == u"backup") {
        const auto row = core.db->one(QStringLiteral("SELECT * FROM e2ee_backups WHERE user_id = ?"), {me});
        if (ctx.is("GET")) {
            if (!row)
                refuse(404, "NOT_FOUND", QStringLiteral("No identity backup"));
            return jsonResponse(200,
                                Json{{"blob", s(row->value(QStringLiteral("blob")).toString())},
                                     {"kdf", row->value(QStringLiteral("kdf")).toLongLong()},
                                     {"updated_at", s(iso(row->value(QStringLiteral("updated_ms")).toLongLong()))}});
        }
        const QString blob = *ctx.text("blob");
        const auto kdf = ctx.body().find("kdf");
        if (kdf == ctx.body().end() || !kdf->is_number_integer() || kdf->get<qint64>() != 1)
            refuse(400, "INVALID_FIELD", QStringLiteral("kdf must be 1"), QStringLiteral("kdf"));
        if (!isBase64Of(blob, kBackupEnvelopeBytes))
            refuse(400, "INVALID_FIELD", QStringLiteral("blob is not a backup envelope"), QStringLiteral("blob"));
        core.db->exec(
            QStringLiteral("INSERT OR REPLACE INTO e2ee_backups (user_id, blob, kdf, updated_ms) VALUES (?, ?, 1, ?)"),
            {me, blob, core.nowMs()});
        return jsonResponse(200, Json{{"ok", true}});
    }

    // "opt-out"
    if (ctx.is("PUT"))
        core.db->exec(QStringLiteral("INSERT OR IGNORE INTO e2ee_opt_outs (user_id) VALUES (?)"), {me});
    else
        core.db->exec(QStringLiteral("DELETE FROM e2ee_opt_outs WHERE user_id = ?"), {me});
    return jsonResponse(200, Json{{"ok", true}, {"opted_out", ctx.is("PUT")}});
}

} // namespace localsvc
