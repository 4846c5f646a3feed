/*
 * Buttons come back without a parent, so the caller owns them until a layout or widget adopts
 * them; glyph builds on action and changes just the font.
 */
#include "features/composer/composer_buttons.h"

#include <QToolButton>

#include "core/l10n/translations.h"

namespace composer_buttons {

QToolButton *action(const QString &name, const QString &text, const QString &tooltipKey)
{
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(i18n::tr(tooltipKey));
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(true);
    return b;
}

QToolButton *glyph(const QString &name, const QString &text, const QString &tooltipKey)
{
    QToolButton *b = action(name, text, tooltipKey);
    QFont font = b->font();
    font.setPixelSize(kGlyphPx);
    b->setFont(font);
    return b;
}

void matchSize(QToolButton *button, const QWidget &like)
{
    // Equal minimum and maximum sizes mean a fixed size; otherwise the hint counts, and an invalid
    // one leaves the button as it was.
    const QSize size = like.minimumSize() == like.maximumSize() ? like.maximumSize() : like.sizeHint();
    if (size.isValid())
        button->setFixedSize(size);
}

} // namespace composer_buttons
