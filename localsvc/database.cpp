#include "database.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <stdexcept>

namespace localsvc {
namespace {
// Each entry moves the schema one version up; append, never edit a shipped entry.
const QList<QStringList> &migrations()
{
    static const QList<QStringList> list = {
        // 1: accounts, sessions, communities, channels, messages, invites, uploads.
        {
            "CREATE TABLE meta (key TEXT PRIMARY KEY, value BLOB NOT NULL)",
            "CREATE TABLE users (id TEXT PRIMARY KEY, realm TEXT NOT NULL, email TEXT, username TEXT NOT NULL,"
            " password_hash TEXT, is_guest INTEGER NOT NULL DEFAULT 0, email_verified INTEGER NOT NULL DEFAULT 0,"
            " display_name TEXT, avatar_url TEXT, bio TEXT, status TEXT NOT NULL DEFAULT 'offline',"
            " status_message TEXT, must_change_password INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL)",
            "CREATE UNIQUE INDEX users_email ON users (realm, lower(email)) WHERE email IS NOT NULL",
            "CREATE UNIQUE INDEX users_username ON users (realm, lower(username))",
            "CREATE TABLE refresh_tokens (hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, expires_at INTEGER NOT NULL,"
            " used INTEGER NOT NULL DEFAULT 0)",
            "CREATE TABLE mail_tokens (hash TEXT PRIMARY KEY, user_id TEXT NOT NULL, purpose TEXT NOT NULL,"
            " expires_at INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
            "CREATE TABLE settings (user_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,"
            " PRIMARY KEY (user_id, key))",
            "CREATE TABLE communities (id TEXT PRIMARY KEY, name TEXT NOT NULL, owner_id TEXT,"
            " is_public INTEGER NOT NULL DEFAULT 0, offgrid INTEGER NOT NULL DEFAULT 0, server_token_hash TEXT,"
            " created_at TEXT NOT NULL)",
            "CREATE TABLE members (community_id TEXT NOT NULL, user_id TEXT NOT NULL, joined_at TEXT NOT NULL,"
            " PRIMARY KEY (community_id, user_id))",
            "CREATE TABLE server_list (user_id TEXT NOT NULL, community_id TEXT NOT NULL, position INTEGER NOT NULL,"
            " last_channel_id TEXT, joined_at TEXT NOT NULL, PRIMARY KEY (user_id, community_id))",
            "CREATE TABLE channels (id TEXT PRIMARY KEY, community_id TEXT NOT NULL, name TEXT NOT NULL,"
            " type TEXT NOT NULL, position INTEGER NOT NULL, created_at TEXT NOT NULL)",
            "CREATE TABLE messages (id TEXT PRIMARY KEY, channel_id TEXT NOT NULL, author_id TEXT NOT NULL,"
            " content TEXT NOT NULL, created_ms INTEGER NOT NULL)",
            "CREATE UNIQUE INDEX messages_by_time ON messages (channel_id, created_ms)",
            "CREATE TABLE invites (code TEXT PRIMARY KEY, community_id TEXT NOT NULL, created_by TEXT NOT NULL,"
            " created_at TEXT NOT NULL, expires_ms INTEGER, max_uses INTEGER, uses INTEGER NOT NULL DEFAULT 0)",
            "CREATE TABLE uploads (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, content_type TEXT NOT NULL,"
            " data BLOB NOT NULL, created_at TEXT NOT NULL)",
        },
        // 2: the rest of the own account, friends and blocks, voice volumes, the people directory,
        // joinable game activities and feedback.
        {
            "ALTER TABLE users ADD COLUMN accent_color TEXT",
            "ALTER TABLE users ADD COLUMN accent_secondary TEXT",
            "ALTER TABLE users ADD COLUMN birthday_month INTEGER",
            "ALTER TABLE users ADD COLUMN birthday_day INTEGER",
            "ALTER TABLE users ADD COLUMN birthday_public INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE users ADD COLUMN join_visibility TEXT NOT NULL DEFAULT 'friends'",
            "ALTER TABLE users ADD COLUMN calls_enabled INTEGER NOT NULL DEFAULT 1",
            "ALTER TABLE users ADD COLUMN clan_server_id TEXT",
            "ALTER TABLE users ADD COLUMN game_key TEXT",
            "ALTER TABLE users ADD COLUMN activity_name TEXT",
            "ALTER TABLE users ADD COLUMN activity_kind TEXT",
            "ALTER TABLE users ADD COLUMN activity_started_at TEXT",
            "ALTER TABLE users ADD COLUMN activity_updated_at TEXT",
            "ALTER TABLE users ADD COLUMN activity_join_id TEXT",
            "CREATE TABLE friendships (id TEXT PRIMARY KEY, requester_id TEXT NOT NULL, addressee_id TEXT NOT NULL,"
            " status TEXT NOT NULL, created_at TEXT NOT NULL)",
            // One relation per pair of users, whichever of them asked.
            "CREATE UNIQUE INDEX friendships_pair ON friendships"
            " (min(requester_id, addressee_id), max(requester_id, addressee_id))",
            "CREATE TABLE blocks (blocker_id TEXT NOT NULL, blocked_id TEXT NOT NULL, created_at TEXT NOT NULL,"
            " PRIMARY KEY (blocker_id, blocked_id))",
            "CREATE TABLE voice_volumes (user_id TEXT NOT NULL, target_user_id TEXT NOT NULL, volume REAL NOT NULL,"
            " PRIMARY KEY (user_id, target_user_id))",
            "CREATE TABLE people_catalogue (facet TEXT NOT NULL, slug TEXT NOT NULL, label TEXT NOT NULL,"
            " position INTEGER NOT NULL, PRIMARY KEY (facet, slug))",
            "CREATE TABLE people_listings (user_id TEXT PRIMARY KEY, visible INTEGER NOT NULL DEFAULT 1,"
            " updated_at TEXT NOT NULL)",
            "CREATE TABLE people_answers (user_id TEXT NOT NULL, facet TEXT NOT NULL, slug TEXT NOT NULL,"
            " weight INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL, PRIMARY KEY (user_id, facet, slug))",
            "CREATE TABLE people_hidden (user_id TEXT NOT NULL, hidden_id TEXT NOT NULL,"
            " PRIMARY KEY (user_id, hidden_id))",
            "CREATE TABLE clan_requests (user_id TEXT PRIMARY KEY, community_id TEXT NOT NULL,"
            " expires_ms INTEGER NOT NULL)",
            "CREATE TABLE activity_joins (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, platform TEXT NOT NULL,"
            " params TEXT NOT NULL, created_at TEXT NOT NULL)",
            "CREATE TABLE feedback (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, category TEXT NOT NULL,"
            " message TEXT NOT NULL, rating INTEGER, metrics TEXT, app_version TEXT, platform TEXT,"
            " created_at TEXT NOT NULL)",
        },
        // 3: the operator's bans of accounts and networks.
        {
            "ALTER TABLE users ADD COLUMN banned INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE users ADD COLUMN ban_reason TEXT",
            "ALTER TABLE users ADD COLUMN ban_contact TEXT",
            "CREATE TABLE network_bans (network TEXT PRIMARY KEY, created_at TEXT NOT NULL)",
        },
        // 4: self-hosted sign-in: failed attempts and the lock they lead to.
        {
            "ALTER TABLE users ADD COLUMN failed_logins INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE users ADD COLUMN locked_until_ms INTEGER",
        },
        // 5: provider identities linked to accounts.
        {
            "CREATE TABLE provider_identities (provider TEXT NOT NULL, subject TEXT NOT NULL, user_id TEXT NOT NULL,"
            " created_at TEXT NOT NULL, PRIMARY KEY (provider, subject))",
        },
        // 6: messaging: edits, deletions, pins, reactions, hat tips, polls, member time-outs, reports.
        {
            "ALTER TABLE messages ADD COLUMN edited_ms INTEGER",
            "ALTER TABLE messages ADD COLUMN deleted_ms INTEGER",
            "ALTER TABLE messages ADD COLUMN reply_to_id TEXT",
            "ALTER TABLE messages ADD COLUMN attachment_url TEXT",
            "ALTER TABLE messages ADD COLUMN attachment_preview TEXT",
            "ALTER TABLE messages ADD COLUMN sticker TEXT",
            "ALTER TABLE messages ADD COLUMN forwarded INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE messages ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0",
            "CREATE TABLE message_edits (message_id TEXT NOT NULL, old_content TEXT NOT NULL,"
            " edited_ms INTEGER NOT NULL)",
            "CREATE TABLE message_pins_me (user_id TEXT NOT NULL, message_id TEXT NOT NULL,"
            " PRIMARY KEY (user_id, message_id))",
            "CREATE TABLE reactions (message_id TEXT NOT NULL, user_id TEXT NOT NULL, emoji TEXT NOT NULL,"
            " created_ms INTEGER NOT NULL, PRIMARY KEY (message_id, user_id, emoji))",
            "CREATE TABLE tips (message_id TEXT NOT NULL, user_id TEXT NOT NULL, hat_id TEXT,"
            " created_ms INTEGER NOT NULL, PRIMARY KEY (message_id, user_id))",
            "CREATE TABLE polls (id TEXT PRIMARY KEY, message_id TEXT NOT NULL UNIQUE, channel_id TEXT NOT NULL,"
            " author_id TEXT NOT NULL, question TEXT NOT NULL, multiple INTEGER NOT NULL, ends_ms INTEGER,"
            " created_ms INTEGER NOT NULL, edited_ms INTEGER)",
            "CREATE TABLE poll_options (id TEXT PRIMARY KEY, poll_id TEXT NOT NULL, text TEXT NOT NULL,"
            " position INTEGER NOT NULL)",
            "CREATE TABLE poll_votes (poll_id TEXT NOT NULL, option_id TEXT NOT NULL, user_id TEXT NOT NULL,"
            " PRIMARY KEY (option_id, user_id))",
            "ALTER TABLE members ADD COLUMN timeout_until_ms INTEGER",
            "ALTER TABLE members ADD COLUMN timeout_reason TEXT",
            "CREATE TABLE reports (id TEXT PRIMARY KEY, reporter_id TEXT NOT NULL, target_type TEXT NOT NULL,"
            " target_id TEXT NOT NULL, reason TEXT NOT NULL, details TEXT, context TEXT, created_at TEXT NOT NULL,"
            " UNIQUE (reporter_id, target_type, target_id))",
        },
        // 7: read state: per-member read pointers of channels and the notification flags of
        // channels and servers.
        {
            "CREATE TABLE read_pointers (channel_id TEXT NOT NULL, user_id TEXT NOT NULL, read_ms INTEGER NOT NULL,"
            " PRIMARY KEY (channel_id, user_id))",
            "CREATE TABLE channel_notify (channel_id TEXT NOT NULL, user_id TEXT NOT NULL,"
            " muted INTEGER NOT NULL DEFAULT 0, mentions_only INTEGER NOT NULL DEFAULT 0,"
            " PRIMARY KEY (channel_id, user_id))",
            "CREATE TABLE server_notify (community_id TEXT NOT NULL, user_id TEXT NOT NULL,"
            " muted INTEGER NOT NULL DEFAULT 0, mentions_only INTEGER NOT NULL DEFAULT 0,"
            " PRIMARY KEY (community_id, user_id))",
        },
        // 8: community services: roles and their holders, member fields, categories, channel fields
        // and overrides, bans, server settings and installed bots.
        {
            "CREATE TABLE roles (id TEXT PRIMARY KEY, community_id TEXT NOT NULL, name TEXT NOT NULL,"
            " color TEXT NOT NULL DEFAULT '', position INTEGER NOT NULL, permissions INTEGER NOT NULL DEFAULT 0,"
            " is_default INTEGER NOT NULL DEFAULT 0, hat_id TEXT, icon_url TEXT, created_at TEXT NOT NULL)",
            "CREATE TABLE member_roles (community_id TEXT NOT NULL, user_id TEXT NOT NULL, role_id TEXT NOT NULL,"
            " PRIMARY KEY (community_id, user_id, role_id))",
            "ALTER TABLE members ADD COLUMN nickname TEXT",
            "ALTER TABLE members ADD COLUMN avatar_url TEXT",
            "ALTER TABLE members ADD COLUMN worn_hat_id TEXT",
            "ALTER TABLE members ADD COLUMN is_bot INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE members ADD COLUMN bot_permissions INTEGER",
            "CREATE TABLE categories (id TEXT PRIMARY KEY, community_id TEXT NOT NULL, name TEXT NOT NULL,"
            " position INTEGER NOT NULL, created_at TEXT NOT NULL)",
            "ALTER TABLE channels ADD COLUMN category_id TEXT",
            "ALTER TABLE channels ADD COLUMN topic TEXT",
            "ALTER TABLE channels ADD COLUMN visibility TEXT NOT NULL DEFAULT 'public'",
            "CREATE TABLE channel_overrides (id TEXT PRIMARY KEY, channel_id TEXT NOT NULL, target_type TEXT NOT NULL,"
            " target_id TEXT NOT NULL, allow INTEGER NOT NULL, deny INTEGER NOT NULL,"
            " UNIQUE (channel_id, target_type, target_id))",
            "CREATE TABLE bans (community_id TEXT NOT NULL, user_id TEXT NOT NULL, reason TEXT NOT NULL,"
            " created_by TEXT NOT NULL, created_at TEXT NOT NULL, PRIMARY KEY (community_id, user_id))",
            "ALTER TABLE communities ADD COLUMN settings TEXT",
        },
        // 9: custom emoji: a community's ("server", scope = community id) or a user's ("personal",
        // scope = user id); the picture is an upload row.
        {
            "CREATE TABLE emojis (id TEXT PRIMARY KEY, kind TEXT NOT NULL, scope_id TEXT NOT NULL,"
            " name TEXT NOT NULL, animated INTEGER NOT NULL, mime_type TEXT NOT NULL, file_size INTEGER NOT NULL,"
            " upload_id TEXT NOT NULL, created_by TEXT NOT NULL, created_at TEXT NOT NULL, UNIQUE (kind, scope_id, "
            "name))",
        },
        // 10: stickers of communities; their pictures are uploads.
        {
            "CREATE TABLE stickers (id TEXT PRIMARY KEY, community_id TEXT NOT NULL, name TEXT NOT NULL,"
            " emoji TEXT NOT NULL DEFAULT '', upload_id TEXT NOT NULL, animated INTEGER NOT NULL DEFAULT 0,"
            " width INTEGER NOT NULL, height INTEGER NOT NULL, created_by TEXT NOT NULL,"
            " created_ms INTEGER NOT NULL)",
            "CREATE UNIQUE INDEX stickers_name ON stickers (community_id, lower(name))",
        },
        // 11: favourite GIFs; uploads of community servers (the server and channel, the file's name).
        {
            "CREATE TABLE gif_favorites (user_id TEXT NOT NULL, url TEXT NOT NULL, preview_url TEXT NOT NULL,"
            " width INTEGER NOT NULL DEFAULT 0, height INTEGER NOT NULL DEFAULT 0, added_ms INTEGER NOT NULL,"
            " PRIMARY KEY (user_id, url))",
            "ALTER TABLE uploads ADD COLUMN community_id TEXT",
            "ALTER TABLE uploads ADD COLUMN channel_id TEXT",
            "ALTER TABLE uploads ADD COLUMN purpose TEXT",
            "ALTER TABLE uploads ADD COLUMN file_name TEXT",
        },
        // 12: moderation notices to accounts, each read once.
        {
            "CREATE TABLE moderation_notices (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, action TEXT NOT NULL,"
            " facts TEXT NOT NULL, reason TEXT NOT NULL DEFAULT '', ground TEXT NOT NULL DEFAULT '',"
            " contact_email TEXT NOT NULL DEFAULT '', automated INTEGER NOT NULL DEFAULT 0,"
            " created_ms INTEGER NOT NULL, read_ms INTEGER)",
            "CREATE INDEX moderation_notices_user ON moderation_notices (user_id, created_ms)",
        },
        // 13: the sender's own id of a channel message, so a repeated post stores it once.
        {
            "ALTER TABLE messages ADD COLUMN nonce TEXT",
            "CREATE UNIQUE INDEX messages_nonce ON messages (channel_id, author_id, nonce) WHERE nonce IS NOT NULL",
        },
        // 14: when each account last told its presence, so others see it online while it does.
        {
            "ALTER TABLE users ADD COLUMN last_seen_ms INTEGER",
        },
        // 15: the slash commands bots publish, there before any bot publishes one (the routes
        // that publish them made it on first use before).
        {
            "CREATE TABLE IF NOT EXISTS bot_commands (community_id TEXT NOT NULL, bot_id TEXT NOT NULL,"
            " name TEXT NOT NULL, description TEXT NOT NULL, options TEXT NOT NULL, channel_id TEXT NOT NULL,"
            " PRIMARY KEY (community_id, bot_id, channel_id, name))",
        },
        // 16: the server record's listing: address, description, pictures, tags, category,
        // name colour, and the listing ban the service decides.
        {
            "ALTER TABLE communities ADD COLUMN slug TEXT",
            "ALTER TABLE communities ADD COLUMN description TEXT",
            "ALTER TABLE communities ADD COLUMN icon_url TEXT",
            "ALTER TABLE communities ADD COLUMN banner_url TEXT",
            "ALTER TABLE communities ADD COLUMN banner_position REAL NOT NULL DEFAULT 0.5",
            "ALTER TABLE communities ADD COLUMN search_indexing INTEGER NOT NULL DEFAULT 1",
            "ALTER TABLE communities ADD COLUMN tags TEXT NOT NULL DEFAULT '[]'",
            "ALTER TABLE communities ADD COLUMN category TEXT",
            "ALTER TABLE communities ADD COLUMN name_color TEXT",
            "ALTER TABLE communities ADD COLUMN public_listing_banned INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE communities ADD COLUMN ban_reason TEXT",
            "CREATE UNIQUE INDEX communities_slug ON communities (slug) WHERE slug IS NOT NULL",
        },
        // 17: the greeting a server posts when somebody joins: whom it welcomes and where the
        // name goes on its picture.
        {
            "ALTER TABLE messages ADD COLUMN welcome_user_id TEXT",
            "ALTER TABLE messages ADD COLUMN welcome_overlay TEXT",
        },
        // 18: what only the service grants a listing (the official mark, the Brazle perk, a cap
        // on members) and the staff accounts that may ban a listing.
        {
            "ALTER TABLE communities ADD COLUMN is_official INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE communities ADD COLUMN brazled INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE communities ADD COLUMN join_member_cap INTEGER",
            "ALTER TABLE users ADD COLUMN is_staff INTEGER NOT NULL DEFAULT 0",
        },
        // 19: the bots accounts own: the account the bot signs in as (users), its owner, its
        // texts, what it asks for, its key and the hash of its secret, and the clan it wears.
        {
            "CREATE TABLE own_bots (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, name TEXT NOT NULL,"
            " description TEXT NOT NULL DEFAULT '', usage TEXT NOT NULL DEFAULT '', icon_url TEXT NOT NULL DEFAULT '',"
            " is_public INTEGER NOT NULL DEFAULT 0, requested_permissions INTEGER NOT NULL DEFAULT 0,"
            " bot_key TEXT NOT NULL, secret_hash TEXT NOT NULL, clan_server_id TEXT, created_at INTEGER NOT NULL)",
            "CREATE INDEX own_bots_owner ON own_bots (owner_id, created_at)",
        },
        // 20: what the operator's staff do: when an account was banned, and bots kept out of
        // the public listing.
        {
            "ALTER TABLE users ADD COLUMN banned_at_ms INTEGER",
            "CREATE TABLE bot_listing_bans (bot_id TEXT PRIMARY KEY, reason TEXT, created_at_ms INTEGER NOT NULL)",
        },
        // 21: a server's clan: its tag, fortress style and the styles won, the wallet's Sparks,
        // the banners it owns and flies, and the purchases already made (by request id).
        {
            "ALTER TABLE communities ADD COLUMN clan_tag TEXT",
            "ALTER TABLE communities ADD COLUMN fortress_style TEXT",
            "ALTER TABLE communities ADD COLUMN fortress_unlocked TEXT",
            "ALTER TABLE communities ADD COLUMN clan_wallet INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE communities ADD COLUMN clan_free_used INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE communities ADD COLUMN clan_banner_id TEXT",
            "CREATE UNIQUE INDEX communities_clan_tag ON communities (clan_tag)",
            "CREATE TABLE clan_banners (community_id TEXT NOT NULL, banner_id TEXT NOT NULL,"
            " PRIMARY KEY (community_id, banner_id))",
            "CREATE TABLE clan_banner_buys (request_id TEXT PRIMARY KEY, community_id TEXT NOT NULL,"
            " banner_id TEXT NOT NULL)",
        },
        // 22: Sparks: each account's balance, the histories of accounts and server wallets, who
        // gave how much to which server, a server's level ladder, the transfers already made (by
        // request id) and the checkouts started and credited.
        {
            "ALTER TABLE users ADD COLUMN sparks_balance INTEGER NOT NULL DEFAULT 0 CHECK (sparks_balance >= 0)",
            "CREATE TABLE sparks_history (id INTEGER PRIMARY KEY AUTOINCREMENT, owner_kind TEXT NOT NULL,"
            " owner_id TEXT NOT NULL, delta INTEGER NOT NULL, type TEXT NOT NULL, user_name TEXT, server_name TEXT,"
            " note TEXT, created_at_ms INTEGER NOT NULL)",
            "CREATE INDEX sparks_history_owner ON sparks_history (owner_kind, owner_id, id)",
            "CREATE TABLE sparks_contributions (community_id TEXT NOT NULL, user_id TEXT NOT NULL,"
            " total INTEGER NOT NULL DEFAULT 0, show_publicly INTEGER NOT NULL DEFAULT 1,"
            " PRIMARY KEY (community_id, user_id))",
            "CREATE TABLE sparks_levels (community_id TEXT PRIMARY KEY, levels TEXT NOT NULL)",
            "CREATE TABLE sparks_transfers (request_id TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
            " community_id TEXT NOT NULL, amount INTEGER NOT NULL)",
            "CREATE TABLE sparks_checkouts (session TEXT PRIMARY KEY, user_id TEXT NOT NULL, pack TEXT NOT NULL,"
            " sparks INTEGER NOT NULL, credited INTEGER NOT NULL DEFAULT 0)",
        },
        // 23: whether an account hides its clan's banner on its own profile.
        {
            "ALTER TABLE users ADD COLUMN clan_banner_hidden INTEGER NOT NULL DEFAULT 0",
        },
        // 24: rewards: the items each account owns (and how it got them), what it wears, its
        // collection's visibility, the introduction, the animated-avatar perk's end, a block of its
        // purchases, and the forge purchases already made (by request id).
        {
            "CREATE TABLE reward_grants (user_id TEXT NOT NULL, item_id TEXT NOT NULL, kind TEXT NOT NULL,"
            " ref TEXT NOT NULL, name TEXT NOT NULL, rarity TEXT NOT NULL, source TEXT NOT NULL,"
            " granted_at_ms INTEGER NOT NULL, is_new INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (user_id, item_id))",
            "CREATE TABLE shop_buys (request_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, item_id TEXT NOT NULL)",
            "ALTER TABLE users ADD COLUMN worn_hat_id TEXT",
            "ALTER TABLE users ADD COLUMN worn_weapon_id TEXT",
            "ALTER TABLE users ADD COLUMN worn_vehicle_id TEXT",
            "ALTER TABLE users ADD COLUMN collection_public INTEGER NOT NULL DEFAULT 1",
            "ALTER TABLE users ADD COLUMN rewards_onboarded INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE users ADD COLUMN avatar_animated_until_ms INTEGER",
            "ALTER TABLE users ADD COLUMN shop_blocked INTEGER NOT NULL DEFAULT 0",
        },
        // 25: a server wallet's plan: its daily cost, state, the moment paid up to, the grace start
        // and the debt; and when a lapsed plan sent the server back to the free tier.
        {
            "CREATE TABLE sparks_plans (community_id TEXT PRIMARY KEY, plan TEXT NOT NULL,"
            " daily_cost INTEGER NOT NULL, state TEXT NOT NULL, paid_until_ms INTEGER NOT NULL,"
            " grace_started_at_ms INTEGER, debt INTEGER NOT NULL DEFAULT 0)",
            "ALTER TABLE communities ADD COLUMN moved_to_free_at_ms INTEGER",
        },
        // 26: what the community's pet writes: its event, the persona of a pet message, and
        // whether the row is a system row.
        {
            "ALTER TABLE messages ADD COLUMN pet_event TEXT",
            "ALTER TABLE messages ADD COLUMN pet_persona TEXT",
            "ALTER TABLE messages ADD COLUMN pet_system INTEGER NOT NULL DEFAULT 0",
        },
    };
    return list;
}
} // namespace

Database::Database(const QString &path) : m_path(path)
{
    static QAtomicInt counter;
    m_connection = QStringLiteral("localsvc-%1").arg(counter.fetchAndAddRelaxed(1));
}

Database::~Database()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

int Database::latestVersion()
{
    return int(migrations().size());
}

bool Database::open(QString *error)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_path.isEmpty() ? QStringLiteral(":memory:") : m_path);
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    try {
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        if (!m_path.isEmpty()) {
            exec(QStringLiteral("PRAGMA journal_mode = WAL"));
            exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        const int current = schemaVersion();
        if (current > latestVersion()) {
            *error = QStringLiteral("the database was written by a newer version (schema %1)").arg(current);
            return false;
        }
        for (int v = current; v < latestVersion(); ++v) {
            m_db.transaction();
            for (const QString &sql : migrations().at(v))
                exec(sql);
            // PRAGMA takes no bound parameters; the number is ours.
            exec(QStringLiteral("PRAGMA user_version = %1").arg(v + 1));
            if (!m_db.commit())
                throw std::runtime_error("migration commit failed");
        }
    } catch (const std::exception &e) {
        m_db.rollback();
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

int Database::schemaVersion()
{
    const auto row = one(QStringLiteral("PRAGMA user_version"));
    return row ? row->first().toInt() : 0;
}

QSqlQuery Database::run(const QString &sql, const QVariantList &args)
{
    QSqlQuery q(m_db);
    if (!q.prepare(sql))
        throw std::runtime_error(("prepare failed: " + q.lastError().text()).toStdString());
    for (const QVariant &a : args)
        q.addBindValue(a);
    if (!q.exec())
        throw std::runtime_error(("query failed: " + q.lastError().text()).toStdString());
    m_changed = q.numRowsAffected();
    return q;
}

void Database::exec(const QString &sql, const QVariantList &args)
{
    run(sql, args);
}

std::optional<QVariantMap> Database::one(const QString &sql, const QVariantList &args)
{
    const auto rows = all(sql, args);
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

QList<QVariantMap> Database::all(const QString &sql, const QVariantList &args)
{
    QSqlQuery q = run(sql, args);
    QList<QVariantMap> rows;
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i), q.value(i));
        rows.append(row);
    }
    return rows;
}

} // namespace localsvc
