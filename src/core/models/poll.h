#pragma once
// A poll attached to a channel message: question, options with counts and voters, the voting end
// and the signed-in user's own votes.
#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"

class PollOption
{
public:
    PollOption() = default;
    static PollOption fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &pollId() const { return m_pollId; }
    const QString &text() const { return m_text; }
    qint64 position() const { return m_position; }
    qint64 count() const { return m_count; }
    const QStringList &voters() const { return m_voters; }

    QString toString() const;
    friend bool operator==(const PollOption &a, const PollOption &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_pollId;
    QString m_text;
    qint64 m_position = 0;
    qint64 m_count = 0;
    QStringList m_voters;
};

class Poll
{
public:
    struct Changes
    {
        std::optional<QStringList> myVotes;
    };

    Poll() = default;
    // Throws RecordParseError for a text key of another kind, "options" that is not an array of
    // valid option objects, or "my_votes" that is not an array.
    static Poll fromJson(const Json &object);
    Json toJson() const;
    // The socket's copy of a changed poll lacks the user's votes: keep them with this.
    Poll copyWith(const Changes &changes) const;

    const QString &id() const { return m_id; }
    const QString &messageId() const { return m_messageId; }
    const QString &channelId() const { return m_channelId; }
    const QString &authorId() const { return m_authorId; }
    const QString &question() const { return m_question; }
    bool multiple() const { return m_multiple; }
    // None for a poll without end.
    const std::optional<rules::TimeText> &endsAt() const { return m_endsAt; }
    const rules::TimeText &createdAt() const { return m_createdAt; }
    const std::optional<rules::TimeText> &editedAt() const { return m_editedAt; }
    const QList<PollOption> &options() const { return m_options; }
    const QStringList &myVotes() const { return m_myVotes; }

    qint64 totalVotes() const;

    QString toString() const;
    friend bool operator==(const Poll &a, const Poll &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_messageId;
    QString m_channelId;
    QString m_authorId;
    QString m_question;
    bool m_multiple = false;
    std::optional<rules::TimeText> m_endsAt;
    rules::TimeText m_createdAt;
    std::optional<rules::TimeText> m_editedAt;
    QList<PollOption> m_options;
    QStringList m_myVotes;
};

inline size_t qHash(const PollOption &o, size_t seed = 0)
{
    return qHash(o.id(), seed);
}
inline size_t qHash(const Poll &p, size_t seed = 0)
{
    return qHash(p.id(), seed);
}
