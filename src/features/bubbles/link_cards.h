#pragma once
// The link and invite cards of a bubble list: for each message the preview of its first link and
// the server its invite link names, looked up once per text, and the gate that holds a sealed
// message's previews back until the user lets them through. An answer lays its row out again.
#include <QHash>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json.h"
#include "core/bubbles/bubble_layout.h"
#include "features/bubbles/row_parts.h"

namespace bubbles {

class LinkCards : public QObject
{
    Q_OBJECT

public:
    LinkCards(RowParts parts, QObject *parent);

    // The cards `message` draws, asked for when its text is new.
    void fill(const ChatMessage &message, BubbleInput &input);
    bool sealed(const ChatMessage &message) const;
    // A sealed message whose previews the user has not let through.
    bool previewHeld(const ChatMessage &message) const;
    // The slug the invite card of `messageId` found for `inviteUrl` (empty: none known).
    QString slugFor(const QString &messageId, const QString &inviteUrl) const;
    // Follows the session's preview opt-ins once the host says which messages are sealed.
    void watchOptIns();
    void rename(const QString &from, const QString &to);

private:
    struct Cards
    {
        QString content;
        std::optional<Json> link;
        bool linkLooked = false; // the preview's lookup is over (`link` none: it found nothing)
        std::optional<InviteCard> invite;
        bool subdomain = false;
        bool inviteResolved = false;        // a subdomain link's card shows only once its server is known
        std::optional<QString> previewLink; // the link the preview is for
        bool linkAsked = false;
    };
    void askFor(const ChatMessage &message);
    QCoro::Task<> loadLinkPreview(QString messageId, QString content, QString link);
    // `code`: the invite the join link carries (a private server's address previews only with it).
    QCoro::Task<> loadInvite(QString messageId, QString content, QString slug, QString code, QString host);
    void arrived(const QString &messageId);
    void optInsChanged();

    RowParts m_parts;
    QHash<QString, Cards> m_cards;
    bool m_optInsWatched = false;
};

} // namespace bubbles
