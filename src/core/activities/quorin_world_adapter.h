#pragma once
// The shared world game's program side: snapshots of the world, the player's actions, a watch
// beat every 30 s, the world's pushes from the core socket relayed in order, and the images of
// the hats, weapons and banners worn in the world, each drawn once. Every failure reaches the
// page as a short code.
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "core/activities/activity_adapter.h"
#include "core/activities/game_server.h"

class TimerHandle;
class TimerSource;

namespace async {
class CompletionSignal;
}

namespace activities {

class QuorinWorldError : public std::exception
{
public:
    explicit QuorinWorldError(QString code) : code(std::move(code)), m_what(toString().toUtf8()) {}
    QString code;
    QString toString() const { return QStringLiteral("QuorinWorldError(") + code + QLatin1Char(')'); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QByteArray m_what;
};

// The body of an action, or none for a kind outside the five.
std::optional<Json> quorinWorldBody(const std::optional<QString> &kind, const Json &fields);

class QuorinWorldAdapter final : public QObject, public ActivityAdapter
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kBeat{30000};
    static constexpr std::chrono::milliseconds kArtWait{400};
    using Unlisten = std::function<void()>;
    struct Options
    {
        GameServer core;               // the central service
        std::function<bool()> offgrid; // no requests at all while true
        TimerSource *timers = nullptr;
        // Core socket frames of one type; the socket reconnected (after losing its connection).
        std::function<Unlisten(QString type, std::function<void(const Json &)>)> listen;
        std::function<Unlisten(std::function<void()>)> reconnected;
        std::function<bool()> appHidden;
        // Draws one cosmetic ("hats", "weapons", "banners") as the page's image JSON; none when it
        // cannot be drawn.
        std::function<QCoro::Task<std::optional<Json>>(QString kind, QString id)> draw;
        std::function<void()> openRules;
        std::function<QCoro::Task<>()> wearClan;
        std::function<QCoro::Task<>()> giveTag;
        std::function<bool()> canGiveTag;
        std::function<void()> onDispose;
    };

    explicit QuorinWorldAdapter(Options options);
    ~QuorinWorldAdapter() override;

    void attach(Sender sender) override;
    Json initData() const override;
    void onX(const QString &name, const Json &message) override;
    void dispose() override;

    // The app was hidden or paused (true) or shown again.
    void setHidden(bool hidden);
    // The can-give-tag flag changed.
    void canGiveTagChanged();
    void setOnDispose(std::function<void()> onDispose) { m_options.onDispose = std::move(onDispose); }

    int fetchesRun() const { return m_fetches; }

private:
    QCoro::Task<Json> call(QByteArray verb, QString path, GameServer::Query query, std::optional<Json> body);
    QCoro::Task<> fetch(bool withMap);
    QCoro::Task<> fetchOnce(bool withMap);
    QCoro::Task<> act(Json fields);
    QCoro::Task<> list(QString name, QString path, GameServer::Query query, Json extra);
    QCoro::Task<> thenFetch(std::function<QCoro::Task<>()> action);
    void watch();
    void beat();
    void start();
    void stop();
    void relay(QString name, Json fields, std::shared_ptr<async::CompletionSignal> after);
    QCoro::Task<> drain();
    // Starts drawing what is new; completes once all of `kinds` has reached the page (or none).
    std::shared_ptr<async::CompletionSignal> sendArt(const QHash<QString, QSet<QString>> &kinds);
    QCoro::Task<> drawAndSend(QList<QPair<QString, QString>> pairs, std::shared_ptr<async::CompletionSignal> done);
    QCoro::Task<std::optional<Json>> artOf(QString kind, QString id);
    void post(const QString &name, const Json &fields) const;

    Options m_options;
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
    bool m_started = false;
    bool m_hidden = false;
    bool m_fetching = false;
    bool m_again = false;
    bool m_againWithMap = false;
    bool m_resumeFetch = false;
    bool m_draining = false;
    bool m_clanOpen = false;
    int m_fetches = 0;
    std::shared_ptr<TimerHandle> m_beat;
    QList<Unlisten> m_listening;
    QHash<QString, std::optional<Json>> m_artCache; // kind/id -> the drawn image (kept for the adapter's life)
    QHash<QString, std::shared_ptr<async::CompletionSignal>> m_artDrawing; // kind/id -> its drawing
    QSet<QString> m_artSent;
    QHash<QString, std::shared_ptr<async::CompletionSignal>> m_artInFlight;
    struct Relayed
    {
        QString name;
        Json fields;
        std::shared_ptr<async::CompletionSignal> after;
    };
    std::deque<Relayed> m_queue;
};

} // namespace activities
