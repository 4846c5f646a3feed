#pragma once
// The invite dialog: the invite link to copy, the code of a private server, six ways to share the
// link (WhatsApp, Discord, text message, e-mail, QR code, copy), a picture of what the friend will
// see, and for managers the switch that greets new members. Everything it shows comes from the
// body the opener fills in; it reads and saves only the server's welcome settings.
//
//   InviteDialog::openFor(session, server, permissionBits, hooks, host);   // the server menu's entry
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/api/community_target.h"
#include "core/home/invite_rules.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QWidget;
class SessionContext;

class InviteDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 460; // px, what it shows (a scroll bar goes beside it)
    static constexpr int kInset = 20;     // px on every side

    struct Hooks
    {
        // Opens an address in another program; false when the platform could not.
        std::function<bool(const QUrl &)> launch;
        // Shows a 4 s snack bar.
        std::function<void(const QString &)> toast;
        // The first text channel new members could be greeted in, when the caller knows one.
        std::function<std::optional<QString>()> firstTextChannel;
        // Whether the session runs against self-hosted servers (links then point at the server).
        bool offgrid = false;
    };

    // `server`: where the welcome settings are read and saved.
    InviteDialog(SessionContext &session, CommunityTarget server, home::invite::InviteBody body, Hooks hooks,
                 QWidget *parent = nullptr);

    const home::invite::InviteBody &body() const { return m_body; }
    QToolButton *targetTile(const QString &id) const { return m_tiles.value(id); }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *otherCopyButton() const { return m_otherCopy; }
    QCheckBox *notifySwitch() const { return m_notify; }
    QPushButton *previewToggle() const { return m_previewToggle; }
    QWidget *previewCard() const { return m_previewCard; }
    QPushButton *doneButton() const { return m_done; }
    const std::optional<QString> &lastTarget() const { return m_lastTarget; }
    bool welcomeEnabled() const { return m_welcomeEnabled; }
    bool savingWelcome() const { return m_saving; }
    bool welcomeLoaded() const { return m_welcomeLoaded; }
    // Every text shown, top to bottom (tests).
    QStringList shownTexts() const;
    QCoro::Task<> onTarget(QString id);

    // The opener: the user's reusable invite of `server` or a new 7-day one, then the dialog
    // (window-modal over `host`, deleted when closed); "invite_create_failed" without a code.
    static QCoro::Task<> openFor(SessionContext &session, Server server, qint64 permissionBits, Hooks hooks,
                                 QWidget *host, std::optional<QString> welcomeChannelId = std::nullopt);
    // The code the opener would use: a reusable one of the user's on `server`, else a new one
    // there; none on failure.
    static QCoro::Task<std::optional<QString>> inviteCodeFor(SessionContext &session, CommunityTarget server);

signals:
    void welcomeSettled();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // As large as what it shows, within the window it opens over (it scrolls only beyond that).
    void fitToContent();
    void toast(const QString &text);
    // The toast of a copy: "Link copied", or "Copied" for the code.
    QString copiedText() const;
    bool launch(const QUrl &url);
    void refreshTiles();
    void refreshNotify();
    QCoro::Task<> loadWelcomeState();
    QCoro::Task<> toggleNotify();
    std::optional<QString> resolveWelcomeChannel() const;

    QPointer<SessionContext> m_session;
    CommunityTarget m_server;
    home::invite::InviteBody m_body;
    Hooks m_hooks;
    std::optional<QString> m_lastTarget;
    bool m_linkCopied = false;
    bool m_welcomeEnabled = false;
    bool m_welcomeLoaded = false;
    bool m_saving = false;
    std::optional<QString> m_loadedWelcomeChannelId;
    QHash<QString, QToolButton *> m_tiles;
    QPushButton *m_copy = nullptr;
    QPushButton *m_otherCopy = nullptr;
    QCheckBox *m_notify = nullptr;
    QPushButton *m_previewToggle = nullptr;
    QWidget *m_previewCard = nullptr;
    QPushButton *m_done = nullptr;
    QScrollArea *m_scroll = nullptr;
};
