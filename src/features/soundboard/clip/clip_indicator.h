#pragma once
// Tells the member in a voice room that somebody keeps a clip of the call: a help icon shown
// while the member's own buffer runs or another participant keeps one, whose action opens the
// voice settings with the consent switch.
#include <QWidget>

#include "core/base/reactive.h"

class HelpTip;
class TimerSource;

namespace soundboard {
class ClipController;
class ClipSettingsLauncher;
} // namespace soundboard

class ClipIndicator : public QWidget
{
    Q_OBJECT
public:
    ClipIndicator(TimerSource &timers, soundboard::ClipController &clip, soundboard::ClipSettingsLauncher &launcher,
                  QWidget *parent = nullptr);
    ~ClipIndicator() override;

    HelpTip *tip() const { return m_tip; }

private:
    void sync();

    soundboard::ClipController &m_clip;
    HelpTip *m_tip = nullptr;
    reactive::Subscription m_available;
    reactive::Subscription m_others;
};
