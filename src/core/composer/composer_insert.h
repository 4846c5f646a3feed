#pragma once
// Text another screen asks the open message composer to insert at its caret (a bot's command from
// its profile card, say). One per account session; the composers on screen listen.
#include <QObject>
#include <QString>

#include <functional>

#include "core/base/reactive.h"

namespace composer {

class ComposerInsert
{
public:
    // An empty text is ignored.
    void request(const QString &text)
    {
        if (!text.isEmpty())
            m_requests.add(text);
    }
    reactive::Subscription listen(QObject *owner, std::function<void(const QString &)> onText)
    {
        return m_requests.listen(owner, std::move(onText));
    }
    int listenerCount() const { return m_requests.listenerCount(); }

private:
    reactive::Broadcast<QString> m_requests;
};

} // namespace composer
