#pragma once
// The egg's seven day pips: equal round pills, the first `days` (clamped to 0..7) on. An "on" pip
// is primary-light while the egg grows and a darkened ink while it waits; an "off" pip a faint
// ink. The row is announced as "Day {day} of 7"; the pips are not announced one by one.
#include <QRectF>
#include <QWidget>

class QPainter;

void paintPetEggPips(QPainter *painter, const QRectF &box, qint64 days, bool paused, qreal gap);

class PetEggPips : public QWidget
{
    Q_OBJECT
public:
    PetEggPips(qint64 days, bool paused, int height, int gap, QWidget *parent = nullptr);

    void setState(qint64 days, bool paused);
    qint64 days() const { return m_days; }
    bool paused() const { return m_paused; }
    QSize sizeHint() const override { return {7 * 24 + 6 * m_gap, m_height}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_days;
    bool m_paused;
    int m_height;
    int m_gap;
};
