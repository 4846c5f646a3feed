#pragma once
// The full-page screen on which an account of a self-hosted server changes a password an admin
// reset. In its forced form (every opener's) it shows no back control, ignores Escape and cannot
// be popped until the change succeeded; then it shows "Password changed" and pops itself.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "core/api/community_target.h"

class AppContext;
class BusyButton;
class FormField;
class KitText;

class OffgridChangePasswordScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 420; // px
    static constexpr int kMinPassword = 8;
    static constexpr int kMaxPassword = 256;

    // `server`: the self-hosted server the account is signed in to.
    OffgridChangePasswordScreen(AppContext &app, CommunityTarget server, bool forced, QWidget *parent = nullptr);

    bool isForced() const { return m_forced; }
    FormField *currentField() const { return m_current; }
    FormField *newField() const { return m_new; }
    FormField *confirmField() const { return m_confirm; }
    BusyButton *submitButton() const { return m_submit; }
    QString errorText() const;
    bool isBusy() const { return m_busy; }

    // The local check of a new password and its confirmation: the message key, or empty.
    static QString checkNewPassword(const QString &password, const QString &confirmation);

Q_SIGNALS:
    // The password was changed (the screen then pops itself).
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void submit();
    QCoro::Task<> run(QString current, QString next);
    void setError(const QString &error);
    void setBusy(bool busy);

    QPointer<AppContext> m_app;
    CommunityTarget m_server;
    bool m_forced;
    KitText *m_title;
    KitText *m_note;
    FormField *m_current;
    FormField *m_new;
    FormField *m_confirm;
    BusyButton *m_submit;
    KitText *m_error;
    bool m_busy = false;
};
