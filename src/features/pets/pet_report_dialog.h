#pragma once
// Reporting what a pet said: the pet's line quoted, one reason of four, and "Send report". The
// report goes to the server's moderators and centrally (PetService::report); a receipt closes the
// screen and says so for 8 s on the screen that opened it, a refusal keeps it open with the
// chosen reason and says why for 4 s inside it. A dialog, or a bottom sheet below 992 px.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/chat_message.h"
#include "core/pets/pet_reports.h"

class QButtonGroup;
class QPushButton;
class SessionContext;

namespace pets_ui {

class PetReportDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 540; // px

    PetReportDialog(SessionContext &session, QString serverId, ChatMessage message, bool asSheet, QWidget *messenger,
                    QWidget *parent = nullptr);

    std::optional<PetReportReason> reason() const { return m_reason; }
    bool sending() const { return m_sending; }
    QPushButton *sendButton() const { return m_send; }
    // The row of a reason (object name "pet-report-" + its code).
    QPushButton *rowOf(PetReportReason reason) const;
    void send();

Q_SIGNALS:
    // The report went: the screen closes.
    void done();
    // A send ended (went or refused).
    void settled();

private:
    QCoro::Task<> sendTask();
    void setSending(bool on);

    QPointer<SessionContext> m_session;
    QString m_serverId;
    ChatMessage m_message;
    QPointer<QWidget> m_messenger;
    std::optional<PetReportReason> m_reason;
    bool m_sending = false;
    QButtonGroup *m_rows = nullptr;
    QPushButton *m_send = nullptr;
};

// Opens the report screen of a pet message over `anchor`'s window (a sheet below 992 px).
PetReportDialog *openPetReport(QWidget *anchor, SessionContext &session, const QString &serverId,
                               const ChatMessage &message);

} // namespace pets_ui
