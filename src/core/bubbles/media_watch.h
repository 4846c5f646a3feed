#pragma once
// Two small state machines of the media views, free of widgets so they run on a test clock:
// the stall watch of an animated GIF (reload a GIF whose frames stopped, at most twice) and the
// auto-hiding controls of a playing video (hide after the pointer rested for a while).
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <set>

class Clock;
class TimerHandle;
class TimerSource;

namespace bubbles {

inline constexpr std::chrono::milliseconds kGifWatchInterval{2000};
inline constexpr std::chrono::milliseconds kGifStallAfter{5000};
inline constexpr int kGifMaxReloads = 2;

// True when a GIF that has shown frames, is not paused and has been reloaded fewer than twice has
// shown no frame for at least 5 s.
bool shouldRestartGif(int restarts, int framesSeen, bool paused, bool isGif, std::chrono::milliseconds sinceLastFrame);

// The watch of one animated image. The owner reports frames and calls tick() every 2 s (its
// timer); `reload` runs when the image is to be decoded afresh. Time comes from `clock` (not owned;
// it outlives the watch).
class GifStallWatch
{
public:
    GifStallWatch(const Clock &clock, bool isGif, std::function<void()> reload);

    // A frame was shown (its index in the animation).
    void frameShown(int frameIndex);
    // One tick of the watch; `paused` is the app's paused state. Returns false once the watch
    // has ended (after its second reload), so the owner stops its timer.
    bool tick(bool paused);
    // New inputs (another address): the counts start afresh and two new reloads are allowed.
    void restart(bool isGif);

    int restarts() const { return m_restarts; }
    int framesSeen() const { return m_framesSeen; }
    bool isWatching() const { return m_isGif && m_restarts < kGifMaxReloads; }

private:
    const Clock &m_clock;
    bool m_isGif;
    std::function<void()> m_reload;
    int m_restarts = 0;
    int m_framesSeen = 0;
    qint64 m_lastFrameAtMs;
};

inline constexpr std::chrono::milliseconds kControlsHideAfter{2500};

// Whether a player's controls are shown. They hide `hideAfter` after the last activity while the
// video plays and nothing holds them (a pinned volume slider, the pointer on a control, a drag).
// Timers come from `timers` (not owned; it outlives the state).
class AutoHideState : public QObject
{
    Q_OBJECT

public:
    explicit AutoHideState(TimerSource &timers, std::chrono::milliseconds hideAfter = kControlsHideAfter,
                           QObject *parent = nullptr);
    ~AutoHideState() override;

    bool visible() const { return m_visible; }
    void setPlaying(bool playing);
    void setPinned(bool pinned);
    // Pointer movement or a mouse press over the player.
    void show();
    void hide();
    // A touch toggles the controls; a mouse tap only shows them.
    void handleTap(bool touch);
    void setHold(const void *token, bool on);

signals:
    void visibleChanged(bool visible);

private:
    bool mustShow() const { return !m_playing || m_pinned || !m_holds.empty(); }
    void restart();
    void setVisible(bool visible);

    TimerSource &m_timers;
    std::chrono::milliseconds m_hideAfter;
    bool m_visible = true;
    bool m_playing = false;
    bool m_pinned = false;
    std::set<const void *> m_holds;
    std::shared_ptr<TimerHandle> m_hideTimer;
};

} // namespace bubbles
