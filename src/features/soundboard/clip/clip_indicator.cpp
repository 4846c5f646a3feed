/*
 * Shows or hides a help icon from two reactive states, either of which is enough to show it; both
 * subscriptions lead to sync, which reads the two values afresh.
 */
#include "features/soundboard/clip/clip_indicator.h"

#include <QHBoxLayout>

#include "core/l10n/translations.h"
#include "core/soundboard/clip_controller.h"
#include "core/soundboard/clip_settings_launcher.h"
#include "kit/controls/tips/help_tip.h"

ClipIndicator::ClipIndicator(TimerSource &timers, soundboard::ClipController &clip,
                             soundboard::ClipSettingsLauncher &launcher, QWidget *parent)
    : QWidget(parent), m_clip(clip)
{
    setObjectName(QStringLiteral("soundboard_clip_indicator"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // The action keeps a reference to the launcher, as m_clip does to the controller, so both have
    // to outlive this widget.
    m_tip = new HelpTip(
        timers, i18n::tr(QStringLiteral("soundboard_clip_indicator")), 18, HelpTip::kMaxWidth,
        i18n::tr(QStringLiteral("soundboard_clip_settings")), [&launcher] { launcher.open(); }, this);
    row->addWidget(m_tip);
    m_available = clip.availableState().listen(this, [this](const bool &) { sync(); });
    m_others = clip.othersClipping().listen(this, [this](const bool &) { sync(); });
    // Sets the first visibility from the current values.
    sync();
}

ClipIndicator::~ClipIndicator() = default;

void ClipIndicator::sync()
{
    setVisible(m_clip.availableState().value() || m_clip.othersClipping().value());
}
