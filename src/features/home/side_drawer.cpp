/*
 * Covers its window with a dimming layer and slides a fixed-width panel in from one side. A single
 * number drives both, m_shown, from 0 (out) to 1 (in): the animation writes it, place() and
 * paintEvent() read it. open() and close() flip m_open at once, while hiding and closed() wait for
 * the slide to end.
 */
#include "features/home/side_drawer.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "core/theme/app_colors.h"

SideDrawer::SideDrawer(Edge edge, int width, QWidget *window)
    : QWidget(window), m_edge(edge), m_width(width), m_panel(new QWidget(this)), m_layout(new QVBoxLayout(m_panel)),
      m_slide(new QVariantAnimation(this))
{
    m_panel->setObjectName(edge == Edge::start ? QStringLiteral("drawer-start-panel")
                                               : QStringLiteral("drawer-end-panel"));
    m_panel->setAutoFillBackground(true);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_slide->setDuration(int(kSlideDuration.count()));
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shown = v.toReal();
        place();
    });
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        // A finished opening slide arrives here as well and must leave the drawer visible.
        if (!m_open) {
            hide();
            Q_EMIT closed();
        }
    });
    setFocusPolicy(Qt::StrongFocus);
    window->installEventFilter(this);
    hide();
}

bool SideDrawer::isAnimating() const
{
    return m_slide->state() == QAbstractAnimation::Running;
}

void SideDrawer::open()
{
    if (m_open)
        return;
    m_open = true;
    // Resizes are ignored while hidden, so the size is brought up to date here.
    setGeometry(parentWidget()->rect());
    place();
    show();
    raise();
    setFocus();
    Q_EMIT openChanged(true);
    // Stopping midway emits no finished(), so reopening during a closing slide neither hides the
    // drawer nor emits closed(). Starting at m_shown avoids a jump.
    m_slide->stop();
    m_slide->setStartValue(m_shown);
    m_slide->setEndValue(1.0);
    m_slide->start();
}

void SideDrawer::close()
{
    if (!m_open)
        return;
    m_open = false;
    Q_EMIT openChanged(false);
    m_slide->stop();
    m_slide->setStartValue(m_shown);
    m_slide->setEndValue(0.0);
    m_slide->start();
}

void SideDrawer::finishAnimation()
{
    if (!isAnimating())
        return;
    // Jumping to the end still delivers the last value and finished().
    m_slide->setCurrentTime(m_slide->duration());
}

void SideDrawer::place()
{
    const bool atLeft = (m_edge == Edge::start) != (layoutDirection() == Qt::RightToLeft);
    // For a 300 px panel at m_shown 0.25 the offset is 225: x is -225 at the left, or 925 at the
    // right of a 1000 px window.
    const int offset = int((1.0 - m_shown) * m_width);
    const int x = atLeft ? -offset : width() - m_width + offset;
    m_panel->setGeometry(x, 0, m_width, height());
    update();
}

void SideDrawer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(kScrimAlpha * m_shown)));
}

void SideDrawer::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()))
        close();
    event->accept();
}

void SideDrawer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SideDrawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        setGeometry(parentWidget()->rect());
        place();
    }
    // The window still has to handle its own events.
    return false;
}
