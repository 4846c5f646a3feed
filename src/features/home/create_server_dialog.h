#pragma once
// Creating a server: the dialog that asks for a name and the public flag, the dialog that hands
// out a self-hosted server's one-time SERVER_TOKEN, and the two flows (a free hosted server, a
// self-hosted registration).
//
//   server_creation::createFreeTier(session, host, hooks);   // the add-server menu's rows
//   server_creation::createSelfHosted(session, host, hooks);
#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class SessionContext;

struct CreateServerChoice
{
    QString name; // trimmed, not empty
    bool isPublic = true;
};

class CreateServerDialog : public QDialog
{
    Q_OBJECT
public:
    CreateServerDialog(std::optional<QString> myName, QWidget *parent = nullptr);

    QLineEdit *nameField() const { return m_name; }
    QToolButton *diceButton() const { return m_dice; }
    QCheckBox *publicSwitch() const { return m_public; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QString nameError() const;
    CreateServerChoice choice() const;

    // The dialog over `host`; none when it was cancelled.
    static QCoro::Task<std::optional<CreateServerChoice>> ask(SessionContext &session, QWidget *host);

private:
    void suggest();

    std::optional<QString> m_myName;
    QLineEdit *m_name;
    QToolButton *m_dice;
    QLabel *m_error;
    QCheckBox *m_public;
    QPushButton *m_cancel;
    QPushButton *m_ok;
};

class ServerSetupInfoDialog : public QDialog
{
    Q_OBJECT
public:
    ServerSetupInfoDialog(const QString &token, std::function<void(const QString &)> toast,
                          std::function<void(const QUrl &)> openGuide, QWidget *parent = nullptr);
    QLabel *tokenLabel() const { return m_token; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *guideButton() const { return m_guide; }
    QPushButton *closeButton() const { return m_close; }

private:
    QLabel *m_token;
    QPushButton *m_copy;
    QPushButton *m_guide;
    QPushButton *m_close;
};

namespace server_creation {

struct Hooks
{
    std::function<void(const QString &)> toast;
    // After a creation: the new server's id, or none (reload the list, select it when given).
    std::function<void(const std::optional<QString> &)> created;
    // Opens the self-host guide page; default the desktop's browser.
    std::function<void(const QUrl &)> openGuide;
    // Calls `ready` once the view of the new hosted server `id` is ready; the premiere waits for it
    // (at most 8 s).
    std::function<void(const QString &id, std::function<void()> ready)> whenReady;
};

// The self-host guide: "SELF_HOST_GUIDE_URL" of the environment file, else the web app's page.
QUrl selfHostGuideUrl();

QCoro::Task<> createSelfHosted(SessionContext &session, QWidget *host, Hooks hooks);
QCoro::Task<> createFreeTier(SessionContext &session, QWidget *host, Hooks hooks);

} // namespace server_creation
