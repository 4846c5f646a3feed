#pragma once
// The kitten on the message box: what a channel's perch shows, the room the message list keeps
// free for it, its two layouts, the laser game (the pointer near its head becomes a dot it
// crouches at and swats), its gaze, the tilt smoothing, its pose, and PetPerchRules, which keeps
// the kitten's timers (give-up, touch rest, petting, bond) and its trick queue. No widgets: the
// perch view feeds it pointer positions and the head's centre, and redraws on changed().
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/pets/pet_cells.h"
#include "core/pets/pet_records.h"
#include "core/pets/pet_trick_queue.h"

class TimerHandle;
class TimerSource;

enum class PetPerchShow { none, kitten, away };
QString petPerchShowName(PetPerchShow show);

// What the perch of `channelId` shows: nothing without a view; the kitten when a visitor sits
// in this channel; nothing without a pet; the away chip while the pet is away (in every channel of
// its server); the kitten when it sits (text or voice) in this channel; else nothing.
PetPerchShow petPerchShow(const std::optional<PetView> &view, const QString &channelId,
                          const std::optional<QString> &visitorChannelId);
// Whether the server's own kitten sits in this channel.
bool petHomeHere(const std::optional<PetView> &view, const QString &channelId);
// The room the message list keeps free at its end: 0 for nothing, 76 below 600 px, else 58.
qreal petPerchReserve(PetPerchShow show, qreal width);

inline constexpr qreal kPetPerchNarrowBelow = 600;

struct PetPerchSpot
{
    qreal size = 0;
    qreal dx = 0; // mirrored right to left
    qreal dy = 0;
};

struct PetPerchHeart
{
    qreal x = 0;
    qreal y = 0;
    qreal size = 0;
};

struct PetPerchLayout
{
    bool narrow = false;
    PetPerchSpot awake;
    PetPerchSpot rest;
    PetPerchSpot happy;
    QPointF awayOffset;
    qreal zSize = 0;
    qreal zTop = 0;
    qreal zShift = 0;
    qreal bondEnd = 0;
    qreal bondBottom = 0;
    qreal bondPad = 0;
    qreal bondGap = 0;
    qreal bondHeart = 0;
    std::array<PetPerchHeart, 3> hearts;

    // The laser radius: 0.9 of the awake size.
    qreal near() const { return 0.9 * awake.size; }
};

// The narrow layout below 600 px, the wide one otherwise (also for a width that is no number).
const PetPerchLayout &petPerchLayout(qreal width);
// The gaze's horizontal span: 520 on the wide layout; on the narrow one 0.6 of the window's
// width (of 390 without one).
qreal petPerchYaw(const PetPerchLayout &layout, std::optional<qreal> windowWidth);
// A pointer on the window's outermost pixels (x or y ≤ 0.5, ≥ size − 1) is leaving it: no target.
// Without a window size nothing is an edge.
bool petPointerOnEdge(const QPointF &point, const std::optional<QSizeF> &windowSize);

// What the kitten does about the pointer.
struct LaserState
{
    using Us = std::chrono::microseconds;
    PetCell cell = PetCell::rest();
    bool batting = false;
    std::optional<QPointF> target;         // the last pointer position, window coordinates
    Us stillFor{0};                        // how long the dot held still near the head
    Us strikeFor{std::chrono::seconds(1)}; // since the swat phase last flipped
    bool strike = false;

    static LaserState resting() { return {}; }
    bool isResting() const { return cell == PetCell::rest() && !batting && !target; }
    QString toString() const;
    bool operator==(const LaserState &) const = default;
};

namespace pet_laser {
inline constexpr std::chrono::microseconds kFlip{170'000};
inline constexpr std::chrono::microseconds kGiveUp{900'000};
inline constexpr qreal kSide = 0.265; // × near: the dot is to a side
inline constexpr qreal kLow = 0.295;  // × near: the dot is well below the head
} // namespace pet_laser

// The crouch column: 0, 1, 2 for a dot to the left, ahead, to the right; 7 to 9 when it is low.
int petCrouchCol(qreal dx, qreal dy, qreal near);
// The "look" cell for a target: a crouch inside `near`, else a gaze of columns 0-10 across
// `yaw` and rows 0-4 (up over 420 px above the head, down over 120 px below it).
PetCell lookCell(const QPointF &head, const QPointF &target, qreal near, qreal yaw);
// One step of the laser game, `dt` after the previous one.
LaserState laserStep(const LaserState &prev, const QPointF &head, const std::optional<QPointF> &target,
                     std::chrono::microseconds dt, qreal near, qreal yaw);

// Smooths accelerometer samples into (forward deviation, sideways angle), radians.
class TiltTracker
{
public:
    std::pair<double, double> add(std::chrono::milliseconds step, double x, double y, double z);

private:
    std::optional<double> m_baseline;
    double m_deviation = 0;
    double m_side = 0;
};

// What the kitten shows: where it sits, the cell (none while a trick plays) and whether it swats.
struct PetKittenPose
{
    PetPerchSpot spot;
    std::optional<PetCell> cell;
    bool batting = false;
};
PetKittenPose petKittenPose(const PetPerchLayout &layout, bool petted, bool asleep, qint64 food, const PetCell &gaze,
                            bool trickPlaying, bool laserBatting);

// The kitten's moving state: the laser game, touch rest, petting and bond windows and the
// trick queue. Times on the given TimerSource; steps read the microsecond clock given. It says
// changed() only when what is drawn changes (cell, swat, pose, bond, tricks), so a hovering
// pointer costs a redraw only on a new cell.
class PetPerchRules : public QObject
{
    Q_OBJECT
public:
    using MicroClock = std::function<std::chrono::microseconds()>;
    // The head's centre in window coordinates, none while the kitten is not laid out.
    using Head = std::function<std::optional<QPointF>()>;

    static constexpr std::chrono::milliseconds kGiveUpStep{910};
    static constexpr std::chrono::milliseconds kTouchRest{2500};
    static constexpr std::chrono::milliseconds kPetted{1400};
    static constexpr std::chrono::milliseconds kBond{2600};

    PetPerchRules(TimerSource &timers, MicroClock clock, Head head, QObject *parent = nullptr);
    ~PetPerchRules() override;

    // The laser radius and gaze span of the current layout and window.
    void setReach(qreal near, qreal yaw);

    // A mouse at `point` (none: it left the window).
    void mouseAt(const std::optional<QPointF> &point);
    void touchAt(const QPointF &point);
    void touchUp();
    // A cancelled pointer, a mouse gone, the window paused or left: the kitten looks ahead.
    void rest();
    // A pet: the happy pose for 1.4 s, the bond card for 2.6 s (a new pet restarts both), the
    // tricks dropped; heartsStarted() tells the view to play the hearts.
    void pet();

    // A trick of the server's own pet: queued when free and the pet is awake.
    void trickEvent(const PetTrickEvent &event);
    // The playing trick ended.
    void trickDone();
    void setAsleep(bool asleep);

    const LaserState &laser() const { return m_laser; }
    bool petted() const { return m_petted; }
    bool bondShown() const { return m_bondShown; }
    bool asleep() const { return m_asleep; }
    const PetTrickQueue<QString> &tricks() const { return m_tricks; }
    // Steps taken and changes said (for the figures).
    qint64 steps() const { return m_steps; }

Q_SIGNALS:
    void changed();
    void heartsStarted();

private:
    void step(const std::optional<QPointF> &target);
    void cancel(std::shared_ptr<TimerHandle> &timer);

    TimerSource &m_timers;
    MicroClock m_clock;
    Head m_head;
    qreal m_near = 118.8;
    qreal m_yaw = 520;
    LaserState m_laser;
    std::chrono::microseconds m_lastStep{0};
    bool m_petted = false;
    bool m_bondShown = false;
    bool m_asleep = false;
    PetTrickQueue<QString> m_tricks;
    std::shared_ptr<TimerHandle> m_giveUp;
    std::shared_ptr<TimerHandle> m_touchRest;
    std::shared_ptr<TimerHandle> m_pettedTimer;
    std::shared_ptr<TimerHandle> m_bondTimer;
    qint64 m_steps = 0;
};
