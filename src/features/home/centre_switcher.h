#pragma once
// The centre of the home window: one live view at a time, identified by a key. Showing another
// key makes the new view and, when asked to animate, slides it in from 2 % of its width while it
// fades in (300 ms, ease-out). The animation paints two pictures grabbed once, as the navigator's
// transitions do: no graphics effect is ever put on a live view, and the live view takes over when
// the pictures are done. The same key keeps the view as it is.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QVariantAnimation;

class CentreSwitcher : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{300};
    static constexpr qreal kSlideFraction = 0.02;

    explicit CentreSwitcher(QWidget *parent = nullptr);

    // Shows the view of `key`, made by `build` when the key differs from the current one. True
    // when a new view was made.
    bool show(const QString &key, const std::function<QWidget *()> &build, bool animate);
    const QString &key() const { return m_key; }
    QWidget *view() const { return m_view; }
    bool isAnimating() const;
    void finishAnimation();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_key;
    QPointer<QWidget> m_view;
    QPixmap m_from;
    QPixmap m_to;
    qreal m_progress = 1;
    QVariantAnimation *m_animation;
    // Paints the pictures over the live view while they run.
    QWidget *m_cover;
};
