#pragma once

#include <QObject>
#include <QPointer>

class QPropertyAnimation;
class QScrollArea;
class QWidget;

// Slides a scroll area so that a section's top sits at a share of the visible height, and keeps
// it there while the content above it still grows or shrinks (late loads, a relayout), until the
// person scrolls themselves or another slide takes over.
class SectionSlide final : public QObject
{
    Q_OBJECT
public:
    static SectionSlide *start(QScrollArea *area, QWidget *section, double align, int durationMs);

    bool pinned() const { return m_pinned; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SectionSlide(QScrollArea *area, QWidget *section, double align, int durationMs);
    int goal() const;
    void aim();
    void release();

    QPointer<QScrollArea> m_area;
    QPointer<QWidget> m_section;
    QPointer<QPropertyAnimation> m_slide;
    double m_align = 0.0;
    int m_durationMs = 0;
    bool m_pinned = true;
};
