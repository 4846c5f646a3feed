#pragma once
// A light popup panel that opens directly above an anchor control (a toolbar button), centred on
// it and kept inside the window. Wide windows use it; narrow ones open a bottom sheet instead.
#include <QPixmap>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QVariantAnimation;

// Where the popup goes in a window of `window` size for an anchor at `anchor` (window
// coordinates): `width` wide, its bottom edge at `bottom`, at most `maxHeight` tall.
struct AbovePopupPlacement
{
    int left = 0;
    int width = 0;
    int bottom = 0;
    int maxHeight = 0;
};
AbovePopupPlacement placeAbovePopup(QSize window, const QRect &anchor, int wantedWidth);

// The anchor's rectangle in `overlay`'s coordinates; none when the anchor is gone, not shown, has
// no size or lies in another window.
std::optional<QRect> measureAnchor(const QWidget *anchor, const QWidget *overlay);

// The popup and its transparent barrier, laid over the whole window.
class AbovePopup : public QWidget
{
    Q_OBJECT
public:
    AbovePopup(QWidget *anchor, const QRect &anchorRect, int width, QWidget *window);
    ~AbovePopup() override;

    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // The panel holding the content.
    QWidget *panel() const { return m_panel; }
    QRect anchorRect() const { return m_anchor; }

    // Closes the popup with `value` (none for a dismissal). The first call wins.
    void finish(std::optional<QVariant> value = std::nullopt);

    static constexpr int kTransitionMs = 140;

signals:
    void finished(std::optional<QVariant> value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutPanel();
    void follow();

    QPointer<QWidget> m_anchorWidget;
    QRect m_anchor;
    int m_width;
    QWidget *m_panel;
    QPointer<QWidget> m_content;
    QSize m_lastWindowSize;
    qreal m_progress = 1;
    QVariantAnimation *m_animation = nullptr;
    // The panel as grabbed when it opens, painted in its place while it fades in.
    QPixmap m_entryPicture;
    bool m_done = false;
};

// Opens a popup above `anchor` with the content `build` makes (the content closes it through
// AbovePopup::finish) and completes with the value it was closed with, or none: dismissed by a
// click outside or Escape, the anchor gone after a window resize, or the window closed. When the
// anchor cannot be measured nothing opens and the result is none at once.
QCoro::Task<std::optional<QVariant>> showAbovePopup(QWidget *anchor, std::function<QWidget *(AbovePopup *)> build,
                                                    int width);
