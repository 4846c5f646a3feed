#pragma once
// The strike that celebrates one Sparks credit: a window over the app's active window (see-through
// where the desktop blends windows, else opaque) that dims it, strikes lightning, gathers the
// sparks into a "+N" counter and fades. The timeline runs on a FrameTicker; Escape, Return, Enter,
// Space or a click skip it. It reports its end once.
#include <QImage>
#include <QWidget>

#include <functional>

#include "core/sound/sound_types.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_strike.h"
#include "features/sparks/glow_pictures.h"

class Clock;
class FrameTicker;
class TimerSource;

namespace sparks {
class StrikePainter;
namespace scene {
struct Scene;
}
} // namespace sparks

class SparksStrikeView : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void(SoundType)> play;
        std::function<void()> silence; // stops the strike's sounds
        std::function<void(bool skipped)> done;
    };

    SparksStrikeView(const SparksCredit &credit, const sparks::scene::Scene &scene, sparks::StrikePainter &painter,
                     TimerSource &timers, const Clock &clock, bool reducedMotion, bool translucent, Hooks hooks);
    ~SparksStrikeView() override;

    const SparksCredit &credit() const { return m_credit; }
    double elapsedMs() const { return m_ms; }
    bool finished() const { return m_finished; }
    // The counter's line as assistive technology reads it.
    QString counterLine() const;
    // The number after the "+" on this frame.
    qint64 shownCount() const;
    void finish(bool skipped);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void frame(double dt);
    // Has the painter make the pictures of the first frames at the window's size.
    void ready();
    // The counter's pictures for the palette: its vignette and the glow of every character the
    // count shows on its way up (each made once).
    void counterPictures();
    QFont countFont() const;
    // The vignette's square about the counter (it reaches past the window).
    QRectF vignetteBox() const;

    SparksCredit m_credit;
    const SparksStrikeTier &m_tier;
    sparks::strike::Timeline m_timeline;
    const sparks::scene::Scene &m_scene;
    sparks::StrikePainter &m_painter;
    Hooks m_hooks;
    FrameTicker *m_ticker = nullptr;
    QImage m_vignette; // made once per colour and size, where it lies on the window
    QRgb m_vignetteColor = 0;
    QRect m_vignetteOn;
    sparks::TextGlow m_countGlow; // per character, made once per font, colour and theme
    QWidget *m_counter = nullptr;
    double m_ms = 0;
    bool m_finished = false;
    bool m_soundStarted = false;
};
