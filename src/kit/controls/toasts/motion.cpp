/*
 * Combines a process-wide switch with the application style's animation duration, which is asked
 * afresh on each call; either can turn animations off.
 */
#include "kit/controls/toasts/motion.h"

#include <QApplication>
#include <QStyle>

namespace motion {
namespace {
bool g_enabled = true;
} // namespace

bool animationsEnabled()
{
    if (!g_enabled)
        return false;
    if (QStyle *style = QApplication::style())
        return style->styleHint(QStyle::SH_Widget_Animation_Duration) > 0;
    return true;
}

void setAnimationsEnabled(bool enabled)
{
    g_enabled = enabled;
}

} // namespace motion
