#pragma once
// The polls of a bubble list: each "[Poll]" message's poll fetched once, kept with the answers to
// votes and with other people's votes from the channel's socket. A poll that changes lays its
// row out again.
#include <QHash>
#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/models/poll.h"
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

private:
    QCoro::Task<> load(QString messageId);
    QCoro::Task<> castVote(QString messageId, QString optionId, QString pollId);
    void updated(const Json &frame);

    RowParts m_parts;
    QHash<QString, Poll> m_polls;
    QSet<QString> m_asked;
    std::unique_ptr<EventSubscription> m_sub;
};

} // namespace bubbles
