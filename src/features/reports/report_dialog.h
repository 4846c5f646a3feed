#pragma once
// Reporting a user, a message, a server or an invite to the central service: a reason (spam
// first), optional details of at most 500 characters, and "Submit report". While it sends,
// everything but the text is off and the button spins; a receipt closes the dialog with a notice
// of 8 s on the window beneath; a refusal (409: already reported) or a failure keeps it open, with
// what was chosen and typed, and says so for 4 s. Offgrid there is no one to report to: the
// dialog does not open (showReportDialog answers nullptr) and no entry should offer it.
#include <QDialog>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"

class CustomLoader;
class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class SessionContext;

namespace reports {

struct ReportTarget
{
    QString type; // "user", "message", "server" or "invite"
    QString id;
    std::optional<Json> context; // extra facts sent with the report
    // The item comes from an encrypted conversation: the report reveals its text.
    bool disclosesPlaintext = false;
};

class ReportDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kWidth = 460;       // px, the content
    static constexpr int kDetailsHeight = 76; // px, three lines

    ReportDialog(SessionContext &session, ReportTarget target, QWidget *parent);

    const ReportTarget &target() const { return m_target; }
    QString selectedReason() const;
    bool submitting() const { return m_submitting; }
    QButtonGroup *reasonGroup() const { return m_reasons; }
    QPlainTextEdit *detailsField() const { return m_details; }
    QLabel *counter() const { return m_counter; }
    QPushButton *submitButton() const { return m_submit; }
    QPushButton *cancelButton() const { return m_cancel; }
    QWidget *plaintextNotice() const { return m_notice; }

    // Sends the report as chosen (what the submit button runs).
    void submit();

Q_SIGNALS:
    // The report went (the receipt's text, as shown) or failed (the failure's key).
    void sent(const QString &shown);
    void refused(const QString &key);

private:
    QCoro::Task<> submitTask();
    void setSubmitting(bool on);
    void keepDetailsShort();
    void note(QWidget *host, const QString &text, int ms);

    QPointer<SessionContext> m_session;
    ReportTarget m_target;
    bool m_submitting = false;
    QButtonGroup *m_reasons;
    QPlainTextEdit *m_details;
    QLabel *m_counter;
    QPushButton *m_submit;
    QPushButton *m_cancel;
    CustomLoader *m_spinner;
    QWidget *m_notice = nullptr;
};

// Opens the dialog over `context`'s session root, modal; nullptr offgrid (nothing is sent there).
ReportDialog *showReportDialog(QWidget *context, SessionContext &session, ReportTarget target);

} // namespace reports
