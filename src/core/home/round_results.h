#pragma once
// Results of finished rounds of the global in-voice game, as far as the main window needs them:
// the core service's list of unseen results and a queue that presents them one at a time while
// the user is quiet. (Placeholder: the result card and the game view come with the in-voice
// activities; the window shows a snack bar for each.)
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/base/json.h"

class ApiClient;
class AppModeState;

namespace home {

// One thing a round gave: "hat:fedora" is the kind hat and the ref fedora.
struct RoundRewardItem
{
    QString itemId;
    QString name;
    QString reason;
    QString kind() const { return itemId.contains(QLatin1Char(':')) ? itemId.section(QLatin1Char(':'), 0, 0) : QString(); }
    QString ref() const { return itemId.contains(QLatin1Char(':')) ? itemId.section(QLatin1Char(':'), 1) : itemId; }
};

struct RoundRewards
{
    QList<RoundRewardItem> items;
    bool victor = false;
    bool usurper = false;
    qint64 usurperStreak = 0;
    bool gameWonCounted = false;
    std::optional<QString> fortressStyle; // one of the five styles, else none
};

struct RoundResult
{
    QString gameId;
    Json raw;
    // The player's clan and how it placed.
    QString tag;
    QString name;
    qint64 place = 0;
    qint64 points = 0;
    qint64 prize = 0;
    bool won = false;
    qint64 clans = 0;
    // The player's own part.
    qint64 score = 0;
    qint64 rank = 0;
    qint64 players = 0;
    RoundRewards rewards;

    QString clanLabel() const { return name.isEmpty() ? tag : name; }

    // None without a non-empty "gameId" (the older "game_id" is read as well).
    static std::optional<RoundResult> fromJson(const Json &value);
    // The results of a reply's "results" list; entries without a game id are skipped.
    static QList<RoundResult> listFrom(const Json &reply);
};

// "Your clan won" or "Your clan placed 2nd of 5", translated.
QString roundResultHeadline(const RoundResult &result);

// GET "/quorin-world/results" on the central service; empty in offgrid mode or on any failure.
QCoro::Task<QList<RoundResult>> unseenRoundResults(const AppModeState &mode, std::shared_ptr<ApiClient> core);
// POST "/quorin-world/results/<game id>/seen" on the central service; nothing in offgrid mode, a
// failure is logged and swallowed.
QCoro::Task<> markRoundResultSeen(const AppModeState &mode, std::shared_ptr<ApiClient> core, QString gameId);

class RoundResultsPresenter : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<QCoro::Task<QList<RoundResult>>()> load; // the unseen results
        std::function<void(const RoundResult &)> announce;     // a short notice with a way to the result
        std::function<void(const RoundResult &)> show;         // the result itself
        std::function<bool()> isQuiet;                         // neither typing nor in a call
    };

    explicit RoundResultsPresenter(Hooks hooks, QObject *parent = nullptr);

    // Queues the result unless stopped, already shown or already queued, then presents.
    void add(const RoundResult &result);
    // Shows the result at once (taking it out of the queue), then presents the next; a result
    // already shown is not shown again.
    void showNow(const RoundResult &result);
    // Loads the unseen results and queues them.
    QCoro::Task<> refresh();
    // A core socket event: queues its "result" when it is one.
    void onEvent(const Json &event);
    // Presents the head of the queue when quiet and nothing is being announced.
    void present();
    // The notice of the announced result went away unused: it stays queued, the next is presented
    // at the next chance.
    void announcementDone();
    void dispose();

    QStringList queuedIds() const;
    bool isDisposed() const { return m_disposed; }

private:
    Hooks m_hooks;
    QList<RoundResult> m_queue;
    QSet<QString> m_shown;
    std::optional<QString> m_announced;
    bool m_disposed = false;
};

} // namespace home
