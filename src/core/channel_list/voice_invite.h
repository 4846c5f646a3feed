#pragma once
// Inviting friends into a voice channel by direct message: who is offered first (recent direct
// messages, then presence, last seen, name), the order frozen at the first touch so rows never
// jump under the pointer, the search, the message each friend gets, and the run of one send that
// works the chosen friends one after the other.
//
// `VoiceInviteRun` holds the choice and the marks (chosen, being sent, invited) and takes its
// invite code and its sender as functions, so the dialog is a thin view over it and tests drive
// it without a window.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class Conversation;
class Friend;

namespace voice_invite {

// One friend as the order and the search see them.
struct Candidate
{
    QString userId;
    QString sortName; // the display name, else the username, else ""
    QString status;   // "online", "away", "busy" or "offline"
    QString lastSeen; // ISO-8601 as sent, "" when missing
    friend bool operator==(const Candidate &, const Candidate &) = default;
};

// The candidate of a friendship whose other party is `otherId`; "offline" without a profile.
Candidate candidateOf(const Friend &f, const QString &otherId, const QString &status);

// When the last direct message with each user was written: one-to-one conversations only (not
// groups, not the note to self), every participant but `ownUserId`, the latest time kept.
QHash<QString, QDateTime> dmRecency(const QList<Conversation> &conversations, const QString &ownUserId);

// Whether `a` is offered before `b`: a recent direct message first (the later first; none after
// any), then not offline, then the later last seen, then the name ignoring case, then the id.
bool comesBefore(const Candidate &a, const Candidate &b, const QHash<QString, QDateTime> &recency);

// The user ids in the order offered. With a frozen order, the friends it knows keep their
// places and the others follow in the normal order.
QStringList orderOf(const QList<Candidate> &friends, const QHash<QString, QDateTime> &recency,
                    const std::optional<QStringList> &frozen);

// The ids of `order` whose sort name holds the query (trimmed, ignoring case); all for a blank one.
QStringList visibleOf(const QStringList &order, const QList<Candidate> &friends, const QString &query);

// The chosen ids in the offered order; ids not in it go last.
QStringList sendQueue(const QSet<QString> &selected, const QStringList &order);

// The message a friend gets: the server's join link with "code", "channel" and "channel_name".
QString inviteBody(const QString &slug, const QString &code, const QString &channelId, const QString &channelName);

// Friends above this many get a search field.
inline constexpr int kSearchAbove = 6;

// One dialog's choice and sends. The code is asked for once, at the first send, and reused by
// every later send of the same run; each friend is sent to after the previous one ended.
class VoiceInviteRun : public QObject
{
    Q_OBJECT
public:
    // The invite code, or none when no invite could be had.
    using CodeSource = std::function<QCoro::Task<std::optional<QString>>()>;
    // Sends `body` to the user; true once the message was taken.
    using Sender = std::function<QCoro::Task<bool>(QString userId, QString body)>;
    // The body of the message for an invite code.
    using BodyOf = std::function<QString(const QString &code)>;

    // The translation keys of the two failures.
    static constexpr auto kNoCodeKey = "people_voice_invite_no_code";
    static constexpr auto kFailedKey = "people_voice_invite_failed";

    VoiceInviteRun(CodeSource code, Sender sender, BodyOf body, QObject *parent = nullptr);

    // The friends offered and what the order knows of direct messages; neither moves a frozen row.
    void setFriends(QList<Candidate> friends);
    void setRecency(QHash<QString, QDateTime> recency);

    const QList<Candidate> &friends() const { return m_friends; }
    QStringList order() const;
    QStringList visible() const { return visibleOf(order(), m_friends, m_query); }
    void setQuery(QString query);
    const QString &query() const { return m_query; }

    // Freezes the order as it is now (once; later calls keep the first).
    void freeze();
    bool frozen() const { return m_frozen.has_value(); }
    // A tap on a row: freezes the order and flips the choice; invited rows and rows being sent
    // do not react.
    void toggle(const QString &userId);

    bool isSelected(const QString &userId) const { return m_selected.contains(userId); }
    bool isSending(const QString &userId) const { return m_sending.contains(userId); }
    bool isSent(const QString &userId) const { return m_sent.contains(userId); }
    int selectedCount() const { return int(m_selected.size()); }
    bool busy() const { return !m_sending.isEmpty(); }
    bool canSend() const { return !m_selected.isEmpty() && !busy(); }
    // The translation key of the last failure, none while there is none.
    const std::optional<QString> &errorKey() const { return m_errorKey; }

    // Sends to the chosen friends (nothing when it cannot send now); ends with the run.
    QCoro::Task<> send();

Q_SIGNALS:
    void changed();

private:
    CodeSource m_code;
    Sender m_sender;
    BodyOf m_body;
    QList<Candidate> m_friends;
    QHash<QString, QDateTime> m_recency;
    std::optional<QStringList> m_frozen;
    QString m_query;
    QSet<QString> m_selected;
    QSet<QString> m_sending;
    QSet<QString> m_sent;
    std::optional<QString> m_inviteCode;
    std::optional<QString> m_errorKey;
};

} // namespace voice_invite
