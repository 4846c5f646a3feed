#pragma once
// The dialogs of a message's commands: the delete confirmation and the report dialog. Neither
// knows a service: deleting is the caller's once the dialog is accepted, and the report goes out
// through the send function the caller hands in.
#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/services/messaging/message_actions.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace bubbles {

inline constexpr int kConfirmDialogMaxWidth = 420; // px
// Wide enough for its text in a few lines and its title in the window's bar.
inline constexpr int kConfirmDialogMinWidth = 360; // px

// "Delete" with the question "confirm_delete_message": accepted by its red delete button,
// rejected by cancel or by closing it.
class DeleteConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeleteConfirmDialog(QWidget *parent);

    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_delete;
    QPushButton *m_cancel;
};

// The translation key of a report's outcome: a receipt (with or without a reference, or for
// content the service does not host), a refusal as already reported (409), any other failure.
QString reportOutcomeKey(const std::optional<ReportReceipt> &receipt, qint64 refusedStatus = 0);

// The reasons a report sends, in the order offered.
const QStringList &reportReasons();

// The report of one message: a reason, optional details and "report". The outcome is shown in
// the dialog; after a receipt only "close" remains.
class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    using Send = std::function<QCoro::Task<ReportReceipt>(QString reason, std::optional<QString> details)>;

    ReportDialog(Send send, QWidget *parent);

    QPushButton *submitButton() const { return m_submit; }
    QPushButton *closeButton() const { return m_close; }
    QButtonGroup *reasonGroup() const { return m_reasons; }
    QPlainTextEdit *detailsField() const { return m_details; }
    QLabel *outcomeLabel() const { return m_outcome; }
    bool isSending() const { return m_sending; }

Q_SIGNALS:
    void finished(const QString &outcomeKey);

private:
    QCoro::Task<> submit();

    Send m_send;
    QButtonGroup *m_reasons;
    QPlainTextEdit *m_details;
    QLabel *m_outcome;
    QPushButton *m_submit;
    QPushButton *m_close;
    bool m_sending = false;
};

} // namespace bubbles
