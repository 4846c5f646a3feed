#include "features/voice/voice_wave_view.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/context/app_context.h"
#include "core/media/plugin/voice_levels.h"
#include "core/voice_view/wave_origins.h"
#include "features/home/home_window_watcher.h"
#include "features/voice/voice_wave_legend.h"
#include "features/voice/voice_surface.h"
#include "features/voice/voice_wave_stage.h"

using voice_wave::VoiceWaveMember;
using voice_wave::VoiceWaveRect;
using voice_wave::WaveGeometry;

namespace {
constexpr int kWaveLegendGap = 8;
constexpr int kWaveLegendPad = 8;

// A member's colour at `opacity`, premultiplied.
QRgb waveInk(const QColor &c, double opacity)
{
    return qPremultiply(qRgba(c.red(), c.green(), c.blue(), int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255))));
}

// The paint list by level, quietest first; in place, keeping the order of equals (the list is
// nearly sorted from the frame before).
void sortByLevel(std::vector<VoiceWaveMember *> &list)
{
    for (std::size_t i = 1; i < list.size(); ++i)
        for (std::size_t j = i; j > 0 && list[j]->level() < list[j - 1]->level(); --j)
            std::swap(list[j], list[j - 1]);
}
// The picture the painter draws into, when the frame can be drawn straight into its pixels: a
// raster engine on an ARGB32 premultiplied or RGB32 picture, source over at full opacity, points
// mapped to pixels by dpr (mirrored or not) and a move, at most one clip rectangle. `clip` is the
// pixels of `area` (the painter's coordinates before its world transform) it may draw into.
QImage *waveSurfaceOf(QPainter &p, qreal dpr, const QRectF &area, QRect &clip)
{
    QImage *const image = voice_surface::pictureOf(p);
    if (!image)
        return nullptr;
    const QTransform t = p.deviceTransform();
    bool invertible = false;
    const QTransform toDevice = p.worldTransform().inverted(&invertible) * t; // the painter's coordinates to pixels
    if (!invertible || t.m12() != 0 || t.m21() != 0 || std::abs(std::abs(t.m11()) - dpr) > 1e-9 ||
        std::abs(t.m22() - dpr) > 1e-9 || toDevice.type() > QTransform::TxScale || std::abs(toDevice.m11() - dpr) > 1e-9 ||
        std::abs(toDevice.m22() - dpr) > 1e-9)
        return nullptr;
    clip = toDevice.mapRect(area).toAlignedRect();
    return voice_surface::clipTo(p, *image, clip) ? image : nullptr;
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
    m_frames.reserve(64);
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
        paintPanel(p, w, h, QRectF(surface->rect()));
    p.restore();
}

VoiceWaveStage *VoiceWaveView::hostingStage() const
{
    return m_stage.data();
}

int VoiceWaveView::layerGrowths() const
{
    return m_geometry.growths() + m_layerGrowths;
}

void VoiceWaveView::setPaintHelpers(int helpers)
{
    m_strips = std::make_unique<voice_wave::WaveStrips>(helpers);
}

void VoiceWaveView::paintPanel(QPainter &p, double W, double H, const QRectF &bounds)
{
    voice_wave::waveCleanUpper();
    WaveGeometry &g = m_geometry;
    g.layout(W);
    const std::size_t samples = g.sampleCount();
    auto &list = m_engine->paintList();
    sortByLevel(list);
    const double ease = std::max(W / 3, 48.0);
    const double mid = H / 2;

    // Where each wave starts and ends this frame, and the part of the surface it covers (the
    // panel, the chips its stems leave from, and the lead-ins and rings of avatars outside it).
    m_frames.clear();
    QRectF extent(0, 0, W, H);
    for (VoiceWaveMember *mp : list) {
        VoiceWaveMember &m = *mp;
        WaveFrame f{};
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
        if (f.l > 0) { // the stem leaves the chip, under the panel
            const double reach = f.cr + 12;
            extent = extent.united(QRectF(f.cx - reach, f.cy - reach, 2 * reach, 2 * reach));
        }
        if (f.a > 0) {
            const double reach = f.r + 12;
            extent = extent.united(QRectF(QPointF(std::min(m.x0, f.ox - reach), std::min({f.oy - reach, m.y0, m.y1}) - 4),
                                          QPointF(f.ox + reach, std::max({f.oy + reach, m.y0, m.y1}) + 4)));
        }
        m_frames.push_back(f);
    }

    // The frame is drawn into one picture at the surface's pixels and laid over the surface once.
    const QTransform world = p.worldTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QRectF onSurface = world.mapRect(extent).intersected(bounds);
    const QRect region = QRectF(onSurface.topLeft() * dpr, onSurface.size() * dpr).toAlignedRect();
    if (region.isEmpty())
        return;
    // Straight into the surface's pixels where the painter allows it (nothing to lay over it or
    // clear after), else into the frame's own picture.
    QRect surfaceClip;
    QImage *const surface = waveSurfaceOf(p, dpr, onSurface, surfaceClip);
    if (!surface && (m_layer.width() < region.width() || m_layer.height() < region.height())) {
        const int w = std::max(m_layer.width(), region.width() + 64), h = std::max(m_layer.height(), region.height() + 64);
        m_layer = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        m_layer.fill(Qt::transparent);
        ++m_layerGrowths;
    }
    // Recorded first, then drawn in strips of pixel columns on the helper threads (the raster
    // takes four or eight pixel columns at a time, a row of them side by side in memory), straight
    // into the surface or the frame's picture (cleared again once laid over the surface).
    const double mirror = world.m11() < 0 ? -1 : 1;
    const QTransform device = p.deviceTransform();
    const double dx = surface ? device.dx() : world.dx() * dpr - region.left();
    const double dy = surface ? device.dy() : world.dy() * dpr - region.top();
    const QRect whole = surface ? surfaceClip : QRect(QPoint(0, 0), region.size());
    QImage *const target = surface ? surface : &m_layer;
    m_first.begin(whole, dpr, mirror, dx, dy);
    m_second.begin(whole, dpr, mirror, dx, dy);
    // The fill's vertical gradient, a value per pixel row of the panel.
    const std::size_t rows = std::size_t(std::ceil(H * dpr)) + 1;
    if (m_rowAlpha.size() < rows)
        m_rowAlpha.resize(rows + 64);
    for (std::size_t i = 0; i < rows; ++i)
        m_rowAlpha[i] = float(voice_wave::fillAlphaAt((double(i) + 0.5) / double(rows)));

    // The glows live in half-size layers in panel coordinates; a stroke far left of the panel (a
    // lead-in) is not glowed.
    const QSize layer(int(std::ceil(W)), int(std::ceil(H)));
    QImage *glowImage = nullptr, *softImage = nullptr;
    const auto glowLayer = [&]() -> voice_wave::WaveDrawList & {
        if (!glowImage) {
            glowImage = m_glow.begin(layer);
            m_glowList.begin(glowImage->rect(), 0.5, 1, 0, 0);
        }
        return m_glowList;
    };
    const auto softLayer = [&]() -> voice_wave::WaveDrawList & {
        if (!softImage) {
            softImage = m_soft.begin(layer);
            m_softList.begin(softImage->rect(), 0.5, 1, 0, 0);
        }
        return m_softList;
    };

    // Under the glows (m_first): the fills and the secondary components; the glows (into the
    // layers); over the glows (m_second): the crisp lines, the lead-ins, the stems and the rings.
    for (std::size_t index = 0; index < list.size(); ++index) {
        VoiceWaveMember &m = *list[index];
        const WaveFrame &f = m_frames[index];
        const QColor color = colorOf(m.identity);
        g.buildPoints(m, samples, W, mid, ease);
        const std::size_t n = g.count(), start = g.startIndex();
        if (f.level <= 0) {
            const std::size_t k = f.flat ? 0 : g.polyline(m, 0, 0, 0, n);
            if (f.flat) {
                const QPointF line[2] = {QPointF(0, mid), QPointF(W, mid)};
                m_first.strokeGraph(line, 2, 1.2, waveInk(color, 0.4));
            } else {
                m_first.strokeGraph(g.line(), k, 1.2, waveInk(color, 0.4));
            }
            continue;
        }
        for (std::size_t j : {std::size_t(2), std::size_t(1)}) {
            const std::size_t k = g.polyline(m, j, f.amplitude, start, n);
            m_first.strokeGraph(g.line(), k, voice_wave::kComponents[j].strokeWidth,
                                waveInk(color, voice_wave::kComponents[j].opacity * (0.5 * f.level + 0.5)));
        }
        if (start > 0) {
            // The lead-in: the line's points up to where the wave takes over, on the baseline.
            const std::size_t k = g.polyline(m, 0, 0, 0, start + 1);
            if (m_blur)
                softLayer().strokeGraph(g.line(), k, 3, waveInk(color, 0.22 * f.level + 0.18));
            m_second.strokeGraph(g.line(), k, 1.6, waveInk(color, 0.35 * f.level + 0.6));
        }
        // The fill between the main wave and its baseline, its glow, the crisp line over both.
        const std::size_t k = g.polyline(m, 0, f.amplitude, start, n);
        m_first.fillBetween(g.line(), g.baselines() + start, k, waveInk(color, 1), 0.2 * f.level + 0.22,
                            m_rowAlpha.data(), rows, H);
        if (m_blur)
            glowLayer().strokeGraph(g.line(), k, 6 * f.level + 4, waveInk(color, 0.35 * f.level + 0.25));
        m_second.strokeGraph(g.line(), k, 0.8 * f.level + 2.4, waveInk(color, 0.25 * f.level + 0.75));
        if (f.l > 0.01) {
            const std::size_t s = g.stem(m, f.cx, f.cy - f.cr - 4, W, mid, f.amplitude, f.level);
            const double fade = std::min(1.0, f.level / 0.05);
            if (s && m_blur)
                softLayer().strokeGraph(g.line(), s, 3, waveInk(color, (0.22 * f.level + 0.18) * f.l * fade));
            if (s)
                m_second.strokeGraph(g.line(), s, 1.6, waveInk(color, f.l * fade * (0.35 * f.level + 0.6)));
        }
        const auto rings = [&](double x, double y, double r, double b) {
            const voice_wave::RingsGeometry geo = voice_wave::ringsFor(r, b, m.ringPhase);
            if (!geo.drawn)
                return;
            if (m_blur)
                softLayer().strokeCircle(QPointF(x, y), geo.halo.radius, 4, waveInk(color, geo.halo.opacity));
            for (const voice_wave::RingGeometry &ring : geo.travelling)
                m_second.strokeCircle(QPointF(x, y), ring.radius, ring.width, waveInk(color, ring.opacity));
            m_second.strokeCircle(QPointF(x, y), geo.steady.radius, geo.steady.width, waveInk(color, geo.steady.opacity));
        };
        if (f.a > 0.01)
            rings(f.ox, f.oy, f.r, f.a * f.level);
        if (f.l > 0.01)
            rings(f.cx, f.cy, f.cr, f.level * f.l);
    }

    if (!m_strips)
        m_strips = std::make_unique<voice_wave::WaveStrips>();
    // The layers' strokes and the picture under the glows in one run; then the layers' blurs,
    // their rows and columns cut over the threads; then the glows (both layers in one composite,
    // the soft one under the glow) and the picture over them.
    voice_wave::WavePass passes[3];
    int passCount = 0;
    if (glowImage)
        passes[passCount++] = {&m_glowList, glowImage, {}};
    if (softImage)
        passes[passCount++] = {&m_softList, softImage, {}};
    const int layerCount = passCount;
    passes[passCount++] = {&m_first, target, {}};
    m_strips->draw(passes, passCount);
    WaveBlurLayer *blurs[2];
    QRect drawn[2];
    for (int i = 0; i < layerCount; ++i) {
        blurs[i] = passes[i].list == &m_glowList ? &m_glow : &m_soft;
        drawn[i] = passes[i].touched;
    }
    if (m_strips->helpers() > 0) {
        WaveBlurLayer::finishTogether(blurs, drawn, layerCount, m_strips->workers());
    } else {
        for (int i = 0; i < layerCount; ++i)
            blurs[i]->finish(drawn[i]);
    }
    if (glowImage) {
        if (softImage)
            m_glow.absorb(m_soft);
        m_second.drawHalfUnder(m_glow.image(), m_glow.band());
    } else if (softImage) {
        m_second.drawHalfUnder(m_soft.image(), m_soft.band());
    }
    voice_wave::WavePass over{&m_second, target, {}};
    m_strips->draw(&over, 1);
    m_first.clear();
    m_second.clear();
    m_glowList.clear();
    m_softList.clear();
    if (surface)
        return;
    m_layerDrawn = passes[layerCount].touched.united(over.touched);
    if (m_layerDrawn.isEmpty())
        return;
    m_layer.setDevicePixelRatio(dpr);
    p.save();
    p.resetTransform();
    // In bands of 64 pixel rows: the painter's engine hands any larger blend to its thread pool and
    // waits for it, which on a busy machine costs more than the blend.
    constexpr int kBand = 64;
    for (int top = m_layerDrawn.top(); top <= m_layerDrawn.bottom(); top += kBand) {
        const QRect band(m_layerDrawn.left(), top, m_layerDrawn.width(), std::min(kBand, m_layerDrawn.bottom() + 1 - top));
        p.drawImage(QPointF((region.left() + band.left()) / dpr, (region.top() + band.top()) / dpr), m_layer, QRectF(band));
    }
    p.restore();
    // Cleared for the next frame where this one drew.
    for (int y = m_layerDrawn.top(); y <= m_layerDrawn.bottom(); ++y)
        std::memset(m_layer.scanLine(y) + 4 * m_layerDrawn.left(), 0, 4 * std::size_t(m_layerDrawn.width()));
}
