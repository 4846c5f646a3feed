#include "core/bubbles/preview_opt_ins.h"

#include <QPointer>

#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"

namespace bubbles {

PreviewOptIns &PreviewOptIns::of(SessionContext &session)
{
    if (auto *existing = session.findChild<PreviewOptIns *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto *optIns = new PreviewOptIns(&session);
    crypto::E2eeSession::of(session).service().addLockHook(optIns, [guard = QPointer<PreviewOptIns>(optIns)] {
        if (guard)
            guard->clear();
    });
    return *optIns;
}

void PreviewOptIns::allow(const QString &messageId)
{
    if (messageId.isEmpty() || m_allowed.contains(messageId))
        return;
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
