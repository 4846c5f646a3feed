#pragma once
// The games beside a voice room on arbitrary input, for fuzz_activity.cpp. The input is split at
// NUL bytes: the first part is one drain of a page (the text the web view hands back), every part
// is also tried as one message of the page; the game's adapter (chosen by the mode byte) gets its
// servers' replies from the parts in turn (a part starting with "N" is no answer, "E" a refusal
// whose text follows its status byte, "X" any other failure), the peers' messages, the central
// socket's pushes, the round results and the song lists are parts as well.
//
// What must hold: every message the program sends the page is one JSON object with a text "t";
// a page message that decodes has a text "t"; an analytics event has a plain name and at most 16
// scalar properties; nothing longer than the peer limit is published and the member's own echo
// reaches nothing; every request's ids are one path segment each; an adapter never throws at its
// page; a round result has a game id and is shown once; song groups keep every track in order.
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/activities/activity_adapter.h"
#include "core/activities/activity_controller.h"
#include "core/activities/activity_protocol.h"
#include "core/activities/activity_relay.h"
#include "core/activities/chess_adapter.h"
#include "core/activities/game_server.h"
#include "core/activities/kesso_trail_adapter.h"
#include "core/activities/quorin_kingdom_adapter.h"
#include "core/activities/quorin_world_adapter.h"
#include "core/activities/tivro_dash.h"
#include "core/activities/tivro_dash_adapter.h"
#include "core/api/api_errors.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/home/round_results.h"
#include "core/voice_view/bubble_link.h"

namespace fuzz_games {

inline const char *const kIds[] = {"chess", "kessotrail", "tivrodash", "quorin_kingdom", "quorin_world"};

// The replies of every server the adapter asks, one part each in turn, and the paths asked.
struct Replies
{
    QList<QByteArray> parts;
    int next = 0;
    QStringList paths;
    QByteArray take() { return parts.isEmpty() ? QByteArray() : parts[next++ % parts.size()]; }
};

inline QCoro::Task<Json> answer(std::shared_ptr<Replies> replies, QString path)
{
    replies->paths << path;
    const QByteArray part = replies->take();
    const char kind = part.isEmpty() ? '\0' : part[0];
    if (kind == 'N')
        throw NetworkException(QString::fromUtf8(part.mid(1)));
    if (kind == 'E')
        throw ApiException(100 + qint64(uint8_t(part.size() > 1 ? part[1] : 0)) * 2, QString::fromUtf8(part.mid(2)));
    if (kind == 'X')
        throw std::runtime_error("failed");
    co_return json::parse(part).value_or(Json());
}

inline QCoro::Task<> nothing()
{
    co_return;
}

// Timers that run only when told: what is due runs after the input, never later.
class Timers final : public TimerSource
{
public:
    std::shared_ptr<TimerHandle> start(QObject *context, std::chrono::milliseconds, std::function<void()> fn) override
    {
        auto handle = std::make_shared<Handle>();
        m_pending.push_back({context, std::move(fn), handle});
        return handle;
    }
    void runAll()
    {
        // A callback may start more; those run too, up to a bound.
        for (int round = 0; round < 4 && !m_pending.empty(); ++round) {
            std::vector<Pending> due;
            due.swap(m_pending);
            for (Pending &p : due)
                if (p.context && !p.handle->cancelled)
                    p.fn();
        }
        m_pending.clear();
    }

private:
    struct Handle final : TimerHandle
    {
        bool cancelled = false;
        void cancel() override { cancelled = true; }
        bool isActive() const override { return !cancelled; }
    };
    struct Pending
    {
        QPointer<QObject> context;
        std::function<void()> fn;
        std::shared_ptr<Handle> handle;
    };
    std::vector<Pending> m_pending;
};

// The room's data topic: what the page publishes is checked, what the peers send is handed on.
class Link final : public voice_view::ActivityLink
{
public:
    void send(const QString &text, bool) override
    {
        if (text.toUtf8().size() > activities::kActivityMaxPeerBytes)
            __builtin_trap();
    }
    void setReceiver(Receiver receiver) override { this->receiver = std::move(receiver); }
    void close() override { receiver = nullptr; }
    Receiver receiver;
};

// Each id of a request path is one segment: the paths have the shape of their kind.
inline void checkPath(const QString &path)
{
    const QStringList seg = path.split(QLatin1Char('/'));
    if (path.startsWith(QLatin1String("/voice/v1/chess/")) && (seg.size() != 7 || seg[6] != QLatin1String("attest")))
        __builtin_trap();
    if (path.startsWith(QLatin1String("/voice/v1/kesso-trail/rounds/")) && seg.size() != 7)
        __builtin_trap();
}

inline void checkEvent(const QString &activity, const Json &message)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z0-9_]{1,64}$"));
    const auto event = activities::activityEvent(activity, message);
    if (!event)
        return;
    if (!event->props.is_object() || event->props.size() > 16)
        __builtin_trap();
    for (const auto &[key, value] : event->props.items())
        if (value.is_object() || value.is_array())
            __builtin_trap();
    if (!event->name.startsWith(activity + QLatin1Char('_')) ||
        !plain.match(event->name.mid(activity.size() + 1)).hasMatch())
        __builtin_trap();
}

inline std::unique_ptr<activities::ActivityAdapter>
adapterFor(int which, const std::shared_ptr<Replies> &replies, Timers &timers,
           QList<std::pair<QString, std::function<void(const Json &)>>> &pushes)
{
    static activities::ChessAttested attested;
    static activities::QuorinKingdomSaves saves;
    static QObject call;
    activities::GameServer server;
    server.request = [replies](QByteArray, QString path, activities::GameServer::Query, std::optional<Json>) {
        return answer(replies, std::move(path));
    };
    server.upload = [replies](QString path, QByteArray, QString, std::optional<QString>) {
        return answer(replies, std::move(path));
    };
    server.baseUrl = [] { return QStringLiteral("http://127.0.0.1:9"); };
    switch (which) {
    case 0:
        return std::make_unique<activities::ChessAdapter>(
            attested, QStringLiteral("v1"), [replies](QString path, Json) { return answer(replies, std::move(path)); });
    case 1: {
        activities::KessoTrailAdapter::Options o;
        o.channelId = QStringLiteral("v1");
        o.invite = [] {};
        o.showDrop = [] {};
        return std::make_unique<activities::KessoTrailAdapter>(activities::KessoTrailApi(server), std::move(o));
    }
    case 2: {
        activities::TivroDashAdapter::Options o;
        o.channelId = QStringLiteral("v1");
        // The picker's choice: a part as a library track ("L" and its JSON), a file ("F" and its
        // bytes, the name after the first newline), or nothing.
        o.pickSong =
            [replies](
                activities::TivroDashAdapter::Previewing) -> QCoro::Task<std::optional<activities::TivroDashChoice>> {
            const QByteArray part = replies->take();
            if (part.startsWith('L'))
                if (const auto value = json::parse(part.mid(1)))
                    if (auto track = activities::TivroDashLibraryTrack::fromJson(*value))
                        co_return activities::TivroDashChoice(*track);
            if (part.startsWith('F')) {
                const qsizetype line = part.indexOf('\n');
                co_return activities::TivroDashChoice(activities::TivroDashFileChoice{
                    part, line < 0 ? QStringLiteral("a.ogg") : QString::fromUtf8(part.mid(line + 1)), std::nullopt});
            }
            co_return std::nullopt;
        };
        o.showError = [](const QString &) {};
        o.loadVolume = [replies]() -> QCoro::Task<std::optional<QString>> {
            co_return QString::fromUtf8(replies->take());
        };
        o.storeVolume = [](QString) { return nothing(); };
        return std::make_unique<activities::TivroDashAdapter>(activities::TivroDashApi(server), std::move(o));
    }
    case 3:
        return std::make_unique<activities::QuorinKingdomAdapter>(
            saves, [] { return &call; }, [] { return nothing(); });
    default: {
        activities::QuorinWorldAdapter::Options o;
        o.core = server;
        o.offgrid = [] { return false; };
        o.timers = &timers;
        o.listen = [&pushes](QString type, std::function<void(const Json &)> handler) {
            pushes.append({type, std::move(handler)});
            return activities::QuorinWorldAdapter::Unlisten([] {});
        };
        o.reconnected = [](std::function<void()>) { return activities::QuorinWorldAdapter::Unlisten([] {}); };
        o.appHidden = [] { return false; };
        o.draw = [replies](QString, QString) -> QCoro::Task<std::optional<Json>> {
            co_return json::parse(replies->take());
        };
        o.openRules = [] {};
        o.wearClan = [] { return nothing(); };
        o.giveTag = [] { return nothing(); };
        o.canGiveTag = [] { return false; };
        return std::make_unique<activities::QuorinWorldAdapter>(std::move(o));
    }
    }
}

inline void results(const QList<QByteArray> &parts)
{
    QList<home::RoundResult> all;
    for (const QByteArray &part : parts) {
        const auto value = json::parse(part);
        if (!value)
            continue;
        if (const auto one = home::RoundResult::fromJson(*value)) {
            if (one->gameId.isEmpty())
                __builtin_trap();
            all << *one;
        }
        for (const home::RoundResult &r : home::RoundResult::listFrom(*value)) {
            if (r.gameId.isEmpty())
                __builtin_trap();
            all << r;
        }
    }
    QStringList shown;
    home::RoundResultsPresenter::Hooks hooks;
    hooks.load = [all]() -> QCoro::Task<QList<home::RoundResult>> { co_return all; };
    hooks.announce = [](const home::RoundResult &) {};
    hooks.show = [&shown](const home::RoundResult &r) {
        if (shown.contains(r.gameId))
            __builtin_trap();
        shown << r.gameId;
    };
    hooks.isQuiet = [] { return true; };
    home::RoundResultsPresenter presenter(hooks);
    QCoro::waitFor(presenter.refresh());
    for (const QByteArray &part : parts)
        if (const auto value = json::parse(part))
            presenter.onEvent(*value);
    for (const home::RoundResult &r : all)
        presenter.showNow(r);
    presenter.dispose();
}

inline void tracks(const QList<QByteArray> &parts)
{
    for (const QByteArray &part : parts) {
        const QString text = QString::fromUtf8(part);
        for (const QChar c : activities::tivroDashUploadName(text))
            if (c == u'"' || c == u'\\' || c.category() == QChar::Other_Control)
                __builtin_trap();
        activities::tivroDashFileProblem(text, part.size(), activities::tivroDashMimeOf(text));
        const auto value = json::parse(part);
        if (!value || !value->is_array())
            continue;
        QList<activities::TivroDashLibraryTrack> list;
        for (const Json &item : *value)
            if (auto track = activities::TivroDashLibraryTrack::fromJson(item))
                list << *track;
        qsizetype at = 0;
        for (const activities::TivroDashGroup &group : activities::tivroDashGroups(list))
            for (const activities::TivroDashLibraryTrack &track : group.tracks) {
                if (at >= list.size() || list[at].id != track.id ||
                    activities::tivroDashStyleOf(track.level) != group.style)
                    __builtin_trap();
                ++at;
            }
        if (at != list.size())
            __builtin_trap();
    }
}

inline int run(uint8_t mode, const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)).split('\0').mid(0, 12);
    const int which = int(mode & 0x7f) % 5;
    const QString activity = QString::fromLatin1(kIds[which]);
    auto replies = std::make_shared<Replies>();
    replies->parts = parts.mid(1);
    Timers timers;
    QList<std::pair<QString, std::function<void(const Json &)>>> pushes;
    std::unique_ptr<activities::ActivityAdapter> adapter = adapterFor(which, replies, timers, pushes);
    QCoro::waitFor(adapter->load());

    activities::ActivityPort port;
    int toPage = 0;
    port.attach([&toPage](const QString &text) {
        const auto value = json::parse(text.toUtf8());
        const Json *t = value ? json::member(*value, "t") : nullptr;
        if (!t || !t->is_string())
            __builtin_trap();
        ++toPage;
    });
    activities::ActivityController::Options o;
    o.activity = activity;
    o.speech = mode & 0x40;
    o.track = [activity](const QString &name, const Json &props) {
        if (!name.startsWith(activity + QLatin1Char('_')) || !props.is_object() || props.size() > 16)
            __builtin_trap();
    };
    o.clock = [] { return std::chrono::microseconds(0); };
    activities::ActivityController controller(o, *adapter, port);
    auto link = std::make_unique<Link>();
    Link *peer = link.get();
    controller.setLink(std::move(link), QStringLiteral("u1"));
    activities::ActivityPlayer self;
    self.id = QStringLiteral("u1");
    self.name = QStringLiteral("Ada");
    controller.setSelf(self);

    const auto fromPage = [&](const Json &raw) {
        if (const auto message = activities::decodeActivityMessage(raw)) {
            const Json *t = json::member(*message, "t");
            if (!t || !t->is_string())
                __builtin_trap();
            checkEvent(activity, *message);
        }
        port.receive(raw);
    };
    for (const Json &element : activities::parseActivityDrain(QString::fromUtf8(parts.value(0))))
        fromPage(element);
    for (const QByteArray &part : parts) {
        fromPage(Json(part.toStdString()));
        if (const auto value = json::parse(part); value && value->is_object())
            fromPage(*value);
        if (peer->receiver) {
            const int before = toPage;
            peer->receiver(QStringLiteral("u1"), QString::fromUtf8(part)); // the own echo
            if (toPage != before)
                __builtin_trap();
            peer->receiver(QStringLiteral("u2"), QString::fromUtf8(part));
        }
    }
    for (const auto &[type, handler] : pushes)
        for (const QByteArray &part : parts)
            if (const auto value = json::parse(part))
                handler(*value);
    timers.runAll();
    for (const QString &path : replies->paths)
        checkPath(path);
    controller.dispose();
    timers.runAll();
    adapter.reset();

    results(parts);
    tracks(parts);
    for (const char *kind : {"join", "leave", "muster", "attack", "move", "bogus"})
        for (const QByteArray &part : parts)
            if (const auto value = json::parse(part))
                activities::quorinWorldBody(QString::fromLatin1(kind), *value);
    return 0;
}

} // namespace fuzz_games
