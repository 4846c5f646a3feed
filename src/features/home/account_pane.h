#pragma once
// The footer of the user settings: rate the app (a choice of stores), send feedback, and log out
// (or, against a self-hosted server, forget it). Each row hides itself where it has nothing to do:
// offgrid shows only the forget row, and nothing without a selected server.
//
//   QWidget *pane = makeAccountPane(session, parent);   // the settings window places it
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/shell/feedback_service.h"
#include "features/rewards/feedback_dialog.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class SessionContext;
class SettingsNavRow;

// One store of the rate dialog; its listing comes from the environment file.
struct StoreLink
{
    QString label;
    QString envKey;
};

// "Log out?" and the other questions of the footer: cancel answers false, the red button true.
class DangerConfirmDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 400; // px
    DangerConfirmDialog(const QString &title, const QString &body, const QString &confirmLabel,
                        QWidget *parent = nullptr);
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

    // Asks over `host`; true only for the red button.
    static QCoro::Task<bool> ask(QWidget *host, QString title, QString body, QString confirmLabel);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

class RateAppStoresDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 360; // px
    using Launcher = std::function<bool(const QUrl &)>;

    // The four stores in order; the two Apple rows share one listing.
    static QList<StoreLink> stores();
    // `launch` opens a listing (default: the system's URL handler); its failures are ignored.
    explicit RateAppStoresDialog(Launcher launch = {}, QWidget *parent = nullptr);
    QPushButton *row(const QString &label) const;
    QPushButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Launcher m_launch;
    QList<QPushButton *> m_rows;
    QPushButton *m_close;
};

class AccountPane : public QWidget
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<QString> serverId;                     // the server selected in the home window
        std::function<void(const QString &)> onForgetServer; // offgrid: leaves that server
        RateAppStoresDialog::Launcher launchStore;           // default: the system's URL handler
        FeedbackDialog::Sender sendFeedback;                 // default: the feedback service
    };

    AccountPane(SessionContext &session, Options options, QWidget *parent = nullptr);

    SettingsNavRow *rateRow() const { return m_rate; }
    SettingsNavRow *feedbackRow() const { return m_feedback; }
    SettingsNavRow *accountRow() const { return m_account; }
    // The dialog open now (confirmation, stores, feedback), if any.
    QDialog *openDialog() const { return m_dialog; }

    QCoro::Task<> logOut();
    QCoro::Task<> forgetServer();

Q_SIGNALS:
    // The window holding the pane should close (before the account goes).
    void closeRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    bool offgrid() const;
    void closeHolder();

    QPointer<SessionContext> m_session;
    Options m_options;
    SettingsNavRow *m_rate;
    SettingsNavRow *m_feedback;
    SettingsNavRow *m_account;
    QPointer<QDialog> m_dialog;
};

QWidget *makeAccountPane(SessionContext &session, QWidget *parent);
