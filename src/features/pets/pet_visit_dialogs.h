#pragma once
// The pet's visits: sending it to another server that lets pets in (the hosts, one ask at a
// time, a refusal said for 4 s), the host's prompt to let a visiting pet in, and the invisible
// watch in the open channel that marks it as viewed and opens each asked visit's prompt once per
// run for members who may manage the pet (and the naming reveal once per server and name).
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/pets/pet_states.h"

class QPushButton;
class QVBoxLayout;
class SessionContext;

namespace pets_ui {

class PetScreenNames;

class PetSendOnVisit : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560; // px

    PetSendOnVisit(SessionContext &session, QString serverId, bool compact, QWidget *parent = nullptr);
    ~PetSendOnVisit() override;

    const std::optional<QList<VisitHost>> &hosts() const { return m_hosts; }
    bool hostsFailed() const { return m_hostsFailed; }
    const std::optional<QString> &asking() const { return m_asking; }
    // The rows shown: the loaded hosts, then the hosts of an asked and an active visit missing
    // from them.
    QList<VisitHost> rows() const;
    void ask(const QString &hostId);

Q_SIGNALS:
    void settled();

private:
    void rebuild();
    void buildBody(const PetView &view, QVBoxLayout *column);
    QCoro::Task<> loadHosts();
    QCoro::Task<> askTask(VisitHost host, QString petName);

    QPointer<SessionContext> m_session;
    QString m_serverId;
    bool m_compact;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_sub;
    PetLoad m_load;
    PetScreenNames *m_names = nullptr;
    std::optional<QList<VisitHost>> m_hosts;
    bool m_hostsFailed = false;
    bool m_loadStarted = false;
    std::optional<QString> m_asking;
    QWidget *m_body = nullptr;
};

class PetVisitRequest : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560; // px

    PetVisitRequest(SessionContext &session, QString serverId, QString visitId, bool compact,
                    QWidget *parent = nullptr);
    ~PetVisitRequest() override;

    bool busy() const { return m_busy; }
    // Whether the body with the two answers shows.
    bool answering() const;
    void answer(bool accept);

Q_SIGNALS:
    void settled();

private:
    void rebuild();
    void buildBody(const PetView &view, const PetVisit &visit, QVBoxLayout *column);
    std::optional<PetVisit> visit() const;
    QCoro::Task<> answerTask(bool accept, QString petName);

    QPointer<SessionContext> m_session;
    QString m_serverId;
    QString m_visitId;
    bool m_compact;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_sub;
    PetLoad m_load;
    PetScreenNames *m_names = nullptr;
    bool m_busy = false;
    QWidget *m_body = nullptr;
};

// Placed in the open channel's chat view; draws nothing.
class PetChannelWatch : public QWidget
{
    Q_OBJECT
public:
    PetChannelWatch(SessionContext &session, QString serverId, QString channelId, QWidget *parent);
    ~PetChannelWatch() override;
    void setChannel(const QString &serverId, const QString &channelId);

private:
    void mark();
    void follow();
    void maybePrompt();
    bool channelShown() const; // the channel it watches is on screen

    QPointer<SessionContext> m_session;
    QString m_serverId;
    QString m_channelId;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_sub;
    QSet<QString> m_sawUnnamed;
};

PetSendOnVisit *openSendOnVisit(QWidget *anchor, SessionContext &session, const QString &serverId);
PetVisitRequest *openVisitRequest(QWidget *anchor, SessionContext &session, const QString &serverId,
                                  const QString &visitId);

} // namespace pets_ui
