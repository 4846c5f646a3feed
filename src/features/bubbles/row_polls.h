#pragma once
// The polls of a bubble list: each "[Poll]" message's poll fetched once, kept with the answers to
// votes and with other people's votes from the channel's socket. A poll that changes lays its
// row out again. Its "more" menu ends (after a confirmation) or edits a poll, and its total opens
// the voters dialog, named from the voters' profiles the list looked up.
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/models/poll.h"
#include "core/models/user.h"
#include "features/bubbles/row_parts.h"

class EventSubscription;

namespace bubbles {

struct BubbleInput;

class RowPolls : public QObject
{
    Q_OBJECT

public:
    RowPolls(RowParts parts, QObject *parent);
    ~RowPolls() override;

    // The poll a "[Poll]" message draws (asked for once when not known yet).
    void fill(const ChatMessage &message, BubbleInput &input);
    void set(const QString &messageId, const Poll &poll);
    // A tapped option of the poll of `messageId`.
    void vote(const QString &messageId, const QString &optionId);
    // Forgets every poll (the host changed: they are asked for again through the new one).
    void clear();
    void rename(const QString &from, const QString &to);
    // The poll's "more" menu at the global point `at`: "edit_poll" for its author, "end_poll" for
    // its author and moderators; nothing on an ended poll.
    void openMenu(const QString &messageId, QPoint at);
    void openVoters(const QString &messageId);
    // The profiles the voters dialog names voters from.
    const QHash<QString, User> &voterProfiles() const { return m_profiles; }

private:
    QCoro::Task<> load(QString messageId);
    QCoro::Task<> castVote(QString messageId, QString optionId, QString pollId);
    QCoro::Task<> end(QString messageId);
    QCoro::Task<> edit(QString messageId);
    QCoro::Task<> resolveVoters(QStringList ids);
    void updated(const Json &frame);
    // Keeps a poll and looks up the voters it names that no profile is known of yet.
    void keep(const QString &messageId, const Poll &poll);
    void failed();

    RowParts m_parts;
    QHash<QString, Poll> m_polls;
    QSet<QString> m_asked;
    QHash<QString, User> m_profiles;
    QSet<QString> m_resolving; // voter ids being looked up
    QSet<QString> m_voting;    // poll ids with a vote on its way
    std::unique_ptr<EventSubscription> m_sub;
};

} // namespace bubbles
