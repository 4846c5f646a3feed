/*
 * Shows a line of text and hides it through the single timer in m_timer, which the next text and
 * the destructor both cancel.
 */
#include "features/composer/composer_notice.h"

#include "core/base/clock.h"
#include "core/theme/app_colors.h"

ComposerNotice::ComposerNotice(TimerSource &timers, QWidget *parent) : QLabel(parent), m_timers(timers)
{
    setObjectName(QStringLiteral("composer_command_notice"));
    setWordWrap(true);
    hide();
}

ComposerNotice::~ComposerNotice()
{
    if (m_timer)
        m_timer->cancel();
}

void ComposerNotice::showText(const QString &text, bool error)
{
    setText(text);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, error ? QColor(0xE5, 0x48, 0x4D) : AppColors::onSurface());
    setPalette(palette);
    setProperty("error", error);
    show();
    // Without this, a text shown 4 s after another would vanish 2 s later, when the older timer
    // ran out.
    if (m_timer)
        m_timer->cancel();
    m_timer = m_timers.start(this, kLife, [this] { hide(); });
}
