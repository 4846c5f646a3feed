#pragma once
// What a server's wallet screens decide without widgets: the plan a server is offered, the plan
// hero's situation and segments, the chip-in amounts, the give dialog's choices, the days a pack
// buys, the plan notice of a wallet with its dismissal memory, and the text of a history row.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/sparks/sparks_records.h"

namespace wallet {

// The plan offered to a server of `tier` ("hosting" for the free tier; nothing for any other).
std::optional<SparksPlanDef> offerFor(const ServerWallet &wallet, const QString &tier);

inline constexpr int kSegments = 7;
// Segments of the goal bar filled by `have` of `goal` (all of them for a goal of 0 or less).
int filledSegments(qint64 have, qint64 goal);

// The plan hero's situation, tried in this order.
enum class HeroKind { live, plain, goal };
struct Hero
{
    HeroKind kind = HeroKind::plain;
    bool lapsed = false;
    qint64 debt = 0;
    qint64 week = 0;
    qint64 goal = 0;
    bool reached = false;
    qint64 toGo = 0;
};
Hero heroFor(const ServerWallet &wallet, const std::optional<SparksPlanDef> &offer);

// The chip-in section's amounts for a viewer holding `myBalance`.
struct ChipIn
{
    qint64 need = 0;
    qint64 shortfall = 0;
    bool enough = false;
    qint64 dailyCost = 0;
};
ChipIn chipInFor(const ServerWallet &wallet, const std::optional<SparksPlanDef> &offer, qint64 myBalance);
// Days of a plan costing `dailyCost` a day that `sparks` buy; none below a cost of 1.
std::optional<qint64> packDays(qint64 sparks, qint64 dailyCost);

// The give dialog's start: the selection, the preset chips (ascending, the last is the whole
// balance) and whether a slider shows.
struct GiveChoices
{
    qint64 selection = 1;
    QList<qint64> presets;
    bool slider = false;
};
GiveChoices giveChoicesFor(qint64 balance, std::optional<qint64> initial);

// A transfer's request id: microseconds since the epoch, "-", then two random numbers of 30 bits
// from the system's secure generator.
QString newSparksRequestId(qint64 nowMs);

// ---- plan notice ----
struct PlanNotice
{
    QString state; // "grace" or "moved"
    QString text;
    QString key; // "grace:" or "moved:" and the moment, UTC ISO-8601 with milliseconds
    bool operator==(const PlanNotice &) const = default;
};
inline constexpr qint64 kMovedNoticeSecs = 7 * 24 * 3600;
// The days left of a grace ending `minutesLeft` from now (rounded up); 0 once it has ended.
qint64 graceDaysLeft(qint64 minutesLeft);
// A moment as a notice key writes it: UTC, milliseconds (and microseconds when not zero), "Z".
QString noticeMoment(const QDateTime &moment);
std::optional<PlanNotice> planNoticeFor(const ServerWallet &wallet, const QDateTime &now);

// The preference holding the dismissed notices, and its length.
inline constexpr auto kDismissedKey = "plan_notice_dismissed";
inline constexpr int kMaxDismissed = 40;
QString dismissalEntry(const QString &serverId, const PlanNotice &notice);
// `list` with `entry` appended (unless held), the oldest dropped down to kMaxDismissed.
QStringList withDismissal(QStringList list, const QString &entry);
// The stored memory as a list: its texts in order; empty when missing or not a list.
QStringList dismissalsFrom(const std::optional<Json> &stored);

// ---- history rows ----
enum class Tone { positive, negative, zero };
struct HistoryRow
{
    QString icon; // the Material icon's name
    QString title;
    QString subtitle;
    QString amount; // "+40", "−25", "0"
    Tone tone = Tone::zero;
};
QString historyIconFor(const QString &type);
QString historyLabelFor(const SparksHistorySource &source);
QString historyAmount(qint64 delta);
Tone historyTone(qint64 delta);
// `when` is the entry's time already formatted.
HistoryRow historyRowFor(const SparksHistoryItem &item, bool mine, const QString &when);

} // namespace wallet
