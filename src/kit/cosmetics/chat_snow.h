#pragma once
// The season's snow over a message composer: flakes falling, a drift settling on the top edge of
// the text box, knocked loose by typing, thrown up by a send and pushed by the pointer. It ticks
// every 42 ms only while the snow shows (on, in season, motion allowed), its window is shown and
// the app is in use, and sleeps after 60 s without a key or pointer event anywhere in the app
// (the next one wakes it). It lets every click through to the composer below. The first time in
// this profile that it shows, the window's toast says it is snowing and offers to turn it off.
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/cosmetics/snow_sim.h"

class Preferences;
class QPlainTextEdit;
class TimerHandle;
class TimerSource;
class WinterSnow;

namespace cosmetics {

class ChatSnow : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTick{42};
    static constexpr std::chrono::milliseconds kSleepAfter{60'000};
    static constexpr std::chrono::milliseconds kIntroFor{12'000};    // the introduction's toast
    static constexpr std::chrono::milliseconds kTurnedOffFor{4'000}; // the toast after "Turn off"

    // Covers `parent` (the composer column) and follows its size. `prefs` records that the
    // introduction was shown and keeps the choice to turn the snow off.
    ChatSnow(WinterSnow &snow, Preferences &prefs, TimerSource &timers, QWidget *parent = nullptr);
    ~ChatSnow() override;

    // The composer's text box: its top edge holds the drift, its growing text knocks snow off at
    // its caret.
    void setTextBox(QPlainTextEdit *box);
    // A message was sent (right before the composer clears).
    void sent();

    bool showing() const;
    bool ticking() const;
    bool asleep() const { return m_asleep; }
    const SnowSim &sim() const { return m_sim; }
    // One tick as the timer runs it (tests and the timer).
    void tick();
    // The flake pictures: 16 crystals, the bokeh disc and the dot, 96 px cells in a row.
    static QImage atlas();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Starts or stops the timer as the snow shows; `repaint` paints it all again.
    void sync(bool repaint = true);
    void wake();
    // The tiles the flakes, puffs and drift cover now: what a tick paints again.
    QRegion snowRegion() const;
    const QPixmap &sprite(int cell, double scale, double angle);
    void measure();
    void onText();
    std::optional<QPointF> caret() const;
    void schedule();
    // Asks the switch whether to introduce the snow and, if so, shows the toast of the window.
    QCoro::Task<> introduce();

    WinterSnow &m_snow;
    Preferences &m_prefs;
    TimerSource &m_timers;
    SnowSim m_sim;
    QPointer<QPlainTextEdit> m_box;
    std::shared_ptr<TimerHandle> m_timer;
    int m_idleTicks = 0;
    int m_lastLength = 0;
    bool m_asleep = false;
    bool m_active = true;
    bool m_introduced = false; // the introduction was asked for
    QPixmap m_tinted; // the atlas in this palette's colour
    // A flake's picture by atlas cell, radius and turn, made from m_tinted (bounded, dropped
    // with it).
    QHash<quint32, QPixmap> m_sprites;
    QRegion m_snowDrawn; // where the last tick's snow is
    // The drift as last drawn, with the box, palette and column heights it was drawn for.
    QImage m_drift;
    QRectF m_driftBox;
    bool m_driftLight = false;
    std::vector<double> m_driftPile;
    bool m_tintedLight = false;
};

} // namespace cosmetics
