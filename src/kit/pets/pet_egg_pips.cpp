/*
 * Paints a row of equal pills for an egg's days, either with a caller's painter or through a small
 * widget that holds the day count and the paused flag. After construction setState alone changes
 * them, renewing the accessible name and requesting a repaint together.
 */
#include "kit/pets/pet_egg_pips.h"

#include <QPainter>

#include "core/l10n/translations.h"
#include "core/pets/pet_egg.h"
#include "core/theme/app_colors.h"

namespace {

bool darkPalette()
{
    // Offers two known colours and looks at which one comes back, so the inks follow the theme's
    // own choice.
    return AppColors::pick(Qt::black, Qt::white) == QColor(Qt::black);
}

QColor inkAt(qreal light, qreal dark)
{
    if (darkPalette()) {
        QColor white(Qt::white);
        white.setAlphaF(dark);
        return white;
    }
    QColor ink = QColor::fromRgb(0x1E, 0x1F, 0x22);
    ink.setAlphaF(light);
    return ink;
}

} // namespace

void paintPetEggPips(QPainter *painter, const QRectF &box, qint64 days, bool paused, qreal gap)
{
    const qint64 on = petEggDaysClamped(days);
    // Seven pips in a 204 px box with gaps of 6 get (204 - 36) / 7 = 24 px each. A box too narrow
    // for its gaps draws nothing.
    const qreal w = (box.width() - gap * (kPetEggDays - 1)) / kPetEggDays;
    if (w <= 0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < kPetEggDays; ++i) {
        const QRectF pip(box.left() + i * (w + gap), box.top(), w, box.height());
        painter->setBrush(i >= on ? inkAt(0.09, 0.10) : paused ? inkAt(0.56, 0.38) : AppColors::primaryLight());
        painter->drawRoundedRect(pip, box.height() / 2, box.height() / 2);
    }
    painter->restore();
}

PetEggPips::PetEggPips(qint64 days, bool paused, int height, int gap, QWidget *parent)
    : QWidget(parent), m_days(days), m_paused(paused), m_height(height), m_gap(gap)
{
    setObjectName(QStringLiteral("pet_egg_pips"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setState(days, paused);
}

void PetEggPips::setState(qint64 days, bool paused)
{
    // Kept unclamped; painting and the accessible name clamp it themselves.
    m_days = days;
    m_paused = paused;
    setAccessibleName(
        i18n::trArgs(QStringLiteral("pet_egg_day"), {{QStringLiteral("day"), QString::number(petEggDaysClamped(days))}}));
    update();
}

void PetEggPips::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPetEggPips(&p, QRectF(rect()), m_days, m_paused, m_gap);
}
