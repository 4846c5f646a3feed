#pragma once
// Supporter levels: the eight-step ladder of Sparks given to a server (a server's own ladder when
// it configured exactly eight levels, else the default one), where a total stands on it, and the
// session's cache of each server's ladder and members' levels, loaded at most once per 300 s.
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/base/async.h"
#include "core/base/reactive.h"
#include "core/sparks/sparks_records.h"

class AppModeState;
class Clock;

struct SparksLevel
{
    int level = 1;
    qint64 threshold = 0;
    QColor color;
    QString icon; // the Material icon's name, e.g. "auto_awesome"
    std::optional<QString> customName;

    // The custom name, else the translated default name of the level.
    QString name() const;
};

namespace sparks {

inline constexpr int kLevelCount = 8;

// The ladder used when a server has none of its own.
const QList<SparksLevel> &defaultLadder();
// The colour keys a ladder may use ("#FFB74D", upper-case hex), in palette order.
const QStringList &levelColorKeys();
// The icon keys a ladder may use ("spark", "rocket"...), in order, and their Material icons.
const QStringList &levelIconKeys();
std::optional<QString> levelIconOf(const QString &key);
std::optional<QColor> levelColorOf(const QString &key);

// The ladder of exactly eight configs, each falling back to the default look; else the default.
QList<SparksLevel> levelsFrom(const std::optional<QList<SparksLevelConfig>> &configs);
// The last level reached, none below every threshold.
std::optional<SparksLevel> levelFor(qint64 total, const QList<SparksLevel> &levels);
// The first level above the total, none at the top.
std::optional<SparksLevel> nextLevel(qint64 total, const QList<SparksLevel> &levels);
// The way from the current level (or 0) to the next, 0..1; 1 at the top.
double levelProgress(qint64 total, const QList<SparksLevel> &levels);

enum class PackLayout { single, handful, pile, burst };
struct PackLook
{
    QColor accent;
    PackLayout layout = PackLayout::single;
};
// The look of the pack tile at `index`, clamped to the four looks.
PackLook packLook(int index);
// The extra Sparks of a pack over one Spark per 10 minor units, in percent; none under 5 %
// or without a price.
std::optional<int> packBonus(const SparksPack &pack);

} // namespace sparks

// The session's levels of each server shown. A load never fails: a failure caches no levels for
// the same 300 s as a success.
class SupporterLevels : public QObject
{
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<MemberLevels>(QString serverId)>;
    static constexpr std::chrono::seconds kMaxAge{300};

    SupporterLevels(const Clock &clock, const AppModeState &mode, Fetch fetch, QObject *parent = nullptr);

    // Loads the server's levels unless they are younger than kMaxAge; callers during a load share it.
    QCoro::Task<> ensure(QString serverId);
    // Makes the next ensure() load again; what is cached stays readable meanwhile.
    void forget(const QString &serverId);
    std::optional<QList<SparksLevelConfig>> levelsOf(const QString &serverId) const;
    std::optional<int> levelOf(const QString &serverId, const QString &userId) const;
    // Raised each time a load changed what is cached for a server.
    reactive::ValueNotifier<qint64> &changes() { return m_changes; }
    // The servers forget() made stale, as they are; a view showing one ensures it again.
    reactive::SyncBroadcast<QString> &forgotten() { return m_forgotten; }
    // Loads started so far (each one a request).
    int loadsStarted() const { return m_loadsStarted; }

private:
    QCoro::Task<> load(QString serverId, qint64 startedAtMs);

    const Clock &m_clock;
    const AppModeState &m_mode;
    Fetch m_fetch;
    QHash<QString, QHash<QString, qint64>> m_byServer;
    QHash<QString, std::optional<QList<SparksLevelConfig>>> m_levels;
    QHash<QString, qint64> m_fetchedAtMs;
    QHash<QString, async::SharedTask<void>> m_inFlight;
    reactive::ValueNotifier<qint64> m_changes{0};
    reactive::SyncBroadcast<QString> m_forgotten;
    int m_loadsStarted = 0;
};
