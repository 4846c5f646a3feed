#pragma once
// Bot interactions: a slash command, a component of a bot message or a submitted form is posted to
// the community server, polled until the bot has settled it, and its private answer fetched.
// Requests go to the server the caller names (a runner keeps the server it was made for). One per
// session context.
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/models/ephemeral_response.h"
#include "core/models/interaction.h"

class ApiClient;
class Clock;
class TimerSource;
class ApiClients;

struct InteractionInput
{
    QString botId;
    QString channelId;
    QString type; // "command", "component" or "modal_submit"
    QString command;
    Json options = Json::object();
    QString customId;
    QStringList values;
    Json fields = Json::object();
    QString messageId;
    QString interactionId;

    // "bot_id", "channel_id" and "type" always; the others only when not empty.
    Json body() const;
};

struct InvokeResult
{
    std::optional<Interaction> interaction;
    std::optional<QString> error; // set exactly when `interaction` is none
};

struct EphemeralFetch
{
    std::optional<EphemeralResponse> response;
    bool lost = false; // fetching failed for a reason other than there being no answer
};

class InteractionService
{
public:
    using Fetch = std::function<QCoro::Task<std::optional<Interaction>>(QString interactionId)>;

    static constexpr std::chrono::milliseconds kPendingDeadline{20000};
    static constexpr std::chrono::milliseconds kPendingInterval{600};
    static constexpr std::chrono::milliseconds kDeferredDeadline{900000};
    static constexpr std::chrono::milliseconds kDeferredInterval{3000};

    // Through the session's clients; the application's timers and clock time the polling.
    InteractionService(ApiClients &api, TimerSource &timers, const Clock &clock)
        : m_api(api), m_timers(timers), m_clock(clock)
    {}

    QCoro::Task<InvokeResult> invoke(QString baseUrl, InteractionInput input);
    // None on any failure.
    QCoro::Task<std::optional<Interaction>> get(QString baseUrl, QString interactionId);
    QCoro::Task<EphemeralFetch> ephemeral(QString baseUrl, QString interactionId);

    // Polls `fetch` until the interaction is neither pending nor deferred: at once, then every
    // 600 ms for 20 s; once it is deferred every 3 s up to 900 s from the start. None at the
    // deadline. With an `owner`, polling ends (none, no further request) once the owner is gone.
    // Times come from `clock` and `timers` (neither owned; both outlive the polling).
    static QCoro::Task<std::optional<Interaction>>
    settle(TimerSource &timers, const Clock &clock, QString interactionId, Fetch fetch, const QObject *owner = nullptr);
    QCoro::Task<std::optional<Interaction>> settleOn(QString baseUrl, QString interactionId,
                                                     const QObject *owner = nullptr);

    std::shared_ptr<ApiClient> clientFor(const QString &baseUrl);
    TimerSource &timers() const { return m_timers; }
    const Clock &clock() const { return m_clock; }

private:
    ApiClients &m_api;
    TimerSource &m_timers;
    const Clock &m_clock;
};

// What the components of a bot message run interactions through.
class InteractionRunner
{
public:
    virtual ~InteractionRunner() = default;
    virtual QCoro::Task<InvokeResult> invoke(InteractionInput input) = 0;
    virtual QCoro::Task<std::optional<Interaction>> settle(QString interactionId) = 0;
    virtual QCoro::Task<EphemeralFetch> ephemeral(QString interactionId) = 0;
};

// The runner of one components view, bound to one server's base URL and to the session's client
// for it (through `interactions`). Its settling stops when it is destroyed: no request goes out afterwards.
class ApiInteractionRunner : public QObject, public InteractionRunner
{
    Q_OBJECT
public:
    ApiInteractionRunner(InteractionService &interactions, QString baseUrl, QObject *parent = nullptr);

    const QString &baseUrl() const { return m_baseUrl; }
    QCoro::Task<InvokeResult> invoke(InteractionInput input) override;
    QCoro::Task<std::optional<Interaction>> settle(QString interactionId) override;
    QCoro::Task<EphemeralFetch> ephemeral(QString interactionId) override;

private:
    QString m_baseUrl;
    std::shared_ptr<ApiClient> m_client;
    TimerSource &m_timers;
    const Clock &m_clock;
};
