#pragma once
// The buttons of the composer's row: flat tool buttons that take no focus. The attach and send
// buttons draw their glyph at the picker buttons' icon size and take the picker buttons' size once
// those are there, so the whole row shares one size and one centre line.
#include <QString>

class QToolButton;
class QWidget;

namespace composer_buttons {

inline constexpr int kGlyphPx = 22; // the picker buttons' icon size

// A flat button named `name` showing `text`, its tooltip the translation of `tooltipKey`.
QToolButton *action(const QString &name, const QString &text, const QString &tooltipKey);
// As action, its text drawn at kGlyphPx.
QToolButton *glyph(const QString &name, const QString &text, const QString &tooltipKey);
// Gives a glyph button the size of `like`, a button beside it: its fixed size when it has one,
// else the size it asks for.
void matchSize(QToolButton *button, const QWidget &like);

} // namespace composer_buttons
