#pragma once
// The feedback form: a category, a message of at least 40 characters once trimmed (at most 4000),
// sent through the feedback service. It answers through QDialog::finished: accepted after a sent
// feedback (with a thanks toast), rejected when cancelled or dismissed. A failure keeps it open
// with the text and says why; everything is disabled while a send runs.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/shell/feedback_service.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The feedback categories in the order the form offers them: "general", "bug", "idea", "other".
QStringList feedbackCategories();

class FeedbackDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxLength = 4000;
    using Sender = std::function<QCoro::Task<FeedbackResult>(QString category, QString message)>;

    // `send` defaults to FeedbackService::send for the account of the session root the dialog
    // is open under. `initialText` (a bot's reply) starts trimmed.
    explicit FeedbackDialog(Sender send = {}, const QString &initialText = {}, QWidget *parent = nullptr);

    QPlainTextEdit *editor() const { return m_editor; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *chip(const QString &category) const;
    // The note under the field while the message is too short.
    QLabel *noteLabel() const { return m_note; }
    QLabel *errorLabel() const { return m_error; }
    QString category() const { return m_category; }
    bool sending() const { return m_sending; }
    // The trimmed length in UTF-16 code units.
    qsizetype length() const;
    QCoro::Task<> submit();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onTextChanged();
    void refresh();

    Sender m_sender;
    QString m_category = QStringLiteral("general");
    QPlainTextEdit *m_editor;
    QLabel *m_counter;
    QLabel *m_note;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_send;
    QList<QPushButton *> m_chips;
    bool m_sending = false;
    bool m_clamping = false;
};
