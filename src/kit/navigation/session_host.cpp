/*
 * Climbs the parent chain from the widget itself; the dynamic_cast is needed because SessionHost
 * is no QObject.
 */
#include "kit/navigation/session_host.h"

#include <QWidget>

SessionHost *SessionHost::of(const QWidget *widget)
{
    for (QObject *object = const_cast<QWidget *>(widget); object; object = object->parent()) {
        if (auto *host = dynamic_cast<SessionHost *>(object))
            return host;
    }
    return nullptr;
}
