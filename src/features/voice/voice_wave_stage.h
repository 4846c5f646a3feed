#pragma once
// The layer over the home window's content on which the wave view paints its waves in window
// space, so a wave can start at a member's avatar in the channel list and cross into the view.
// It lets every mouse event through and paints only what the hosted wave view draws; one stage
// per window, attached to the origin registry while it exists (the wave view hosts itself on the
// attached stage, else paints in its own widget).
//
// `probeVisibleRect` is the shared test of whether a box of a widget is on screen and where:
// the widget and its window shown, the box not empty, and its centre inside every ancestor
// (a scrolled-away or clipped-off avatar is not visible, though laid out).
#include <QPointer>
#include <QWidget>

#include "core/voice_view/wave_rect.h"

class VoiceWaveView;

namespace voice_wave {
class VoiceWaveOrigins;
}

bool probeVisibleRect(const QWidget *widget, const QRectF &box, voice_wave::VoiceWaveRect &out);

class VoiceWaveStage : public QWidget
{
    Q_OBJECT
public:
    // Lies over `cover` (a child of it, kept on top and at its size).
    VoiceWaveStage(voice_wave::VoiceWaveOrigins &origins, QWidget *cover);
    ~VoiceWaveStage() override;

    // Paints `view`'s waves from now on (replacing any other); nothing when it already does.
    void host(VoiceWaveView *view);
    // Stops painting `view`'s waves; nothing when it paints another's.
    void release(VoiceWaveView *view);
    VoiceWaveView *hosted() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<voice_wave::VoiceWaveOrigins> m_origins;
    QPointer<QWidget> m_hosted; // the VoiceWaveView
};
