/*
 * Keeps one process-wide table of delayed focus requests, keyed by node. schedule() replaces a
 * node's entry, and an entry goes when its timer fires, when cancel() is called or when the node
 * is destroyed.
 */
#include "kit/controls/gestures/keyboard_recovery.h"

#include <QHash>
#include <QWidget>

#include "core/base/clock.h"

namespace {

struct Pending
{
    std::shared_ptr<TimerHandle> timer;
    QMetaObject::Connection destroyed;
};

QHash<const QObject *, Pending> &pending()
{
    static QHash<const QObject *, Pending> table;
    return table;
}

} // namespace

void KeyboardRecovery::schedule(TimerSource &timers, QWidget *node, std::chrono::milliseconds delay)
{
    if (!node)
        return;
    cancel(node);
    Pending entry;
    entry.timer = timers.start(node, delay, [node] {
        // Taking the entry out before setFocus() means focus handlers already see the node as not
        // pending, and may schedule it again.
        const Pending done = pending().take(node);
        QObject::disconnect(done.destroyed);
        node->setFocus(Qt::OtherFocusReason);
    });
    // A node that dies leaves no entry behind.
    entry.destroyed = QObject::connect(node, &QObject::destroyed, [node] { cancel(node); });
    pending().insert(node, entry);
}

void KeyboardRecovery::cancel(const QObject *node)
{
    auto it = pending().find(node);
    if (it == pending().end())
        return;
    if (it->timer)
        it->timer->cancel();
    // Otherwise replaced entries would leave connections piling up on the node.
    QObject::disconnect(it->destroyed);
    pending().erase(it);
}

bool KeyboardRecovery::isPending(const QObject *node)
{
    return pending().contains(node);
}

int KeyboardRecovery::pendingCount()
{
    return int(pending().size());
}
