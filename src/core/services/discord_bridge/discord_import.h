#pragma once
// The import of a linked Discord guild's roles, categories and channels into a community server.
// It runs over DiscordImportOps, the server operations it needs, so the rules can be checked
// against a recording implementation; AppImportOps (app_import_ops.h) is the real one. It reads
// what the server holds (roles, categories, channels) before it makes anything, and stops, having
// made nothing, when one of those reads fails: a failed read taken for "none there" would make
// every role, category and channel a second time.
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/api/request_failure.h"
#include "core/services/discord_bridge/discord_structure.h"

namespace discord {

// A Discord channel and the channel here it is paired with.
struct ChannelPair
{
    QString discord;
    QString vebrin;
    bool operator==(const ChannelPair &) const = default;
};

// A read of what the server holds, which the import needs before it makes anything.
enum class ImportRead { roles, categories, channels };

// Why an import made nothing: the read that failed and its failure.
struct ImportStop
{
    ImportRead read = ImportRead::roles;
    RequestFailure failure;

    // The translated line that says so ("... could not be read" and the failure's own line).
    QString text() const;
};

struct ImportResult
{
    int rolesCreated = 0;
    int channelsCreated = 0;
    QList<ChannelPair> bridged;
    // What could not be made: roles as "@name", text channels as "#name", categories and voice
    // channels by their bare name; overrides that were refused as "#channel @role".
    QStringList failures;
    // Set when a read of what the server holds failed: then nothing was made.
    std::optional<ImportStop> stopped;
};

class DiscordImportOps
{
public:
    virtual ~DiscordImportOps() = default;
    // What the server holds; a read that fails says so (never an empty list passing for one).
    virtual QCoro::Task<ListLoad<ServerItem>> roles() = 0;
    virtual QCoro::Task<std::optional<QString>> createRole(QString color, QString name, qint64 permissions,
                                                           qint64 position) = 0;
    virtual QCoro::Task<ListLoad<ServerItem>> categories() = 0;
    virtual QCoro::Task<std::optional<QString>> createCategory(QString name) = 0;
    // Top-level channels only (no threads).
    virtual QCoro::Task<ListLoad<ServerItem>> channels() = 0;
    virtual QCoro::Task<std::optional<QString>> createChannel(std::optional<QString> categoryId, QString name,
                                                              bool isPrivate, QString type) = 0;
    virtual QCoro::Task<bool> setRoleOverride(qint64 allow, QString channelId, qint64 deny, QString roleId) = 0;
    // The server's own welcome text ("" when it has none); nullopt when it cannot be read.
    virtual QCoro::Task<std::optional<QString>> welcomeMessage() = 0;
    virtual QCoro::Task<bool> setWelcome(std::optional<QString> channelId, QString message) = 0;
    // Whether the channel holds messages; true when that cannot be told.
    virtual QCoro::Task<bool> hasMessages(QString channelId) = 0;
};

struct ImportRequest
{
    Structure structure;
    QSet<QString> roleIds;        // Discord roles to import
    QSet<QString> channelIds;     // Discord channels to import
    QSet<QString> busyChannelIds; // channels here that already hold messages
    QSet<QString> mergeIds;       // Discord channels to merge into such a busy channel anyway
    std::function<void(const QString &)> onProgress;
};

// Runs the import step by step (nothing in parallel): the three reads first, then the roles,
// categories and channels to make. A failed read stops it before anything is made (`stopped`);
// every later failure is local and listed.
QCoro::Task<ImportResult> runDiscordImport(ImportRequest request, DiscordImportOps &ops);

} // namespace discord
