#include "kit/controls/settings/section_slide.h"

#include <QApplication>
#include <QEvent>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

SectionSlide *SectionSlide::start(QScrollArea *area, QWidget *section, double align, int durationMs)
{
    if (!area || !section || !area->widget())
        return nullptr;
    // One slide per area: a newer request takes over.
    for (SectionSlide *old : area->findChildren<SectionSlide *>(QString(), Qt::FindDirectChildrenOnly))
        old->release();
    return new SectionSlide(area, section, align, durationMs);
}

SectionSlide::SectionSlide(QScrollArea *area, QWidget *section, double align, int durationMs)
    : QObject(area), m_area(area), m_section(section), m_align(align), m_durationMs(durationMs)
{
    area->widget()->installEventFilter(this);
    // Input anywhere in the area hands the page back (a click on a field, typing, a wheel turn):
    // watched for the program while pinned, which lasts until the first of those.
    qApp->installEventFilter(this);
    connect(area->verticalScrollBar(), &QScrollBar::sliderPressed, this, &SectionSlide::release);
    m_slide = new QPropertyAnimation(area->verticalScrollBar(), "value", this);
    m_slide->setDuration(m_durationMs);
    m_slide->setEndValue(goal());
    m_slide->start();
}

int SectionSlide::goal() const
{
    QScrollBar *bar = m_area->verticalScrollBar();
    const int y = m_section->mapTo(m_area->widget(), QPoint(0, 0)).y();
    return std::clamp(y - int(m_area->viewport()->height() * m_align), bar->minimum(), bar->maximum());
}

void SectionSlide::aim()
{
    if (!m_pinned || !m_area || !m_section || !m_area->widget())
        return;
    const int target = goal();
    if (m_slide && m_slide->state() == QAbstractAnimation::Running)
        m_slide->setEndValue(target);
    else
        m_area->verticalScrollBar()->setValue(target);
}

void SectionSlide::release()
{
    if (!m_pinned)
        return;
    m_pinned = false;
    qApp->removeEventFilter(this);
    if (m_slide)
        m_slide->stop();
    deleteLater();
}

bool SectionSlide::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
        // The person scrolls or acts in the area: the page is theirs again.
        if (auto *widget = qobject_cast<QWidget *>(watched); widget && m_area && m_area->isAncestorOf(widget))
            release();
        break;
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        // The bar's range follows the content's new size only after this event: aim after it.
        if (m_pinned && m_area && watched == m_area->widget())
            QMetaObject::invokeMethod(this, &SectionSlide::aim, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
