/*
 * Keeps each message id in a set for lookup and in a list for age, so the two must change
 * together.
 */
#include "core/bubbles/preview_opt_ins.h"

namespace bubbles {

void PreviewOptIns::allow(const QString &messageId)
{
    if (messageId.isEmpty() || m_allowed.contains(messageId))
        return;
    // Dropping the oldest first holds the count at kMaxMessages.
    if (m_order.size() >= kMaxMessages)
        m_allowed.remove(m_order.takeFirst());
    m_allowed.insert(messageId);
    m_order.append(messageId);
    Q_EMIT changed();
}

void PreviewOptIns::clear()
{
    if (m_allowed.isEmpty())
        return;
    m_allowed.clear();
    m_order.clear();
    Q_EMIT changed();
}

} // namespace bubbles
