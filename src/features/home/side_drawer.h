#pragma once
// A drawer of the narrow home window: an overlay over the whole window with a scrim and a panel
// sliding in from the start or end edge. Only its owner opens it (menu button, channel actions,
// swipe); a click on the scrim or Escape closes it. The panel's content is a plain container the
// owner fills; moving it is a geometry change of the live widget, never a graphics effect.
#include <QWidget>

#include <chrono>

class QVariantAnimation;
class QVBoxLayout;

class SideDrawer : public QWidget
{
    Q_OBJECT
public:
    enum class Edge { start, end };
    static constexpr std::chrono::milliseconds kSlideDuration{220};
    static constexpr int kScrimAlpha = 110; // of 255, at fully open

    // A hidden drawer over `window` (its parent), `width` px wide.
    SideDrawer(Edge edge, int width, QWidget *window);

    QWidget *panel() const { return m_panel; }
    QVBoxLayout *panelLayout() const { return m_layout; }
    // Open or opening.
    bool isOpen() const { return m_open; }
    bool isAnimating() const;
    void open();
    void close();
    // Ends a running slide at once.
    void finishAnimation();

Q_SIGNALS:
    // The drawer started to open (true) or to close (false).
    void openChanged(bool open);
    // The closing slide ended: the drawer is hidden.
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    Edge m_edge;
    int m_width;
    bool m_open = false;
    qreal m_shown = 0; // 0 shut .. 1 open
    QWidget *m_panel;
    QVBoxLayout *m_layout;
    QVariantAnimation *m_slide;
};
