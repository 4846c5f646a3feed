/*
 * Swaps the child view and, for an animated swap, blends a picture of the old view into one of the
 * new on a cover widget above them. During the blend the new view already exists but stays hidden;
 * the animation's finished handler shows it and drops the pictures. The animation writes
 * m_progress and the cover's paint callback reads it.
 */
#include "features/home/centre_switcher.h"

#include <QEasingCurve>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

namespace {
// The cover paints through its switcher; it only exists so the pictures sit above the live view.
class Cover : public QWidget
{
public:
    Cover(std::function<void(QPainter &)> paint, QWidget *parent) : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};
} // namespace

CentreSwitcher::CentreSwitcher(QWidget *parent) : QWidget(parent), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("home-centre-switcher"));
    m_cover = new Cover(
        [this](QPainter &p) {
            // Only the slide is eased; the opacities follow the raw progress. At progress 0.5 the
            // curve gives 0.875, so in a 1000 px wide switcher the new picture sits 2.5 px from
            // its place while both pictures are at half opacity.
            const qreal eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_progress);
            p.setOpacity(1.0 - m_progress);
            p.drawPixmap(0, 0, m_from);
            p.setOpacity(m_progress);
            p.drawPixmap(QPointF((1.0 - eased) * kSlideFraction * width(), 0), m_to);
        },
        this);
    m_animation->setDuration(int(kDuration.count()));
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        m_cover->update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_cover->hide();
        m_from = {};
        m_to = {};
        if (m_view)
            m_view->show();
    });
}

bool CentreSwitcher::show(const QString &key, const std::function<QWidget *()> &build, bool animate)
{
    if (m_view && key == m_key)
        return false;
    const bool picture = animate && isVisible() && m_view && !size().isEmpty();
    // The old view has to be grabbed before it is hidden and handed to deleteLater() below.
    QPixmap from = picture ? m_view->grab() : QPixmap();
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    m_key = key;
    m_view = build();
    m_view->setParent(this);
    m_view->setGeometry(rect());
    // Stopping short of the end emits no finished signal, so the handler that shows the view does
    // not run for an interrupted slide.
    m_animation->stop();
    if (!picture) {
        m_cover->hide();
        m_view->show();
        return true;
    }
    m_from = std::move(from);
    // The view is shown and its layout activated so that the grab sees final geometry, then hidden
    // again before control returns to the event loop.
    m_view->show();
    if (QLayout *layout = m_view->layout())
        layout->activate();
    m_to = m_view->grab();
    m_view->hide();
    m_progress = 0;
    m_cover->setGeometry(rect());
    m_cover->show();
    m_cover->raise();
    m_animation->start();
    return true;
}

bool CentreSwitcher::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void CentreSwitcher::finishAnimation()
{
    if (isAnimating())
        m_animation->setCurrentTime(m_animation->duration());
}

void CentreSwitcher::resizeEvent(QResizeEvent *)
{
    if (m_view)
        m_view->setGeometry(rect());
    m_cover->setGeometry(rect());
}
