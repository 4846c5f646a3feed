#include "features/voice/voice_wave_view.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "core/context/app_context.h"
#include "core/media/plugin/voice_levels.h"
#include "core/voice_view/wave_origins.h"
#include "features/home/home_window_watcher.h"
#include "features/voice/voice_wave_legend.h"
#include "features/voice/voice_wave_stage.h"

using voice_wave::VoiceWaveMember;
using voice_wave::VoiceWaveRect;
using voice_wave::WaveGeometry;

namespace {
constexpr int kWaveLegendGap = 8;
constexpr int kWaveLegendPad = 8;

QColor waveInk(QColor c, double opacity)
{
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return c;
}

// The bounds of a polyline, widened by half a pen.
QRectF waveLineBounds(const QPointF *points, std::size_t count, double pen)
{
    if (!count)
        return {};
    double l = points[0].x(), r = l, t = points[0].y(), b = t;
    for (std::size_t i = 1; i < count; ++i) {
        l = std::min(l, points[i].x());
        r = std::max(r, points[i].x());
        t = std::min(t, points[i].y());
        b = std::max(b, points[i].y());
    }
    return QRectF(QPointF(l, t), QPointF(r, b)).adjusted(-pen, -pen, pen, pen);
}
} // namespace

VoiceWaveView::VoiceWaveView(AppContext &app, QWidget *parent) : QWidget(parent)
{
    m_channel = std::make_unique<media::PluginVoiceLevels>(app.media());
    m_taps = std::make_unique<voice_levels::ChannelVoiceLevelTaps>(*m_channel, app.timers(), app.clock());
    init(app);
}

VoiceWaveView::VoiceWaveView(AppContext &app, std::unique_ptr<voice_levels::VoiceLevelTaps> taps, QWidget *parent)
    : QWidget(parent), m_taps(std::move(taps))
{
    init(app);
}

void VoiceWaveView::init(AppContext &app)
{
    m_app = &app;
    setObjectName(QStringLiteral("voice-wave-view"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    voice_wave::WavePlacementHost &host = *this;
    m_engine = std::make_unique<voice_wave::VoiceWaveEngine>(*m_taps, app.timers(), app.clock(), host);
    m_engine->onRepaint = [this] { repaintWaves(); };
    m_engine->onLegendChanged = [this] { refreshLegend(); };
    m_origins = &app.attachment<voice_wave::VoiceWaveOrigins>();
    connect(m_origins, &voice_wave::VoiceWaveOrigins::stageChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { onStageChanged(); }); });
    m_watcher = new HomeWindowWatcher(
        this,
        [this](HomeWindowWatcher::Lifecycle l) {
            m_windowHidden = l == HomeWindowWatcher::Lifecycle::hidden || l == HomeWindowWatcher::Lifecycle::paused;
            updateActive();
        },
        {}, this);
    m_flatPen = QPen(Qt::white, 1.2);
    m_linePen = QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    m_ringPen = QPen(Qt::white, 1.6);
    m_tailPen = QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    m_glowPen = QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    m_softPen = QPen(Qt::white, 3);
    m_haloPen = QPen(Qt::white, 4);
    onStageChanged();
}

VoiceWaveView::~VoiceWaveView()
{
    // The window's last events (a top-level view closes as it goes) find nothing to wake.
    delete m_watcher;
    m_watcher = nullptr;
    if (m_stage)
        m_stage->release(this);
    m_engine.reset();
    if (m_taps)
        m_taps->dispose();
}

void VoiceWaveView::setInputs(VoiceWaveInputs inputs)
{
    const bool sameMembers = [&] {
        if (inputs.members.size() != m_inputs.members.size())
            return false;
        for (int i = 0; i < inputs.members.size(); ++i)
            if (inputs.members[i].identity != m_inputs.members[i].identity)
                return false;
        return true;
    }();
    m_inputs = std::move(inputs);
    m_colors.clear();
    QList<voice_wave::WaveParticipant> people;
    QList<voice_levels::TapTrack> tracks;
    for (const VoiceWaveMemberInput &m : std::as_const(m_inputs.members)) {
        m_colors.insert(m.identity, m.color);
        people.append({m.identity, m.speaking, m.audioLevel, m.pttForced});
        if (m.micTrackId && !m.micTrackId->isEmpty())
            tracks.append({m.identity, *m.micTrackId});
    }
    m_engine->setRoom(std::move(people), m_inputs.silenced, std::move(tracks));
    if (sameMembers)
        refreshLegend();
    else
        rebuildLegend();
    updateActive();
}

QColor VoiceWaveView::colorOf(const QString &identity) const
{
    return m_colors.value(identity, QColor(0xFF4FC3F7));
}

WaveLegendChip *VoiceWaveView::chipOf(const QString &identity) const
{
    for (WaveLegendChip *chip : m_chips)
        if (chip->identity() == identity)
            return chip;
    return nullptr;
}

void VoiceWaveView::rebuildLegend()
{
    qDeleteAll(m_chips);
    m_chips.clear();
    for (const VoiceWaveMemberInput &m : std::as_const(m_inputs.members)) {
        auto *chip = new WaveLegendChip(m_app ? m_app->ui().imagesPtr() : nullptr, m.identity, this);
        const QString identity = m.identity;
        chip->onTap = [this, identity] {
            if (onOpenStream)
                onOpenStream(identity);
        };
        chip->onMenu = [this, identity] {
            if (onMemberMenu)
                onMemberMenu(identity);
        };
        chip->show();
        m_chips.append(chip);
    }
    refreshLegend();
}

void VoiceWaveView::refreshLegend()
{
    for (int i = 0; i < m_inputs.members.size() && i < m_chips.size(); ++i) {
        const VoiceWaveMemberInput &m = m_inputs.members[i];
        const VoiceWaveMember *member = m_engine->member(m.identity);
        WaveChipState state;
        state.name = m.name.isEmpty() ? m.identity : m.name;
        state.avatarUrl = m.avatarUrl;
        state.color = m.color;
        state.loud = member && member->loud;
        state.soundboard = m.soundboard;
        state.muted = m.muted;
        state.sharing = m.sharing;
        state.menu = !m.local || m_inputs.ownMenu;
        m_chips[i]->setState(state);
    }
    layoutLegend();
}

void VoiceWaveView::layoutLegend()
{
    const int width = std::max(0, this->width() - 2 * kWaveLegendPad);
    // Rows of chips, centred, 8 apart both ways.
    QList<QList<WaveLegendChip *>> rows;
    int rowWidth = 0;
    for (WaveLegendChip *chip : std::as_const(m_chips)) {
        const int w = chip->sizeHint().width();
        if (rows.isEmpty() || (rowWidth > 0 && rowWidth + kWaveLegendGap + w > width)) {
            rows.append(QList<WaveLegendChip *>());
            rowWidth = 0;
        }
        rowWidth += (rowWidth > 0 ? kWaveLegendGap : 0) + w;
        rows.last().append(chip);
    }
    m_legendHeight = rows.isEmpty() ? 0
                                    : int(rows.size()) * WaveLegendChip::kHeight +
                                          int(rows.size() - 1) * kWaveLegendGap + 2 * kWaveLegendPad;
    int y = height() - m_legendHeight + kWaveLegendPad;
    const bool rtl = rightToLeft();
    for (const auto &row : rows) {
        int total = 0;
        for (WaveLegendChip *chip : row)
            total += chip->sizeHint().width();
        total += int(row.size() - 1) * kWaveLegendGap;
        int x = (this->width() - total) / 2;
        for (WaveLegendChip *chip : row) {
            const int w = chip->sizeHint().width();
            chip->setGeometry(rtl ? this->width() - x - w : x, y, w, WaveLegendChip::kHeight);
            x += w + kWaveLegendGap;
        }
        y += WaveLegendChip::kHeight + kWaveLegendGap;
    }
}

QRect VoiceWaveView::waveArea() const
{
    return QRect(0, 0, width(), std::max(0, height() - m_legendHeight));
}

void VoiceWaveView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLegend();
    if (m_engine)
        m_engine->wake();
}

void VoiceWaveView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateActive();
}

void VoiceWaveView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updateActive();
}

void VoiceWaveView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange) {
        layoutLegend();
        repaintWaves();
    }
    QWidget::changeEvent(event);
}

void VoiceWaveView::updateActive()
{
    if (!m_engine)
        return;
    m_engine->setActive(isVisible() && !m_windowHidden && !m_inputs.members.isEmpty());
}

void VoiceWaveView::onStageChanged()
{
    auto *stage = m_origins ? qobject_cast<VoiceWaveStage *>(m_origins->stage()) : nullptr;
    if (stage == m_stage.data())
        return;
    if (m_stage)
        m_stage->release(this);
    m_stage = stage;
    if (m_stage)
        m_stage->host(this);
    m_dirty = {};
    update();
    m_engine->wake();
}

void VoiceWaveView::repaintWaves()
{
    if (!m_stage) {
        update(waveArea().united(QRect(0, 0, width(), height())));
        return;
    }
    // On the stage: the wave area and the avatars the waves start at, and what the last frame drew.
    QRect box(m_stage->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size());
    for (VoiceWaveMember *m : m_engine->paintList())
        if (m->originWeight > 0)
            box = box.united(
                QRect(m_stage->mapFromGlobal(m->originRect.toRect().topLeft().toPoint()), m->originRect.toRect().size().toSize())
                    .adjusted(-12, -12, 12, 12));
    m_stage->update(box.united(m_dirty));
    m_dirty = box;
}

bool VoiceWaveView::visibleArea(VoiceWaveRect &out)
{
    return probeVisibleRect(this, QRectF(waveArea()), out);
}

bool VoiceWaveView::probeOrigin(const QString &identity, VoiceWaveRect &out)
{
    return m_origins && m_stage && m_origins->probe(identity, out);
}

bool VoiceWaveView::probeAnchor(const QString &identity, VoiceWaveRect &out)
{
    WaveLegendChip *chip = chipOf(identity);
    return chip && probeVisibleRect(chip, chip->avatarBox(), out);
}

double VoiceWaveView::lx(double globalX) const
{
    return rightToLeft() ? m_canvas.right - globalX : globalX - m_canvas.left;
}

void VoiceWaveView::paintEvent(QPaintEvent *)
{
    if (m_stage)
        return;
    QPainter p(this);
    paintWaves(p, this);
}

void VoiceWaveView::paintWaves(QPainter &p, QWidget *surface)
{
    if (!surface || m_inputs.members.isEmpty() || !probeVisibleRect(this, QRectF(waveArea()), m_canvas))
        return;
    const QPointF s = surface->mapToGlobal(QPointF(0, 0));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (rightToLeft()) {
        p.translate(m_canvas.right - s.x(), m_canvas.top - s.y());
        p.scale(-1, 1);
    } else {
        p.translate(m_canvas.left - s.x(), m_canvas.top - s.y());
    }
    const double w = waveArea().width(), h = waveArea().height();
    if (w > 0 && h > 0)
        paintPanel(p, w, h);
    p.restore();
}

VoiceWaveStage *VoiceWaveView::hostingStage() const
{
    return m_stage.data();
}

int VoiceWaveView::layerGrowths() const
{
    return m_geometry.growths();
}

void VoiceWaveView::paintPanel(QPainter &p, double W, double H)
{
    WaveGeometry &g = m_geometry;
    g.layout(W);
    const std::size_t samples = g.sampleCount();
    auto &list = m_engine->paintList();
    std::stable_sort(list.begin(), list.end(),
                     [](const VoiceWaveMember *a, const VoiceWaveMember *b) { return a->level() < b->level(); });
    const double ease = std::max(W / 3, 48.0);
    const double mid = H / 2;
    const QSize layer(int(std::ceil(W)), int(std::ceil(H)));
    // The layers live in panel coordinates; a stroke far left of the panel (a lead-in) is not glowed.
    const QTransform panel = p.transform();
    QPainter *glow = nullptr;
    QPainter *soft = nullptr;
    const auto glowLayer = [&]() -> QPainter & {
        if (!glow)
            glow = &m_glow.begin(layer);
        return *glow;
    };
    const auto softLayer = [&]() -> QPainter & {
        if (!soft)
            soft = &m_soft.begin(layer);
        return *soft;
    };

    struct Frame
    {
        double level, amplitude, a, l, ox, oy, r, cx, cy, cr;
        bool flat;
    };
    const auto frameOf = [&](VoiceWaveMember &m) {
        Frame f{};
        f.level = m.level();
        f.a = m.originWeight;
        f.l = m.anchorWeight;
        if (f.a + f.l > 1) {
            const double sum = f.a + f.l;
            f.a /= sum;
            f.l /= sum;
        }
        if (f.a > 0) {
            if (m_origins && m_origins->probe(m.identity, m_scratch))
                m.originRect.copy(m_scratch);
            f.ox = lx(m.originRect.centerX());
            f.oy = m.originRect.centerY() - m_canvas.top;
            f.r = m.originRect.height() / 2;
        }
        WaveGeometry::placeStart(m, f.a, f.ox, f.oy, f.r, mid);
        if (f.l > 0) {
            if (probeAnchor(m.identity, m_scratch))
                m.anchorRect.copy(m_scratch);
            f.cx = lx(m.anchorRect.centerX());
            f.cy = m.anchorRect.centerY() - m_canvas.top;
            f.cr = m.anchorRect.height() / 2;
        }
        f.flat = m.x0 == 0 && m.y0 == mid && m.y1 == mid;
        f.amplitude = f.level <= 0 ? 0 : 0.84 * mid * (f.level >= 1 ? 1 : std::pow(f.level, 0.85));
        return f;
    };

    // Pass one: fills, the secondary components and every glow (into the layers).
    for (VoiceWaveMember *mp : list) {
        VoiceWaveMember &m = *mp;
        const QColor color = colorOf(m.identity);
        const Frame f = frameOf(m);
        g.buildPoints(m, samples, W, mid, ease);
        const std::size_t n = g.count(), start = g.startIndex();
        if (f.level <= 0) {
            m_flatPen.setColor(waveInk(color, 0.4));
            p.setPen(m_flatPen);
            if (f.flat) {
                p.drawLine(QPointF(0, mid), QPointF(W, mid));
            } else {
                const std::size_t k = g.polyline(m, 0, 0, 0, n);
                p.drawPolyline(g.line(), int(k));
            }
            continue;
        }
        for (std::size_t j : {std::size_t(2), std::size_t(1)}) {
            const std::size_t k = g.polyline(m, j, f.amplitude, start, n);
            m_linePen.setWidthF(voice_wave::kComponents[j].strokeWidth);
            m_linePen.setColor(waveInk(color, voice_wave::kComponents[j].opacity * (0.5 * f.level + 0.5)));
            p.setPen(m_linePen);
            p.drawPolyline(g.line(), int(k));
        }
        // The fill between the main wave and its baseline.
        std::size_t k = g.polyline(m, 0, f.amplitude, start, n);
        QPainterPath &fill = m.fillPath;
        fill.clear();
        fill.moveTo(g.x(start), g.baseline(start));
        for (std::size_t i = 0; i < k; ++i)
            fill.lineTo(g.line()[i]);
        fill.lineTo(W, mid);
        if (!f.flat)
            for (std::size_t i = n; i-- > start;)
                fill.lineTo(g.x(i), g.baseline(i));
        fill.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(m.fillBrushFor(color, H));
        p.setOpacity(0.2 * f.level + 0.22);
        p.drawPath(fill);
        p.setOpacity(1);
        p.setBrush(Qt::NoBrush);
        if (m_blur) {
            QPainter &gl = glowLayer();
            m_glowPen.setWidthF(6 * f.level + 4);
            m_glowPen.setColor(waveInk(color, 0.35 * f.level + 0.25));
            gl.setPen(m_glowPen);
            gl.drawPolyline(g.line(), int(k));
            m_glow.touch(waveLineBounds(g.line(), k, 6 * f.level + 4));
            if (start > 0) {
                k = g.polyline(m, 0, 0, 0, start + 1);
                QPainter &sl = softLayer();
                m_softPen.setColor(waveInk(color, 0.22 * f.level + 0.18));
                sl.setPen(m_softPen);
                sl.drawPolyline(g.line(), int(k));
                m_soft.touch(waveLineBounds(g.line(), k, 3));
            }
            if (f.l > 0.01) {
                k = g.stem(m, f.cx, f.cy - f.cr - 4, W, mid, f.amplitude, f.level);
                if (k) {
                    QPainter &sl = softLayer();
                    const double fade = std::min(1.0, f.level / 0.05);
                    m_softPen.setColor(waveInk(color, (0.22 * f.level + 0.18) * f.l * fade));
                    sl.setPen(m_softPen);
                    sl.drawPolyline(g.line(), int(k));
                    m_soft.touch(waveLineBounds(g.line(), k, 3));
                }
            }
            const auto halo = [&](double x, double y, double r, double b) {
                const voice_wave::RingsGeometry rings = voice_wave::ringsFor(r, b, m.ringPhase);
                if (!rings.drawn)
                    return;
                QPainter &sl = softLayer();
                m_haloPen.setColor(waveInk(color, rings.halo.opacity));
                sl.setPen(m_haloPen);
                sl.drawEllipse(QPointF(x, y), rings.halo.radius, rings.halo.radius);
                const double e = rings.halo.radius + 4;
                m_soft.touch(QRectF(x - e, y - e, 2 * e, 2 * e));
            };
            if (f.a > 0.01)
                halo(f.ox, f.oy, f.r, f.a * f.level);
            if (f.l > 0.01)
                halo(f.cx, f.cy, f.cr, f.level * f.l);
        }
    }
    if (glow || soft) {
        p.setTransform(panel);
        if (soft)
            m_soft.composite(p);
        if (glow)
            m_glow.composite(p);
    }

    // Pass two: the crisp lines over the glows, the lead-ins, the stems and the rings.
    for (VoiceWaveMember *mp : list) {
        VoiceWaveMember &m = *mp;
        const Frame f = frameOf(m);
        if (f.level <= 0)
            continue;
        const QColor color = colorOf(m.identity);
        g.buildPoints(m, samples, W, mid, ease);
        const std::size_t n = g.count(), start = g.startIndex();
        if (start > 0) {
            const std::size_t k = g.polyline(m, 0, 0, 0, start + 1);
            m_tailPen.setColor(waveInk(color, 0.35 * f.level + 0.6));
            p.setPen(m_tailPen);
            p.drawPolyline(g.line(), int(k));
        }
        const std::size_t k = g.polyline(m, 0, f.amplitude, start, n);
        m_linePen.setWidthF(0.8 * f.level + 2.4);
        m_linePen.setColor(waveInk(color, 0.25 * f.level + 0.75));
        p.setPen(m_linePen);
        p.drawPolyline(g.line(), int(k));
        if (f.l > 0.01) {
            const std::size_t s = g.stem(m, f.cx, f.cy - f.cr - 4, W, mid, f.amplitude, f.level);
            if (s) {
                const double fade = std::min(1.0, f.level / 0.05);
                m_tailPen.setColor(waveInk(color, f.l * fade * (0.35 * f.level + 0.6)));
                p.setPen(m_tailPen);
                p.drawPolyline(g.line(), int(s));
            }
        }
        const auto rings = [&](double x, double y, double r, double b) {
            const voice_wave::RingsGeometry geo = voice_wave::ringsFor(r, b, m.ringPhase);
            if (!geo.drawn)
                return;
            p.setBrush(Qt::NoBrush);
            for (const voice_wave::RingGeometry &ring : geo.travelling) {
                m_ringPen.setWidthF(ring.width);
                m_ringPen.setColor(waveInk(color, ring.opacity));
                p.setPen(m_ringPen);
                p.drawEllipse(QPointF(x, y), ring.radius, ring.radius);
            }
            m_ringPen.setWidthF(geo.steady.width);
            m_ringPen.setColor(waveInk(color, geo.steady.opacity));
            p.setPen(m_ringPen);
            p.drawEllipse(QPointF(x, y), geo.steady.radius, geo.steady.radius);
        };
        if (f.a > 0.01)
            rings(f.ox, f.oy, f.r, f.a * f.level);
        if (f.l > 0.01)
            rings(f.cx, f.cy, f.cr, f.level * f.l);
    }
}
