#pragma once
// The first screen's destinations as far as they exist: each is a plainly marked placeholder page
// that says what will be there, until its feature replaces it.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/reactive.h"
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"

class AppContext;
class KitText;
class QVBoxLayout;
class QPushButton;

// A centred card with a "Placeholder" tag, a title and a line of text, all translation keys.
class PlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    PlaceholderPage(QString titleKey, QString bodyKey, QWidget *parent = nullptr);

    QString titleText() const;
    QString bodyText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Fills in the texts; pages with placeholders in their texts override it.
    virtual QString title() const;
    virtual QString body() const;
    void retranslate();
    // The page's column (subclasses add to it).
    QVBoxLayout *column() const { return m_column; }

private:
    QString m_titleKey;
    QString m_bodyKey;
    KitText *m_tag;
    KitText *m_title;
    KitText *m_body;
    QVBoxLayout *m_column;
};

// The offgrid root, until the home shell of self-hosted servers exists: the welcome landing
// without a session; with one, a placeholder page naming the server and the account, with ways to
// connect to another server and to go back to the central service. A session started from its
// connect dialog is announced (a replaced account), shown, and followed by the forced password
// change when the server asks for one.
class OffgridGate : public QWidget
{
    Q_OBJECT
public:
    explicit OffgridGate(AppContext &app, QWidget *parent = nullptr);

    // The welcome landing or the session page, whichever shows now.
    QWidget *content() const { return m_content; }
    // Opens the connect dialog and handles its result.
    void openConnectDialog();
    // Builds the content again for the session in force.
    void refresh();

    // Opens the sign-in dialog of a saved server and handles its result.
    void openSavedServer(const OffgridBookmark &bookmark);

private:
    QCoro::Task<> connectFlow();
    QCoro::Task<> savedServerFlow(OffgridBookmark bookmark);
    void handleSession(const offgrid_session::OffgridSessionResult &result);

    QPointer<AppContext> m_app;
    QWidget *m_content = nullptr;
    reactive::Subscription m_identity;
};

// The session page of the offgrid gate: "Placeholder", the server and the account.
class OffgridSessionPage : public PlaceholderPage
{
    Q_OBJECT
public:
    OffgridSessionPage(QString server, QString account, QWidget *parent = nullptr);
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *leaveButton() const { return m_leave; }
    QPushButton *signOutButton() const { return m_signOut; }

protected:
    QString body() const override;

private:
    QString m_server;
    QString m_account;
    QPushButton *m_connect;
    QPushButton *m_signOut;
    QPushButton *m_leave;
};

// The join preview of a pending join link.
class JoinPreviewScreen : public PlaceholderPage
{
    Q_OBJECT
public:
    JoinPreviewScreen(AppContext &app, QString slug, std::optional<QString> code, std::optional<QString> channel,
                      std::optional<QString> message, QWidget *parent = nullptr);

    const QString &slug() const { return m_slug; }
    const std::optional<QString> &code() const { return m_code; }
    const std::optional<QString> &channel() const { return m_channel; }
    const std::optional<QString> &message() const { return m_message; }
    // One built from the pending join (PendingJoin must be set).
    static JoinPreviewScreen *fromPendingJoin(AppContext &app, QWidget *parent = nullptr);
    QPushButton *backButton() const { return m_back; }
    // Drops the pending join and goes back: to the screen below, else to the sign-in gate.
    void goBack();

protected:
    QString title() const override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QPointer<AppContext> m_app;
    QPushButton *m_back;
    QString m_slug;
    std::optional<QString> m_code;
    std::optional<QString> m_channel;
    std::optional<QString> m_message;
};
