#pragma once
// The Sparks records the central service sends: packs on sale, a server's wallet with its plan,
// supporters and level ladder, a member's levels, the user's own Sparks and history pages.
// Parsing is tolerant of absent keys (defaults below) but a value of the wrong kind fails the
// whole record (RecordParseError). Every amount is a whole number: a real is cut toward zero, and
// one that is not finite or does not fit in 64 bits fails the record.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

namespace sparks {

// A Sparks amount under `key`: none when absent or null.
std::optional<qint64> amountOf(const Json &object, const char *key);
qint64 amountOf(const Json &object, const char *key, qint64 fallback);

} // namespace sparks

struct SparksPack
{
    QString key;
    qint64 sparks = 0;
    std::optional<qint64> amount; // minor units
    QString currency;

    static SparksPack fromJson(const Json &object);
};

struct SparksContributor
{
    QString userId;
    qint64 total = 0;
    bool isPublic = true; // false only for JSON false

    static SparksContributor fromJson(const Json &object);
};

struct SparksPlan
{
    QString plan;
    qint64 dailyCost = 0;
    QString state; // "active", "grace", "lapsed"
    std::optional<QDateTime> graceStartedAt;
    qint64 debt = 0;

    bool isLive() const { return state == QLatin1String("active") || state == QLatin1String("grace"); }
    static SparksPlan fromJson(const Json &object);
};

struct SparksPlanDef
{
    QString name;
    QString kind; // "hosting" for the hosting plans
    qint64 dailyCost = 0;
};

struct SparksLevelConfig
{
    qint64 level = 0;
    qint64 threshold = 0;
    QString roleId;
    QString name;
    QString icon;
    QString color;

    static SparksLevelConfig fromJson(const Json &object);
    // "role_id" only when set; the form a ladder is saved and compared in.
    Json toJson() const;
    bool operator==(const SparksLevelConfig &) const = default;
};

namespace sparks {
// The object entries of a list (others skipped) when there are exactly 8 of them; else none.
std::optional<QList<SparksLevelConfig>> levelConfigs(const Json *value);
// A list whose every element is a number; none for a value that is not a list.
std::optional<QList<qint64>> integerList(const Json *value, const char *key);
} // namespace sparks

struct ServerWallet
{
    qint64 balance = 0;
    QList<SparksContributor> contributors;
    std::optional<SparksPlan> plan;
    std::optional<qint64> daysLeft;
    QList<SparksPlanDef> plans; // in the reply's key order
    qint64 minStartDays = 7;
    qint64 graceDays = 3;
    QList<SparksLevelConfig> levels; // as they came, in any number
    std::optional<QDateTime> movedToFreeAt;
    std::optional<qint64> myTotal;
    bool showMe = false;

    static ServerWallet fromJson(const Json &object);
};

struct MemberLevels
{
    QHash<QString, qint64> members;                 // user id -> level number
    std::optional<QList<SparksLevelConfig>> levels; // exactly 8, or none

    bool isEmpty() const { return members.isEmpty() && !levels; }
    static MemberLevels fromJson(const Json &object);
};

struct MySparksContribution
{
    QString serverId;
    QString iconUrl;
    qint64 total = 0;
    std::optional<QList<qint64>> thresholds;
    std::optional<QList<SparksLevelConfig>> levels;

    // The server's ladder: its levels, else 8 bare configs from 8 thresholds, else none.
    std::optional<QList<SparksLevelConfig>> levelConfig() const;
    static MySparksContribution fromJson(const Json &object);
};

struct MySparks
{
    qint64 balance = 0;
    QList<MySparksContribution> contributions;

    static MySparks fromJson(const Json &object);
};

struct SparksHistorySource
{
    QString type = QStringLiteral("other");
    std::optional<QString> user; // the person's name
    QString plan;
    bool debt = false;
    QString itemName;
    std::optional<QString> server; // the server's name

    bool fromPerson() const { return type == QLatin1String("gift") || type == QLatin1String("topup"); }
    static SparksHistorySource fromJson(const Json &object);
};

struct SparksHistoryItem
{
    qint64 id = 0;
    QDateTime createdAt; // the epoch when absent or unreadable
    qint64 delta = 0;
    SparksHistorySource source;

    static SparksHistoryItem fromJson(const Json &object);
};

struct SparksHistoryPage
{
    // The rows a page is asked for; a reply with more keeps the first of them.
    static constexpr int kRows = 30;

    QList<SparksHistoryItem> items;
    std::optional<QString> nextCursor; // none on the last page

    static SparksHistoryPage fromJson(const Json &object);
};
