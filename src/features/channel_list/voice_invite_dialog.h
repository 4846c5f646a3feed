#pragma once
// The voice invite dialog: the user's friends, most recent direct messages first, to pick and
// invite into one voice channel. Each friend picked gets one direct message with a join link that
// opens the server at that channel. The order freezes at the first touch of the list, so rows stay
// where they are while the user works with them; rows show their mark (chosen, being sent,
// invited) and a failure stays on screen under the list with the failed friends still chosen, so
// a second press retries them with the same invite.
//
// Buttons and rows carry object names ("voice_invite_send", "close", "search",
// "voice_invite_row_<user id>") by which tests find them.
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include "core/channel_list/voice_invite.h"
#include "core/models/channel.h"
#include "core/models/server.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SessionContext;
class VoiceInviteRow;

class VoiceInviteDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 420; // px
    static constexpr int kListHeight = 260;   // px
    static constexpr int kLoadingHeight = 140;

    // Where the invite code comes from; the sender is the session's direct messages unless given.
    struct Deps
    {
        voice_invite::VoiceInviteRun::CodeSource code;
        voice_invite::VoiceInviteRun::Sender sender;
    };

    VoiceInviteDialog(SessionContext &session, Server server, Channel channel, Deps deps, QWidget *parent = nullptr);
    ~VoiceInviteDialog() override;

    voice_invite::VoiceInviteRun &run() { return *m_run; }
    // The user ids of the rows shown, top to bottom.
    QStringList shownRows() const;
    QPushButton *sendButton() const { return m_send; }
    QLineEdit *searchField() const { return m_search; }
    // The error under the list, "" when there is none.
    QString shownError() const;
    // Whether the friends are still loading (the loader shows in place of the list).
    bool loading() const;

    // One direct message to `userId` through the session's direct messages; true once it was sent.
    static QCoro::Task<bool> sendByDirectMessage(QPointer<SessionContext> session, QString userId, QString body);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void readFriends();
    void rebuild();
    QCoro::Task<> loadConversations();

    QPointer<SessionContext> m_session;
    Server m_server;
    Channel m_channel;
    voice_invite::VoiceInviteRun *m_run = nullptr;
    QStackedWidget *m_body = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_rowsHost = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_send = nullptr;
    QHash<QString, VoiceInviteRow *> m_rowById;
    QHash<QString, QString> m_nameById;
    QHash<QString, QString> m_avatarById;
    bool m_loaded = false;
};

// Opens the dialog under `parent`'s overlay host and waits until it closes.
QCoro::Task<> openVoiceInvite(QPointer<QWidget> parent, SessionContext &session, Server server, Channel channel,
                              VoiceInviteDialog::Deps deps);
