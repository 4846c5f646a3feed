/*
 * Walks from a widget up through its QObject parents to the first widget marked as host, falling
 * back to its window.
 */
#include "kit/controls/dialogs/overlay_host.h"

#include <QVariant>
#include <QWidget>

namespace overlay {

QWidget *hostFor(QWidget *context)
{
    for (QObject *object = context; object; object = object->parent()) {
        auto *widget = qobject_cast<QWidget *>(object);
        if (widget && widget->property(kHostProperty).toBool())
            return widget;
    }
    return context ? context->window() : nullptr;
}

} // namespace overlay
