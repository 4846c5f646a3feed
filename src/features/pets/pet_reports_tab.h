#pragma once
// The server settings tab of what members reported the pet saying: the open count, then one card
// per report (open ones first) with who reported it and why, the pet's line, and for an open one
// Delete message / Dismiss (and Edit personality for a member who may manage the pet). A handled
// card says who handled it. An action marks the card at once, then the list loads again; a report
// another moderator handled first says so. The open count follows the "pet_reports" frames of the
// server's socket.
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/base/reactive.h"
#include "core/pets/pet_reports.h"

class PetWatch;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SessionContext;
class WsClient;

namespace pets_ui {

class PetReportsTab : public QWidget
{
    Q_OBJECT
public:
    PetReportsTab(SessionContext &session, QString serverId, bool compact, QWidget *parent = nullptr);
    ~PetReportsTab() override;

    // What the tab shows ("loading", "failed", "empty" or "list") and its reports in order.
    QString view() const;
    const QList<PetReport> &reports() const { return m_reports; }
    qint64 openCount() const { return m_open; }
    // The card of a report (object name "pet-report-card-" + its id), or null.
    QWidget *cardOf(const QString &reportId) const;
    void reload();

    // Open reports before handled ones; nothing else is compared.
    static QList<PetReport> ordered(QList<PetReport> reports);
    // `report` marked handled ("deleted" or "dismissed") by `by`; deleting also marks every other
    // open report of the same message.
    static QList<PetReport> handled(QList<PetReport> reports, const QString &reportId, const QString &state,
                                    const QString &by);

Q_SIGNALS:
    // A load or an action ended.
    void settled();

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> act(QString reportId, bool remove);
    void rebuild();
    void bindSocket();
    QWidget *makeCard(const PetReport &report);
    QString nameOf(const QString &userId) const;
    QString petNameOf(const PetReport &report) const;
    bool byVisitor(const PetReport &report) const;
    bool mayEditPersonality() const;
    void note(const QString &key);

    QPointer<SessionContext> m_session;
    QString m_serverId;
    bool m_compact;
    std::shared_ptr<PetWatch> m_watch;
    std::optional<QList<PetReport>> m_loaded;
    QList<PetReport> m_reports;
    bool m_failed = false;
    quint64 m_generation = 0;
    qint64 m_open = 0;
    QSet<QString> m_busy;
    QLabel *m_caption = nullptr;
    QLabel *m_pill = nullptr;
    QVBoxLayout *m_body = nullptr;
    QLabel *m_footer = nullptr;
    std::shared_ptr<WsClient> m_socket;
    std::vector<reactive::Subscription> m_socketSubs;
    reactive::Subscription m_socketChanges;
};

} // namespace pets_ui
