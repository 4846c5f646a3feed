/*
 * Evaluates an easing curve and gates a view's frame callback on whether the view shows and wants
 * more. wake() sets the wish and sync() starts the ticker if the view is visible; each tick then
 * stores the callback's answer as the new wish and stops on false. Hiding the view stops the
 * ticker but keeps the wish, so showing it again resumes the frames.
 */
#include "features/sparks/sparks_motion.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

#include "core/base/frame_ticker.h"

double sparks::easeOutCubic(double x)
{
    // The cubic Bezier from (0, 0) to (1, 1) with control points (0.215, 0.61) and (0.355, 1),
    // solved for the parameter whose x is `x` (Newton steps, then bisection where they stall).
    x = std::clamp(x, 0.0, 1.0);
    constexpr double x1 = 0.215, y1 = 0.61, x2 = 0.355, y2 = 1.0;
    const auto bez = [](double t, double a, double b) {
        const double u = 1 - t;
        return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
    };
    const auto slope = [](double t, double a, double b) {
        const double u = 1 - t;
        return 3 * u * u * a + 6 * u * t * (b - a) + 3 * t * t * (1 - b);
    };
    // On this curve x rises with t all the way, so just one t fits. For x = 0.5 it is about 0.665,
    // which gives a y of about 0.875.
    double t = x;
    for (int i = 0; i < 8; ++i) {
        const double d = slope(t, x1, x2);
        if (std::abs(d) < 1e-6)
            break;
        t = std::clamp(t - (bez(t, x1, x2) - x) / d, 0.0, 1.0);
    }
    if (std::abs(bez(t, x1, x2) - x) > 1e-5) {
        double lo = 0, hi = 1;
        // Forty halvings narrow the range to under 1e-12.
        for (int i = 0; i < 40; ++i) {
            t = (lo + hi) / 2;
            (bez(t, x1, x2) < x ? lo : hi) = t;
        }
    }
    return bez(t, y1, y2);
}

SparksFrames::SparksFrames(QWidget *view, SparksMotion motion, std::function<bool(double)> frame,
                           std::chrono::milliseconds interval)
    : QObject(view), m_view(view), m_motion(motion), m_frame(std::move(frame))
{
    // Without motion there is no ticker and no event filter, and wake() leads to no frame.
    if (!m_motion.moves())
        return;
    m_ticker = new FrameTicker(
        *m_motion.timers, *m_motion.clock,
        [this](double dt) {
            if (!m_view || !m_view->isVisible()) {
                m_ticker->stop();
                return;
            }
            // The answer overwrites the wish, so a wake() made inside the callback is lost if the
            // callback then returns false.
            m_wanted = m_frame(dt * 1000.0);
            if (!m_wanted)
                m_ticker->stop();
        },
        this);
    m_ticker->setInterval(interval);
    view->installEventFilter(this);
}

SparksFrames::~SparksFrames() = default;

void SparksFrames::wake()
{
    m_wanted = true;
    sync();
}

bool SparksFrames::running() const
{
    return m_ticker && m_ticker->running();
}

bool SparksFrames::eventFilter(QObject *watched, QEvent *event)
{
    // A minimised window's views get a hide event but stay "visible": the event decides.
    if (watched == m_view && event->type() == QEvent::Hide && m_ticker)
        m_ticker->stop();
    else if (watched == m_view && event->type() == QEvent::Show)
        sync();
    return QObject::eventFilter(watched, event);
}

void SparksFrames::sync()
{
    if (!m_ticker)
        return;
    if (m_wanted && m_view && m_view->isVisible())
        m_ticker->start();
    else
        m_ticker->stop();
}
