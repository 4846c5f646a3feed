#pragma once
// The egg-hunt game's program side: the page's road to the server's rounds (start, my role, a
// grab, the result, the next round) and two app actions (invite people, show the egg found).
// Every page request gets its result message or "round.error" with a short code.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/activities/activity_adapter.h"
#include "core/activities/game_server.h"

namespace activities {

// The rounds of a voice channel on the call's server; ids are one path segment each.
class KessoTrailApi
{
public:
    explicit KessoTrailApi(GameServer server) : m_server(std::move(server)) {}

    QCoro::Task<Json> start(QString channelId, QStringList players) const;
    QCoro::Task<Json> me(QString channelId, QString roundId) const;
    QCoro::Task<Json> grab(QString channelId, QString roundId, qint64 egg) const;
    QCoro::Task<Json> result(QString channelId, QString roundId) const;
    QCoro::Task<Json> next(QString channelId, QStringList players) const;

    static QString basePath(const QString &channelId);
    static QString roundPath(const QString &channelId, const QString &roundId);

private:
    GameServer m_server;
};

class KessoTrailAdapter final : public ActivityAdapter
{
public:
    struct Options
    {
        QString channelId;
        std::optional<QString> channelName;
        std::optional<QString> serverName;
        bool drops = true; // false in offgrid mode
        std::function<void()> invite;
        std::function<void()> showDrop; // empty: no egg to show
    };

    KessoTrailAdapter(KessoTrailApi api, Options options);
    ~KessoTrailAdapter() override { *m_disposed = true; }

    Json initData() const override;
    void onX(const QString &name, const Json &message) override;
    void dispose() override { *m_disposed = true; }

private:
    using Request = std::function<QCoro::Task<Json>()>;
    using Answer = std::function<void(const Json &reply)>;
    // Runs `request`; its reply goes to `answer`, a failure to "round.error".
    void ask(QString req, Json id, Request request, Answer answer);
    QCoro::Task<> run(QString req, Json id, Request request, Answer answer);
    void post(const QString &name, const Json &fields) const;
    void error(const QString &code, const QString &req, const Json &id) const;

    KessoTrailApi m_api;
    Options m_options;
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
};

// What a "round.me" reply becomes for the page: the bomb only for the fox, the safe place only
// for the guide.
Json kessoTrailMine(const Json &reply);
// What a grab or result reply becomes for the page ("round.done").
Json kessoTrailDone(const QString &roundId, const Json &reply);

} // namespace activities
