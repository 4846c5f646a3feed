#pragma once
// A server's banner cropped to the wide strip the app shows banners in; dragging the picture up
// or down (or Up/Down, or the accessibility steps) chooses which band of it the strip shows. It
// holds no server state: it reports positions and its owner decides.
#include <QImage>
#include <QWidget>

#include <optional>

#include "kit/controls/accessibility/adjustable_accessible.h"

class BannerPositionEditor : public QWidget, public accessibility::Adjustable
{
    Q_OBJECT
public:
    explicit BannerPositionEditor(QWidget *parent = nullptr);

    // A null image: the picture is not known (yet); the previous one stays until a new one comes.
    void setImage(const QImage &image);
    void setImageFailed();
    // No picture at all: the strip shows the placeholder gradient.
    void clearImage();
    const QImage &image() const { return m_image; }
    // The position shown while no drag runs, 0 (top) to 1 (bottom).
    void setPosition(double position);
    double position() const { return m_position; }
    // The position on screen: the drag's while one runs.
    double shownPosition() const { return m_drag.value_or(m_position); }
    void setEditable(bool editable);
    // A progress ring over the picture (its upload runs).
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setRadius(qreal radius);

    bool canDrag() const;
    bool isDragging() const { return m_drag.has_value(); }
    // How many px the picture is taller than the strip.
    double overflow() const;
    // The accessibility steps and Up/Down: the position input plus `step`, reported to both
    // signals.
    void nudge(double step);
    // Ends a drag without reporting it.
    void cancelDrag();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // accessibility::Adjustable: the shown position as a percentage, stepped by 0.1.
    bool adjustable() const override { return canDrag(); }
    double adjustableValue() const override { return shownPosition(); }
    QString adjustableValueText() const override;
    QString adjustableSteppedText(int direction) const override;
    void adjustableStep(int direction) override;

Q_SIGNALS:
    // Every position of a drag or a step.
    void positionChanging(double position);
    // The final position of a drag or a step.
    void positionChosen(double position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshLook();

    QImage m_image;
    bool m_failed = false;
    double m_position = 0.5;
    std::optional<double> m_drag;
    double m_lastY = 0;
    bool m_editable = true;
    bool m_busy = false;
    qreal m_radius = 18;
};
