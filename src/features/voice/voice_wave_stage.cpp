/*
 * Tests whether a widget's box is in sight, and paints the hosted view's waves on a layer over the
 * cover widget. host() and release() choose the view, whose paintWaves() then runs at each paint
 * with the stage as its surface. An event filter on the cover keeps the stage at its size and on
 * top.
 */
#include "features/voice/voice_wave_stage.h"

#include <QChildEvent>
#include <QPainter>

#include "core/voice_view/wave_origins.h"
#include "features/voice/voice_wave_view.h"

bool probeVisibleRect(const QWidget *widget, const QRectF &box, voice_wave::VoiceWaveRect &out)
{
    if (!widget || !widget->isVisible() || box.width() <= 0 || box.height() <= 0)
        return false;
    const QPointF origin = widget->mapToGlobal(QPointF(0, 0));
    const QRectF global = box.translated(origin);
    // Filled before the ancestors are tested, so a caller must not use it after false.
    out.set(global);
    const QPointF centre = global.center();
    for (const QWidget *up = widget; up; up = up->parentWidget()) {
        const QRectF clip(up->mapToGlobal(QPointF(0, 0)), QSizeF(up->size()));
        // Only the centre counts: a 22 px avatar scrolled until 10 px show fails, with 12 it
        // passes.
        if (centre.x() < clip.left() || centre.x() > clip.right() || centre.y() < clip.top() ||
            centre.y() > clip.bottom())
            return false;
    }
    return true;
}

VoiceWaveStage::VoiceWaveStage(voice_wave::VoiceWaveOrigins &origins, QWidget *cover)
    : QWidget(cover), m_origins(&origins)
{
    setObjectName(QStringLiteral("voice-wave-stage"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(cover->rect());
    cover->installEventFilter(this);
    raise();
    origins.attachStage(this);
}

VoiceWaveStage::~VoiceWaveStage()
{
    if (m_origins)
        m_origins->detachStage(this);
}

void VoiceWaveStage::host(VoiceWaveView *view)
{
    if (m_hosted == view)
        return;
    m_hosted = view;
    raise();
    update();
}

VoiceWaveView *VoiceWaveStage::hosted() const
{
    return static_cast<VoiceWaveView *>(m_hosted.data());
}

void VoiceWaveStage::release(VoiceWaveView *view)
{
    // A view already replaced by another can release late without blanking the new one.
    if (!view || m_hosted != view)
        return;
    m_hosted.clear();
    update();
}

bool VoiceWaveStage::eventFilter(QObject *watched, QEvent *event)
{
    // A child added to the cover later would lie over the stage until it is raised again.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

void VoiceWaveStage::paintEvent(QPaintEvent *)
{
    if (!m_hosted)
        return;
    QPainter p(this);
    hosted()->paintWaves(p, this);
}
