#pragma once
// The chess activity's program side: the current server's pet for the page to show beside the
// board, and the attestation of every finished game to the call's server, once per game.
#include <QString>
#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

#include "core/activities/activity_adapter.h"

namespace activities {

struct ChessPetLook
{
    QString coat;
    std::optional<QString> name;
    Json toJson() const { return Json{{"coat", coat}, {"name", name ? Json(*name) : Json(nullptr)}}; }
};

// The games this session attested or is attesting, as channel id + "/" + game id; the oldest
// are forgotten past 200.
class ChessAttested
{
public:
    static constexpr int kMost = 200;
    ChessAttested() = default;
    ChessAttested(const ChessAttested &) = delete;
    ChessAttested &operator=(const ChessAttested &) = delete;
    ~ChessAttested() { *m_alive = false; }
    // False when the key was there already.
    bool add(const QString &key);
    void remove(const QString &key);
    bool contains(const QString &key) const { return m_keys.contains(key); }
    // False once the set is gone (its session ended while an attestation was on its way).
    std::shared_ptr<const bool> alive() const { return m_alive; }

private:
    std::deque<QString> m_order;
    QSet<QString> m_keys;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The path a game's attestation goes to; the game id is one path segment.
QString chessAttestPath(const QString &channelId, const QString &gameId);

class ChessAdapter final : public ActivityAdapter
{
public:
    // POSTs a body to a path of the call's server.
    using Post = std::function<QCoro::Task<Json>(QString path, Json body)>;
    using PetLookup = std::function<QCoro::Task<std::optional<ChessPetLook>>()>;

    ChessAdapter(ChessAttested &attested, QString channelId, Post post, PetLookup petLookup = {});

    QCoro::Task<> load() override;
    Json initData() const override;
    void onX(const QString &name, const Json &message) override;
    void dispose() override { *m_disposed = true; }

private:
    QCoro::Task<> attest(QString key, QString path, Json body);

    ChessAttested &m_attested;
    QString m_channelId;
    Post m_post;
    PetLookup m_petLookup;
    std::optional<ChessPetLook> m_pet;
    std::shared_ptr<bool> m_disposed = std::make_shared<bool>(false);
};

} // namespace activities
