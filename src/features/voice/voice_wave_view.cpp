#include "features/voice/voice_wave_view.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/context/app_context.h"
#include "core/media/plugin/voice_levels.h"
#include "core/voice_view/wave_origins.h"
#include "features/home/home_window_watcher.h"
#include "features/voice/voice_wave_legend.h"
#include "features/voice/voice_wave_stage.h"
#include "kit/desktop/reduced_motion.h"

using voice_wave::kInkReach;
using voice_wave::kRingReach;
using voice_wave::VoiceWaveMember;
using voice_wave::VoiceWaveRect;
using voice_wave::waveAmplitude;
using voice_wave::WaveGeometry;
using voice_wave::waveRows;

namespace {
// The paint list by level, quietest first; in place, keeping the order of equals (the list is
// nearly sorted from the frame before).
void sortByLevel(std::vector<VoiceWaveMember *> &list)
{
    for (std::size_t i = 1; i < list.size(); ++i)
        for (std::size_t j = i; j > 0 && list[j]->level() < list[j - 1]->level(); --j)
            std::swap(list[j], list[j - 1]);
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
    m_legendHeight = layWaveLegend(m_chips, width(), height(), rightToLeft());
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
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        m_rings.clear(); // made again in the new colours
        repaintWaves();
    }
    QWidget::changeEvent(event);
}

void VoiceWaveView::updateActive()
{
    if (!m_engine)
        return;
    // Reduced motion: the waves stand still (a frame is drawn when asked, none runs).
    m_engine->setActive(isVisible() && !m_windowHidden && !m_inputs.members.isEmpty() && !desktop::reducedMotion());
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
        // What the frame about to be drawn inks (the rows its waves reach at their levels, the
        // stems and rings at the chips) and what the last one did.
        const QRect area = waveArea();
        const double mid = area.height() / 2.0;
        QRectF next;
        for (VoiceWaveMember *m : m_engine->paintList()) {
            const double level = m->level(), amplitude = waveAmplitude(level, mid);
            next |= waveRows(*m, level, amplitude, mid, area.width());
            WaveLegendChip *chip = m->anchorWeight > 0 && level > 0 ? chipOf(m->identity) : nullptr;
            if (chip)
                next |= QRectF(QPointF(chip->x() - kRingReach, mid - amplitude - kInkReach),
                               QPointF(area.width(), chip->geometry().bottom() + kRingReach));
        }
        update(next.toAlignedRect().united(m_drawn).intersected(rect()));
        return;
    }
    // On the stage: the wave area and the avatars the waves start at, and what the last frame drew.
    QRect box(m_stage->mapFromGlobal(mapToGlobal(QPoint(0, 0))), size());
    for (VoiceWaveMember *m : m_engine->paintList())
        if (m->originWeight > 0)
            box = box.united(QRect(m_stage->mapFromGlobal(m->originRect.toRect().topLeft().toPoint()),
                                   m->originRect.toRect().size().toSize())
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

namespace {

// Kept ring pictures: past this many they are all dropped and made again as frames need them.
constexpr std::size_t kMaxRingPictures = 512;
// Ring pictures are made at radii of whole half points and widths of quarter points.
constexpr double kRingRadiusSteps = 2;
constexpr double kRingWidthSteps = 4;
// The glows' spread (points): the glow under a wave, the softer one of lead-ins, stems and halos.
constexpr double kGlowSpread = 7;
constexpr double kSoftSpread = 3.5;
// The quarter-size picture is laid on in bands of this many surface pixel rows: the painter's
// engine hands a larger blend to its thread pool and waits for it (bands of 64 rows, scaled up
// four times, still went there for a third of the pool's time).
constexpr int kLayBand = 32;
// The fills take every third point of a wave (a point per 12 px, 3 px of their picture), the glows
// every fourth (2 px of theirs).
constexpr std::size_t kQuarterStep = 3;
constexpr std::size_t kEighthStep = 4;
// Lines up to this wide (pixels) are drawn as one; wider ones as several at most kLineApart
// pixels apart.
constexpr double kOneLineWidth = 1.5;
constexpr double kLineApart = 0.5;
// The share of a pixel an outer line's antialiased edge lays beyond the line's width.
constexpr double kLineEdge = 0.5;
constexpr double kLineOverlap = 0.8;

QColor inkOf(const QColor &c, double opacity)
{
    QColor ink = c;
    ink.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return ink;
}

// The cover across a stroke `width` wide blurred by `spread`, at `d` from its middle.
double blurredCover(double d, double width, double spread)
{
    const double k = 1 / (spread * std::numbers::sqrt2);
    return 0.5 * (std::erf((d + width / 2) * k) - std::erf((d - width / 2) * k));
}

// The points of the line through `points` (`n` of them, every `step`th and the last) and their
// unit normals, made once for all the copies of a line moved across it.
void pickLine(const QPointF *points, std::size_t n, std::size_t step, VoiceWaveView::LineScratch &line)
{
    line.at.clear();
    line.across.clear();
    for (std::size_t i = 0; i < n; i += step) {
        const QPointF d = points[std::min(i + step, n - 1)] - points[i >= step ? i - step : 0];
        const double length = std::hypot(d.x(), d.y());
        line.at.push_back(points[i]);
        line.across.push_back(length > 0 ? QPointF(-d.y(), d.x()) / length : QPointF());
        if (i + step >= n && i != n - 1)
            i = n - 1 - step; // the last point too
    }
}

// The picked line moved `offset` along its normals, drawn with the painter's pen.
void drawMoved(QPainter &q, VoiceWaveView::LineScratch &line, double offset)
{
    line.out.resize(line.at.size());
    for (std::size_t i = 0; i < line.at.size(); ++i)
        line.out[i] = line.at[i] + line.across[i] * offset;
    q.drawPolyline(line.out.data(), int(line.out.size()));
}

// A line of `width` (points) as lines a pixel of the painter's picture wide (`pixel` points): the
// painter's engine draws those on this thread in one pass each, where a wider stroke or its
// outline filled is rasterized in pieces handed to the engine's thread pool (measured: filling
// the outlines cost four times the processor time of these lines). A line up to one and a half
// pixels wide is one such line at the share of the pixel it covers. A wider one is several, their
// middles at most half a pixel apart across the width less what their edges reach past it, so
// that their antialiased edges overlap evenly (no stripes along the line); each is inked so that
// the ones over a pixel together lay `opacity` on it.
void thinLine(QPainter &q, const QPointF *points, std::size_t n, std::size_t step, const QColor &c, double opacity,
              double width, double pixel, VoiceWaveView::LineScratch &scratch)
{
    if (n < 2 || opacity <= 0)
        return;
    pickLine(points, n, step, scratch);
    const double across = width / pixel; // pixels
    if (across <= kOneLineWidth) {
        q.setPen(QPen(inkOf(c, opacity * std::min(1.0, across)), 0));
        drawMoved(q, scratch, 0);
        return;
    }
    const double span = width - kLineEdge * pixel; // between the outer lines' middles
    const int lines = 1 + int(std::ceil(span / (kLineApart * pixel)));
    const double apart = span / (lines - 1);
    // About pixel / apart lines lie over each pixel of the line's middle, unevenly: they lay as
    // much as kLineOverlap times as many evenly inked ones would.
    const double each = 1 - std::pow(1 - std::clamp(opacity, 0.0, 1.0), apart / (kLineOverlap * pixel));
    q.setPen(QPen(inkOf(c, each), 0));
    for (int i = 0; i < lines; ++i)
        drawMoved(q, scratch, (i - (lines - 1) / 2.0) * apart);
}

// A line of `width` blurred by `spread`: lines a pixel wide side by side across the blur's reach,
// each in the blurred line's cover at its distance; laid on from an eighth-size picture (a pixel
// about the blur's spread) they are soft.
// Gives the part of the painter's space it reached.
QRectF glowLine(QPainter &q, const QPointF *points, std::size_t n, std::size_t step, const QColor &c, double opacity,
                double width, double spread, double pixel, VoiceWaveView::LineScratch &scratch)
{
    if (n < 2 || opacity <= 0)
        return {};
    pickLine(points, n, step, scratch);
    const double apart = pixel;
    const double reach = width / 2 + 2 * spread;
    const auto [left, right] =
        std::minmax_element(scratch.at.begin(), scratch.at.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    const auto [top, bottom] =
        std::minmax_element(scratch.at.begin(), scratch.at.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    const int side = int(std::floor(reach / apart));
    for (int i = -side; i <= side; ++i) {
        const double d = i * apart;
        const double cover = std::clamp(opacity, 0.0, 1.0) * blurredCover(d, width, spread);
        if (cover < 0.004)
            continue;
        q.setPen(QPen(inkOf(c, cover), 0));
        drawMoved(q, scratch, d);
    }
    return QRectF(QPointF(left->x(), top->y()), QPointF(right->x(), bottom->y()))
        .adjusted(-reach, -reach, reach, reach);
}

// A glow laid over others adds up with them to at most this many times its own cover (or keeps
// what was there): about what the lines of waves lying on each other, stroked together and blurred
// once, would lay (a glow's cover is its line's opacity, 0.25-0.6, times the blurred line's).
constexpr int kGlowStackTenths = 24;

// Lays one wave's glows (`one`, within `within`) over the glows of the waves under it and clears
// them from `one`, the cover bounded as above. Many waves meeting their baseline at its ends glow
// there as one strong glow does, mostly in the upper waves' colours, not as a wide flat band of
// all their colours added up.
void layGlow(QImage &one, QImage &glows, QRect within)
{
    for (int y = within.top(); y <= within.bottom(); ++y) {
        auto *from = reinterpret_cast<QRgb *>(one.scanLine(y));
        auto *to = reinterpret_cast<QRgb *>(glows.scanLine(y));
        for (int x = within.left(); x <= within.right(); ++x) {
            const QRgb s = from[x];
            const int sa = qAlpha(s);
            if (sa == 0)
                continue;
            from[x] = 0;
            const QRgb d = to[x];
            const int da = qAlpha(d), keep = 255 - sa;
            const int most = std::min(sa + da * keep / 255, std::max(da, sa * kGlowStackTenths / 10));
            // The upper glow whole, then as much of the ones under it as the cover leaves room for.
            const auto mix = [&](int sc, int dc) { return da ? sc + dc * (most - sa) / da : sc; };
            to[x] = qRgba(mix(qRed(s), qRed(d)), mix(qGreen(s), qGreen(d)), mix(qBlue(s), qBlue(d)), most);
        }
    }
}

} // namespace

const QImage &VoiceWaveView::ringPicture(QRgb color, double radius, double width, bool soft, qreal dpr)
{
    if (dpr != m_ringsDpr) {
        m_rings.clear();
        m_ringsDpr = dpr;
    }
    const auto rq = quint64(std::clamp<long>(std::lround(radius * kRingRadiusSteps), 0, 0xffff));
    const auto wq = quint64(std::clamp<long>(std::lround(width * kRingWidthSteps), 1, 0x7fff));
    const quint64 key = (quint64(color) << 32) | (rq << 16) | (wq << 1) | (soft ? 1 : 0);
    const auto it = m_rings.find(key);
    if (it != m_rings.end())
        return it->second;
    if (m_rings.size() >= kMaxRingPictures)
        m_rings.clear();
    const double r = double(rq) / kRingRadiusSteps, w = double(wq) / kRingWidthSteps;
    const double reach = r + w / 2 + (soft ? 3 * kSoftSpread : 0) + 1;
    const int side = int(std::ceil(2 * reach * dpr));
    QImage art(side, side, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    art.setDevicePixelRatio(dpr);
    QPainter a(&art);
    a.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / (2 * dpr), side / (2 * dpr));
    const QColor ink = QColor::fromRgb(color);
    if (soft) {
        // The ring blurred, by its cover at each distance from the centre.
        QRadialGradient g(c, reach);
        constexpr int kStops = 24;
        for (int i = 0; i <= kStops; ++i) {
            const double d = reach * i / kStops;
            g.setColorAt(double(i) / kStops, inkOf(ink, blurredCover(d - r, w, kSoftSpread)));
        }
        a.setPen(Qt::NoPen);
        a.setBrush(g);
        a.drawEllipse(c, reach, reach);
    } else {
        a.setPen(QPen(ink, w));
        a.setBrush(Qt::NoBrush);
        a.drawEllipse(c, r, r);
    }
    a.end();
    return m_rings.emplace(key, std::move(art)).first->second;
}

void VoiceWaveView::layRing(QPainter &p, QRgb color, double x, double y, double radius, double width, bool soft,
                            double opacity, qreal dpr)
{
    if (opacity <= 0.002 || radius <= 0)
        return;
    const QImage &art = ringPicture(color, radius, width, soft, dpr);
    const double half = art.width() / (2 * dpr);
    p.setOpacity(std::min(opacity, 1.0));
    p.drawImage(QPointF(x - half, y - half), art);
    p.setOpacity(1);
}

void VoiceWaveView::paintPanel(QPainter &p, double W, double H, const QRectF &bounds)
{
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
    QRectF ink; // what this frame inks of it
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
        f.amplitude = waveAmplitude(f.level, mid);
        ink |= waveRows(m, f.level, f.amplitude, mid, W);
        if (f.l > 0) { // the stem leaves the chip, under the panel
            const double reach = f.cr + 12;
            extent = extent.united(QRectF(f.cx - reach, f.cy - reach, 2 * reach, 2 * reach));
            ink |= QRectF(QPointF(f.cx - f.cr - kRingReach, mid - f.amplitude - kInkReach),
                          QPointF(std::max(W, f.cx + f.cr + kRingReach), f.cy + f.cr + kRingReach));
        }
        if (f.a > 0) {
            const double reach = f.r + 12;
            const QRectF avatar(QPointF(std::min(m.x0, f.ox - reach), std::min({f.oy - reach, m.y0, m.y1}) - 4),
                                QPointF(f.ox + reach, std::max({f.oy + reach, m.y0, m.y1}) + 4));
            extent = extent.united(avatar);
            ink |= avatar.adjusted(-kRingReach, -kRingReach, kRingReach, kRingReach);
        }
        m_frames.push_back(f);
    }

    const QTransform world = p.worldTransform();
    const double dpr = p.device() ? p.device()->devicePixelRatio() : 1.0;
    const QRectF onSurface = world.mapRect(extent).intersected(bounds);
    const QRect whole = QRectF(onSurface.topLeft() * dpr, onSurface.size() * dpr).toAlignedRect();
    // Only the part this frame inks is drawn and laid on, on the grid of the eighth-size picture
    // the whole would be drawn on (the same pixels there as the whole's).
    const QRectF inkOnSurface = world.mapRect(ink).intersected(onSurface);
    const QRect tight = QRectF(inkOnSurface.topLeft() * dpr, inkOnSurface.size() * dpr).toAlignedRect();
    const auto down = [](int v, int from) { return from + (v - from) / 8 * 8; };
    const QRect region = tight.isEmpty()
                             ? QRect()
                             : QRect(QPoint(down(tight.left(), whole.left()), down(tight.top(), whole.top())),
                                     QPoint(tight.right(), tight.bottom()))
                                   .intersected(whole);
    m_drawn = QRectF(region.topLeft() / dpr, region.size() / dpr).toAlignedRect();
    if (region.isEmpty())
        return;

    // The fills and the glows: one picture at a quarter of the surface's pixels each way, cleared
    // where this frame uses it.
    const QSize quarter((region.width() + 3) / 4 + 1, (region.height() + 3) / 4 + 1);
    if (m_quarter.width() < quarter.width() || m_quarter.height() < quarter.height()) {
        m_quarter = QImage(quarter.expandedTo(m_quarter.size()) + QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
        ++m_layerGrowths;
    }
    for (int y = 0; y < quarter.height(); ++y)
        std::memset(m_quarter.scanLine(y), 0, 4 * std::size_t(quarter.width()));
    // The glows: one picture at an eighth, laid into that one.
    const QSize eighth((region.width() + 7) / 8 + 1, (region.height() + 7) / 8 + 1);
    if (m_eighth.width() < eighth.width() || m_eighth.height() < eighth.height()) {
        m_eighth = QImage(eighth.expandedTo(m_eighth.size()) + QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
        ++m_layerGrowths;
    }
    for (int y = 0; y < eighth.height(); ++y)
        std::memset(m_eighth.scanLine(y), 0, 4 * std::size_t(eighth.width()));
    // Each wave's glows first, on their own: layGlow() leaves it clear.
    if (m_glowOne.size() != m_eighth.size()) {
        m_glowOne = QImage(m_eighth.size(), QImage::Format_ARGB32_Premultiplied);
        m_glowOne.fill(Qt::transparent);
    }
    bool inked = false;
    const double eighthPixel = 8 / dpr; // a pixel of the eighth-size picture, in points
    const QTransform toSurface =
        world * QTransform::fromScale(dpr, dpr) * QTransform::fromTranslate(-region.left(), -region.top());
    {
        // The fills' edges lie under the lines and are softened by the scale to the surface: filled
        // without antialiasing, a fill is a span a row, where an antialiased one is a span a pixel
        // along its edge.
        QPainter q(&m_quarter);
        q.setClipRect(QRect(QPoint(0, 0), quarter));
        q.setTransform(toSurface * QTransform::fromScale(0.25, 0.25));
        const QTransform toEighth = toSurface * QTransform::fromScale(0.125, 0.125);
        // The fill's strength from the top of the panel to its bottom (full near the edges,
        // nothing at the middle).
        const double t0 = 0.5 - 0.42, t1 = 0.5 + 0.42;
        for (std::size_t index = 0; index < list.size(); ++index) {
            VoiceWaveMember &m = *list[index];
            const WaveFrame &f = m_frames[index];
            if (f.level <= 0)
                continue;
            inked = true;
            const QColor color = colorOf(m.identity);
            g.buildPoints(m, samples, W, mid, ease);
            const std::size_t n = g.count(), start = g.startIndex();
            const std::size_t k = g.polyline(m, 0, f.amplitude, start, n);
            // The fill between the main wave and its baseline.
            m_fillPoints.clear();
            for (std::size_t i = 0; i < k; i += kQuarterStep)
                m_fillPoints.push_back(g.line()[i]);
            m_fillPoints.push_back(g.line()[k - 1]);
            m_fillPoints.push_back(QPointF(g.x(start + k - 1), g.baseline(start + k - 1)));
            for (std::size_t i = k; i-- > 0;)
                if (i % kQuarterStep == 0)
                    m_fillPoints.push_back(QPointF(g.x(start + i), g.baseline(start + i)));
            QLinearGradient fill(0, 0, 0, H);
            const double strength = 0.2 * f.level + 0.22;
            fill.setColorAt(0, inkOf(color, strength));
            fill.setColorAt(t0, inkOf(color, strength));
            fill.setColorAt(0.5, inkOf(color, 0));
            fill.setColorAt(t1, inkOf(color, strength));
            fill.setColorAt(1, inkOf(color, strength));
            q.setPen(Qt::NoPen);
            q.setBrush(fill);
            q.drawPolygon(m_fillPoints.data(), int(m_fillPoints.size()));
            if (!m_blur)
                continue;
            QPainter e(&m_glowOne);
            e.setRenderHint(QPainter::Antialiasing);
            e.setClipRect(QRect(QPoint(0, 0), eighth));
            e.setTransform(toEighth);
            QRectF reached = glowLine(e, g.line(), k, kEighthStep, color, 0.35 * f.level + 0.25, 6 * f.level + 4,
                                      kGlowSpread, eighthPixel, m_offsetPoints);
            if (start > 0) {
                const std::size_t lead = g.polyline(m, 0, 0, 0, start + 1);
                reached |= glowLine(e, g.line(), lead, kEighthStep, color, 0.22 * f.level + 0.18, 3, kSoftSpread,
                                    eighthPixel, m_offsetPoints);
            }
            if (f.l > 0.01) {
                const std::size_t s = g.stem(m, f.cx, f.cy - f.cr - 4, W, mid, f.amplitude, f.level);
                const double fade = std::min(1.0, f.level / 0.05);
                if (s)
                    reached |= glowLine(e, g.line(), s, kEighthStep, color, (0.22 * f.level + 0.18) * f.l * fade, 3,
                                        kSoftSpread, eighthPixel, m_offsetPoints);
            }
            e.end();
            layGlow(m_glowOne, m_eighth,
                    toEighth.mapRect(reached).toAlignedRect().adjusted(-1, -1, 1, 1) & QRect(QPoint(0, 0), eighth));
        }
        if (inked && m_blur) {
            // The glows over the fills, scaled up with bilinear sampling, in bands of rows.
            q.resetTransform();
            q.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF target(0, 0, 2 * eighth.width(), 2 * eighth.height());
            const QRectF source(0, 0, eighth.width(), eighth.height());
            for (int top = 0; top < quarter.height(); top += kLayBand) {
                q.setClipRect(QRect(0, top, quarter.width(), std::min(kLayBand, quarter.height() - top)));
                q.drawImage(target, m_eighth, source);
            }
        }
    }
    // The fills and glows laid on the surface once, scaled up with bilinear sampling, in bands of
    // rows.
    if (inked) {
        p.save();
        p.resetTransform();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF target(region.left() / dpr, region.top() / dpr, 4 * quarter.width() / dpr,
                            4 * quarter.height() / dpr);
        const QRectF source(0, 0, quarter.width(), quarter.height());
        for (int top = region.top(); top <= region.bottom(); top += kLayBand) {
            const int rows = std::min(kLayBand, region.bottom() + 1 - top);
            p.save();
            p.setClipRect(QRectF(region.left() / dpr, top / dpr, region.width() / dpr, rows / dpr), Qt::IntersectClip);
            p.drawImage(target, m_quarter, source);
            p.restore();
        }
        p.restore();
    }
    // The lines over them at the surface's own pixels, crisp.
    const double pixel = 1 / dpr;
    p.save();
    p.resetTransform();
    p.setClipRect(QRectF(region.left() / dpr, region.top() / dpr, region.width() / dpr, region.height() / dpr),
                  Qt::IntersectClip);
    p.setTransform(world);
    p.setBrush(Qt::NoBrush);
    for (std::size_t index = 0; index < list.size(); ++index) {
        VoiceWaveMember &m = *list[index];
        const WaveFrame &f = m_frames[index];
        const QColor color = colorOf(m.identity);
        g.buildPoints(m, samples, W, mid, ease);
        const std::size_t n = g.count(), start = g.startIndex();
        if (f.level <= 0) {
            if (f.flat) {
                const QPointF line[2] = {QPointF(0, mid), QPointF(W, mid)};
                thinLine(p, line, 2, 1, color, 0.4, 1.2, pixel, m_offsetPoints);
            } else {
                thinLine(p, g.line(), g.polyline(m, 0, 0, 0, n), 1, color, 0.4, 1.2, pixel, m_offsetPoints);
            }
            continue;
        }
        for (std::size_t j : {std::size_t(2), std::size_t(1)})
            thinLine(p, g.line(), g.polyline(m, j, f.amplitude, start, n), 1, color,
                     voice_wave::kComponents[j].opacity * (0.5 * f.level + 0.5), voice_wave::kComponents[j].strokeWidth,
                     pixel, m_offsetPoints);
        if (start > 0) // the lead-in: the line's points up to where the wave takes over, on the baseline
            thinLine(p, g.line(), g.polyline(m, 0, 0, 0, start + 1), 1, color, 0.35 * f.level + 0.6, 1.6, pixel,
                     m_offsetPoints);
        thinLine(p, g.line(), g.polyline(m, 0, f.amplitude, start, n), 1, color, 0.25 * f.level + 0.75,
                 0.8 * f.level + 2.4, pixel, m_offsetPoints);
        if (f.l > 0.01) {
            const std::size_t s = g.stem(m, f.cx, f.cy - f.cr - 4, W, mid, f.amplitude, f.level);
            const double fade = std::min(1.0, f.level / 0.05);
            thinLine(p, g.line(), s, 1, color, f.l * fade * (0.35 * f.level + 0.6), 1.6, pixel, m_offsetPoints);
        }
    }
    p.restore();

    // The rings round the avatars, at the surface's pixels.
    for (std::size_t index = 0; index < list.size(); ++index) {
        VoiceWaveMember &m = *list[index];
        const WaveFrame &f = m_frames[index];
        if (f.level <= 0)
            continue;
        const QColor color = colorOf(m.identity);
        const QRgb rgb = color.rgb();
        const auto rings = [&](double x, double y, double r, double b) {
            const voice_wave::RingsGeometry geo = voice_wave::ringsFor(r, b, m.ringPhase);
            if (!geo.drawn)
                return;
            if (m_blur)
                layRing(p, rgb, x, y, geo.halo.radius, geo.halo.width, true, geo.halo.opacity, dpr);
            for (const voice_wave::RingGeometry &ring : geo.travelling)
                layRing(p, rgb, x, y, ring.radius, ring.width, false, ring.opacity, dpr);
            layRing(p, rgb, x, y, geo.steady.radius, geo.steady.width, false, geo.steady.opacity, dpr);
        };
        if (f.a > 0.01)
            rings(f.ox, f.oy, f.r, f.a * f.level);
        if (f.l > 0.01)
            rings(f.cx, f.cy, f.cr, f.level * f.l);
    }
}
