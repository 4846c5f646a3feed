#pragma once
// What every part of a bubble list is handed: the list's view and model, the session it serves
// (none for a list without one), the host's calls, and RowChanges, the list's ear for which rows a
// part changed. A part owns its own cache and says, by message id, which rows it touched; it never
// folds its state into every row's revision.
#include <QPointer>
#include <QString>
#include <QStringList>

class ChatListView;
class ChatListModel;
class ChatMessage;
class SessionContext;

namespace bubbles {

struct BubbleListHost;

class RowChanges
{
public:
    virtual ~RowChanges() = default;
    // What the row of `id` draws from changed: it is laid out and measured again.
    virtual void relayout(const QString &id) = 0;
    // Only a picture of the row of `id` changed: it is painted again where it shows.
    virtual void repaint(const QString &id) = 0;
    // Pictures of rows not known by id changed: everything on screen is painted again.
    virtual void repaintAll() = 0;
};

struct RowParts
{
    ChatListView &view;
    ChatListModel &model;
    QPointer<SessionContext> session;
    const BubbleListHost &host; // the list's own, replaced in place when the list's host changes
    RowChanges &changes;

    // The message of `id` in the list's source (the model's index first), or null.
    const ChatMessage *messageOf(const QString &id) const;
    // The API base of the channel chat's server (empty without one).
    QString channelServerUrl() const;
    // A server-relative attachment address made absolute on the server the list's messages come
    // from; other addresses as they are.
    QString resolvedAddress(const QString &address) const;
    // The servers the list's messages come through (never empty).
    QStringList trustedBases() const;
    // Whether the row of `id` lies more than `screens` viewport heights beyond the viewport (or is
    // not listed at all): what only it draws may be let go until it comes near again.
    bool isFar(const QString &id, double screens) const;
};

} // namespace bubbles
