#pragma once
// What a channel does with the built-in commands typed into its composer: dice, spoilers and text
// faces become messages, moderation runs through the moderation service with a notice above the
// composer. It also keeps the composer's member list for "@" completion and the forms. Both go to
// the composer's own server, named when it is made.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/api/request_failure.h"
#include "core/composer/moderation_commands.h"
#include "core/composer/slash_resolver.h"
#include "core/models/member.h"

class MessageInput;
class SessionContext;

class ComposerCommands : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kMemberListAge{30};

    ComposerCommands(SessionContext &session, CommunityTarget server, MessageInput &input);

    // Sends a text as a message on the host's normal path.
    std::function<void(const QString &)> sendText;
    // Optional actions of the host; a command without one goes out as typed.
    std::function<void(const PollDraft &)> onPoll;
    std::function<void(const QString &)> onTipHat;
    std::function<void()> onStyleHelp;
    std::function<void(composer::DiscordAction)> onDiscord;
    // Asks before a group timeout; the default shows the confirmation dialog.
    composer::ConfirmGroup confirm;

    // Handles a line typed in a channel; true when it was a built-in command (sent or refused),
    // false when the host sends it as a message.
    bool handle(const QString &line);
    // Loads the members (a list at most 30 s old is reused) into the composer's "@" list, and
    // hands it the custom emoji the caches hold. A failed read shows in the list with a retry,
    // which loads again.
    void refreshMembers();

    const QList<Member> &members() const { return m_members; }

private:
    friend QCoro::Task<> runModeration(QPointer<ComposerCommands> self, QString line);
    friend QCoro::Task<> loadMembers(QPointer<ComposerCommands> self);
    void applyMembers(const ListLoad<Member> &load);

    SessionContext &m_session;
    CommunityTarget m_server;
    QPointer<MessageInput> m_input;
    QList<Member> m_members;
};

// The confirmation of a group timeout (a lift without `length`); true only for the action button.
QCoro::Task<bool> confirmGroupTimeout(QPointer<QWidget> parent, qint64 count,
                                      std::optional<std::chrono::seconds> length, composer::ModerationGroup group);
