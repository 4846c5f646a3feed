#pragma once
// The process-wide queue of direct-message sends, as far as the switch between accounts needs it:
// the direct-message view fills it; a switch to another account empties it. Composer drafts are
// the session's `DraftStore` (core/services/messaging/drafts.h).
#include <QHash>
#include <QString>


class DmOutbox
{
public:
    // Queued sends by client message id: the conversation and the text.
    struct Pending
    {
        QString conversationId;
        QString text;
    };
    static QHash<QString, Pending> &pending();
    // Drops every queued send.
    static void clear();
};
