#include "core/services/messaging/session_stores.h"

QHash<QString, DmOutbox::Pending> &DmOutbox::pending()
{
    static QHash<QString, Pending> queue;
    return queue;
}

void DmOutbox::clear()
{
    pending().clear();
}
