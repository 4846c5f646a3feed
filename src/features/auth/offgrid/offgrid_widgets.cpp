/*
 * Supplies the pieces the offgrid forms share: a button that swaps its label for a spinner while a
 * request runs, and factories for status, note and link texts. setBusy() switches the state and
 * asks for a repaint, and paintEvent() picks the face from it. The factories return widgets still
 * without text; the caller sets it.
 */
#include "features/auth/offgrid/offgrid_widgets.h"

#include <QPainter>
#include <QStyleOptionButton>

#include "kit/controls/buttons/kit_paint.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/buttons/spinner_animation.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

BusyButton::BusyButton(ButtonVariant variant, QWidget *parent)
    : QPushButton(parent), m_spinner(new kit::SpinnerAnimation(this))
{
    setButtonVariant(this, variant);
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BusyButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    // Disabled, the button takes no clicks, so it cannot start a second request.
    setEnabled(!busy);
    m_spinner->setWanted(busy);
    update();
}

void BusyButton::paintEvent(QPaintEvent *event)
{
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    // The face without its label, then the spinner in the middle.
    {
        QStyleOptionButton option;
        initStyleOption(&option);
        // Only the copy in the option loses its text; text() and the size hint stay, so the button
        // keeps its width while busy.
        option.text.clear();
        QPainter p(this);
        style()->drawControl(QStyle::CE_PushButton, &option, &p, this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 20 px square centred in the button: at a height of 48 its top is at (48 - 20) / 2 =
        // 14.
        const qreal d = 20;
        kit::paintSpinner(&p, QRectF((width() - d) / 2, (height() - d) / 2, d, d), 2.5, AppColors::textSecondary(),
                          m_spinner->phase());
    }
}

namespace offgrid_ui {

KitText *makeErrorText(QWidget *parent)
{
    auto *t = new KitText(
        {}, TextStyleSpec{14, 400}, [] { return AppColors::danger(); }, KitText::Mode::wrap, parent);
    t->setObjectName(QStringLiteral("offgrid_error"));
    t->setAlignment(Qt::AlignHCenter);
    // Hidden, it takes no room in a layout until a form has an error to show.
    t->hide();
    return t;
}

KitText *makeNote(QWidget *parent)
{
    return new KitText(
        {}, TextStyleSpec{12, 400}, [] { return AppColors::textSecondary(); }, KitText::Mode::wrap, parent);
}

QPushButton *makeTextButton(QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setFlat(true);
    setButtonVariant(b, ButtonVariant::text);
    return b;
}

QString errorPrefixed(const QString &failure)
{
    return i18n::tr(QStringLiteral("error_prefix")) + QStringLiteral(": ") + failure;
}

} // namespace offgrid_ui
