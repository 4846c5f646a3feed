#include "features/voice/voice_bubble_chart.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <numbers>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/voice_view/bubble_link.h"
#include "core/voice_view/bubble_transform.h"
#include "features/home/home_window_watcher.h"
#include "features/voice/voice_bubble_painter.h"
#include "kit/desktop/reduced_motion.h"

using voice_view::BubbleChart;
using voice_view::BubbleParticipant;

namespace {
// Members louder than this count as speaking for the frame rate.
constexpr double kBubbleLoudEnergy = 0.08;
// Up to this many speaking members the chart runs at the full frame rate (60 a second: the chart's
// own changes, its motion steps and its ticks, came more often); more run at half of it.
constexpr int kBubbleFullRate = 8;
constexpr std::chrono::milliseconds kBubbleFullRateFrame{16};
constexpr std::chrono::milliseconds kBubbleHalfRateFrame{33};
} // namespace

VoiceBubbleChart::VoiceBubbleChart(AppContext &app, std::shared_ptr<voice_view::BubbleMemory> memory, QWidget *parent)
    : QWidget(parent), m_appGuard(&app), m_app(&app),
      m_chart(std::make_unique<BubbleChart>(app.timers(), app.clock(), std::move(memory))),
      m_painter(std::make_unique<VoiceBubblePainter>())
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_chart->setReducedMotion(desktop::reducedMotion());
    m_chart->setRebuild([this] { requestFrame(); });
    m_chart->setWeaponOf([this](const QString &identity) -> std::optional<QString> {
        return m_weaponOf ? m_weaponOf(userOf(identity)) : std::nullopt;
    });
    m_watcher = new HomeWindowWatcher(
        this,
        [this](HomeWindowWatcher::Lifecycle lifecycle) {
            m_windowAsleep = lifecycle != HomeWindowWatcher::Lifecycle::resumed;
            updatePaused();
        },
        [] {}, this);
    m_chart->setPaused(true); // until shown
    m_chart->start();
}

VoiceBubbleChart::~VoiceBubbleChart()
{
    // The window's last events must not reach a chart that is gone.
    delete m_watcher;
    m_watcher = nullptr;
    m_chart->stop();
    m_closing = true;
}

QString VoiceBubbleChart::userOf(const QString &identity) const
{
    const auto it = m_index.constFind(identity);
    if (it == m_index.cend())
        return identity;
    const BubbleMember &m = m_members.at(*it);
    return m.userId.isEmpty() ? m.identity : m.userId;
}

void VoiceBubbleChart::setMembers(const QList<BubbleMember> &members)
{
    if (members == m_members)
        return;
    m_members = members;
    m_index.clear();
    QList<BubbleParticipant> participants;
    QSet<QString> here;
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        const BubbleMember &m = m_members.at(i);
        m_index.insert(m.identity, i);
        here.insert(m.identity);
        participants.append(BubbleParticipant{m.identity, m.local, m.speaking, m.audioLevel});
    }
    m_chart->setParticipants(participants);
    m_painter->retain(here);
    fetchPictures();
    relayout();
    // Only what the change moved or restyled is painted again: a level that keeps a member as lit
    // as before changes no pixel.
    repaintChanged();
}

void VoiceBubbleChart::repaintChanged()
{
    const QRegion changed = m_painter->changedSince(size(), *m_chart, m_members);
    if (!changed.isEmpty())
        update(changed);
}

void VoiceBubbleChart::requestFrame()
{
    if (m_heldFrame || !m_appGuard)
        return; // a frame is due already
    // At most the full frame rate; half of it while more than kBubbleFullRate speak.
    int loud = 0;
    for (const BubbleMember &m : std::as_const(m_members))
        loud += m_chart->energyOf(m.identity) > kBubbleLoudEnergy ? 1 : 0;
    const qint64 now = m_app->clock().nowMs();
    const qint64 gap = (loud > kBubbleFullRate ? kBubbleHalfRateFrame : kBubbleFullRateFrame).count();
    const qint64 wait = gap - (now - m_lastFrameMs);
    if (wait <= 0) {
        m_lastFrameMs = now;
        repaintChanged();
        return;
    }
    m_heldFrame = m_app->timers().start(this, std::chrono::milliseconds(wait), [this] {
        m_heldFrame.reset();
        m_lastFrameMs = m_app->clock().nowMs();
        repaintChanged();
    });
}

void VoiceBubbleChart::setLocalSpeaking(bool speaking)
{
    m_chart->setLocalSpeaking(speaking);
}

void VoiceBubbleChart::setSpeaking(const QHash<QString, bool> &speaking)
{
    m_chart->setSpeaking(speaking);
}

void VoiceBubbleChart::setWeaponOf(std::function<std::optional<QString>(const QString &)> weaponOf)
{
    m_weaponOf = std::move(weaponOf);
    update();
}

void VoiceBubbleChart::setLink(std::unique_ptr<voice_view::ActivityLink> link)
{
    m_chart->setLink(std::move(link));
}

void VoiceBubbleChart::setMemberMenu(std::function<void(const QString &, QPoint)> menu)
{
    m_menu = std::move(menu);
}

void VoiceBubbleChart::setBlur(bool on)
{
    m_painter->setBlur(on);
}

void VoiceBubbleChart::fetchPictures()
{
    if (!m_appGuard)
        return;
    for (const BubbleMember &m : std::as_const(m_members)) {
        if (!m.avatarUrl || m.avatarUrl->isEmpty() || m_pictures.contains(*m.avatarUrl))
            continue;
        const QString url = *m.avatarUrl;
        m_pictures.insert(url, QImage());
        m_app->ui().images().fetch(QUrl(url), this, [this, url](const QImage &image) {
            if (image.isNull())
                return;
            m_pictures.insert(url, image);
            update();
        });
    }
}

void VoiceBubbleChart::relayout()
{
    const QSizeF box = size();
    m_chart->setBox(box);
    const auto [maxR, minR] = BubbleChart::radiiFor(box, int(m_members.size()));
    m_chart->setRadii(minR, maxR);
    // New members are placed by the chart's next tick, about the middle of the box it has then:
    // placed here, before the layout gave the widget its size, they would start in a corner.
    for (const BubbleMember &m : std::as_const(m_members)) {
        m_chart->setLabelHalfWidth(m.identity, m_painter->labelHalfWidth(m, m_chart->radiusFor(m.identity)));
    }
}

void VoiceBubbleChart::updatePaused()
{
    if (!m_closing)
        m_chart->setPaused(m_windowAsleep || !isVisible());
}

void VoiceBubbleChart::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void VoiceBubbleChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_chart->setReducedMotion(desktop::reducedMotion());
    updatePaused();
}

void VoiceBubbleChart::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updatePaused();
}

void VoiceBubbleChart::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_painter->forget(); // made again in the theme's colours
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::LayoutDirectionChange)
        update();
}

void VoiceBubbleChart::paintEvent(QPaintEvent *event)
{
    if (m_members.isEmpty())
        return;
    // The label widths follow the radii: refreshed once per frame, before the next motion step.
    for (const BubbleMember &m : std::as_const(m_members))
        m_chart->setLabelHalfWidth(m.identity, m_painter->labelHalfWidth(m, m_chart->radiusFor(m.identity)));
    m_painter->setRightToLeft(layoutDirection() == Qt::RightToLeft);
    // The chart may have moved on since this paint was asked for: what changed outside the
    // painted region is painted by the next frame.
    const QRegion missed = m_painter->changedSince(size(), *m_chart, m_members) - event->region();
    QPainter p(this);
    m_painter->paint(p, size(), *m_chart, m_members, m_pictures, devicePixelRatioF(),
                     [this] { return m_chart->random().uniform() * 2 * std::numbers::pi; });
    if (!missed.isEmpty())
        update(missed);
}

std::optional<QString> VoiceBubbleChart::bubbleAt(QPointF pos) const
{
    // Topmost first: swinging, then knocked or spinning, then resting, each in reverse list order.
    for (int layer = 2; layer >= 0; --layer)
        for (qsizetype i = m_members.size() - 1; i >= 0; --i) {
            const QString &id = m_members.at(i).identity;
            const int l =
                m_chart->attackOf(id) ? 2 : ((m_chart->velocityOf(id) || m_chart->spins().contains(id)) ? 1 : 0);
            if (l != layer)
                continue;
            const QPointF c = m_chart->positionOf(id).value_or(m_chart->center());
            const auto t = voice_view::bubbleTransform(*m_chart, id);
            const QTransform placed = t ? t->at(c) : QTransform::fromTranslate(c.x(), c.y());
            bool invertible = false;
            const QPointF local = placed.inverted(&invertible).map(pos);
            const double r = m_chart->radiusFor(id);
            if (invertible && local.x() * local.x() + local.y() * local.y() <= r * r)
                return id;
        }
    return std::nullopt;
}

std::optional<QPointF> VoiceBubbleChart::bubbleCenter(const QString &identity) const
{
    if (!m_index.contains(identity))
        return std::nullopt;
    return m_chart->positionOf(identity).value_or(m_chart->center());
}

void VoiceBubbleChart::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    const auto id = bubbleAt(event->position());
    if (!id || !m_chart->localId())
        return QWidget::mouseDoubleClickEvent(event);
    m_chart->attackFromMe(*id);
    event->accept();
}

void VoiceBubbleChart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && m_menu) {
        if (const auto id = bubbleAt(event->position())) {
            const auto it = m_index.constFind(*id);
            const bool own = it != m_index.cend() && m_members.at(*it).local;
            if (!own) {
                m_menu(*id, event->globalPosition().toPoint());
                event->accept();
                return;
            }
        }
    }
    QWidget::mousePressEvent(event);
}
