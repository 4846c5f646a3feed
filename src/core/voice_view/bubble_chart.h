#pragma once
// The state of the bubble chart of a voice room: one round bubble per member that grows while
// its member speaks, drifts to the centre, keeps apart from the others and inside the box, and
// flies, spins and flinches when a weapon swing lands on it. A slow tick (50 ms) moves speech
// energy and the layout; a motion step (16 ms, exactly 0.016 s each) runs only while something
// moves. Own swings are announced on the room's activity link; received ones are replayed.
// No widgets: the view (features/voice/voice_bubble_chart.*) sets the box, the radii and the label
// widths, paints what it reads here and is told to repaint through the rebuild hook.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/voice_view/bubble_effects.h"
#include "core/voice_view/bubble_packet.h"
#include "core/voice_view/bubble_swing.h"

class Clock;
class TimerHandle;
class TimerSource;

namespace voice_view {

class ActivityLink;

struct BubbleParticipant
{
    QString identity;
    bool local = false;
    bool speaking = false; // the media room's own flag
    double audioLevel = 0;
    friend bool operator==(const BubbleParticipant &, const BubbleParticipant &) = default;
};

// Where the bubbles are and how loud their members were: kept by whoever shows charts, so a
// member's place and size survive switching view modes and back.
struct BubbleMemory
{
    QHash<QString, double> energy;
    QHash<QString, QPointF> positions;
};

struct BubblePendingHit
{
    QString target;
    double at = 0; // the attack's elapsed time at which it lands
    bool last = false;
    bool landed = false;
};

struct BubbleAttack
{
    QString attacker;
    std::optional<QString> target;
    int combo = 1;
    std::optional<QString> weapon;
    BubbleSwingStyle style = BubbleSwingStyle::bump;
    int side = 1;
    double duration = 0;
    double elapsed = 0;
    double start = 0; // elapsed time at which the swing's progress is 0
    double lungeTime = 0;
    std::optional<QPointF> origin;
    QPointF dir{1, 0};
    std::vector<BubblePendingHit> hits;
    std::optional<QPointF> lastTip;
    std::optional<double> lastProgress;
    std::shared_ptr<SwooshRibbon> ribbon;
    bool fired = false;
    double areaRadius = 0;

    bool struck() const;
    double progress() const { return duration > 0 ? (elapsed - start) / duration : 1; }
};

struct BubbleWeaponGeom
{
    double angle = 0; // hand to tip
    QPointF hand;
    QPointF inner;
    double length = 0;
    QPointF tip;
};

struct BubbleSpin
{
    double angle = 0;
    double speed = 0;
};
struct BubbleFlinch
{
    double age = 0;
    double dir = 0;
};
struct BubbleDaze
{
    double t = 0;
    double total = 0;
};

class BubbleChart : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{50};
    static constexpr std::chrono::milliseconds kMotion{16};
    static constexpr double kStep = 0.016;

    // `timers` and `clock` outlive the chart; `memory` may be shared with later charts.
    BubbleChart(TimerSource &timers, const Clock &clock, std::shared_ptr<BubbleMemory> memory,
                QObject *parent = nullptr);
    ~BubbleChart() override;

    // Inputs.
    void setParticipants(QList<BubbleParticipant> participants);
    void setLocalSpeaking(bool speaking) { m_localSpeaking = speaking; }
    void setSpeaking(QHash<QString, bool> speaking) { m_speaking = std::move(speaking); }
    // The weapon each member wears (none: bare hands).
    void setWeaponOf(std::function<std::optional<QString>(const QString &identity)> weaponOf);
    void setReducedMotion(bool reduced) { m_reducedMotion = reduced; }
    // Called after every change worth a repaint.
    void setRebuild(std::function<void()> rebuild) { m_rebuild = std::move(rebuild); }
    // The link swings go out on and come in from (none: swings stay local); the previous one is
    // closed. The chart keeps it.
    void setLink(std::unique_ptr<ActivityLink> link);
    // Set by the view at every layout.
    void setBox(QSizeF box);
    void setRadii(double minRadius, double maxRadius);
    void setLabelHalfWidth(const QString &identity, double halfWidth);
    // Radii of a layout: (max, min) for `count` members in `box`.
    static std::pair<double, double> radiiFor(QSizeF box, int count);

    // Lifecycle: the tick runs from start() until stop(), except while paused.
    void start();
    void stop();
    void setPaused(bool paused);
    bool paused() const { return m_paused; }
    bool ticking() const;
    bool moving() const;

    // The slow tick and the motion step (the timers call them; tests may too).
    void tick();
    void motionStep();

    // Swings.
    void attackFromMe(std::optional<QString> target);
    void startAttack(const QString &attacker, std::optional<QString> target, const QStringList &area, int combo);
    void onPacket(const QString &sender, const QString &text);

    // What the view paints and tests read.
    const QList<BubbleParticipant> &participants() const { return m_participants; }
    std::optional<QString> localId() const;
    double now() const;
    double clock() const { return m_clock; }
    double hitStop() const { return m_hitStop; }
    double shakeAmp() const { return m_shakeAmp; }
    double shakeLeft() const { return m_shakeLeft; }
    QPointF center() const { return {m_centerX, m_centerY}; }
    double minRadius() const { return m_minRadius; }
    double maxRadius() const { return m_maxRadius; }
    double radiusFor(const QString &id) const;
    double reachFor(const QString &id) const;
    double energyOf(const QString &id) const { return m_memory->energy.value(id, 0); }
    std::optional<QPointF> positionOf(const QString &id) const;
    void setPosition(const QString &id, QPointF pos) { m_memory->positions.insert(id, pos); }
    void setEnergy(const QString &id, double e) { m_memory->energy.insert(id, e); }
    std::optional<QPointF> velocityOf(const QString &id) const;
    void setVelocity(const QString &id, QPointF v) { m_velocity.insert(id, v); }
    const BubbleAttack *attackOf(const QString &id) const;
    std::optional<QString> queuedTarget() const { return m_queuedTarget; }
    const QHash<QString, BubbleSpin> &spins() const { return m_spin; }
    void setSpin(const QString &id, BubbleSpin spin) { m_spin.insert(id, spin); }
    const QHash<QString, BubbleFlinch> &flinches() const { return m_flinch; }
    const QHash<QString, BubbleDaze> &dazes() const { return m_dazed; }
    const std::vector<HitSpark> &sparks() const { return m_sparks; }
    const std::vector<std::shared_ptr<SwooshRibbon>> &ribbons() const { return m_ribbons; }
    const std::vector<Shockwave> &shockwaves() const { return m_shockwaves; }
    const std::vector<ComboPop> &comboPops() const { return m_comboPops; }
    const BubbleEventLimiter &limiter() const { return m_limiter; }
    bool hasComboCounter(const QString &id) const { return m_comboCounters.contains(id); }
    bool reducedMotion() const { return m_reducedMotion; }
    std::optional<QString> weaponOf(const QString &id) const;
    std::optional<BubbleWeaponGeom> weaponGeomAt(const BubbleAttack &attack, double x) const;
    std::optional<BubbleWeaponGeom> weaponGeom(const BubbleAttack &attack) const
    {
        return weaponGeomAt(attack, attack.progress());
    }
    // Attackers with a running attack, in participant order.
    void forEachAttack(const std::function<void(const BubbleAttack &)> &fn) const;
    BubbleRandom &random() { return m_random; }
    bool anyMotion() const;

    // The parts of the physics, open for tests.
    bool simulate();
    bool repelOnce();
    bool keepInside();
    void collide(const QString &a, const QString &b, QPointF n, bool aBusy, bool bBusy);
    void shake(double amplitude);

Q_SIGNALS:
    // A swing (own or received) began to play, and one of its hits landed on `target`.
    void attackStarted(const QString &attacker);
    void hitLanded(const QString &attacker, const QString &target);

private:
    void startTicker();
    void ensureMotion();
    void armTick();
    void armMotion();
    void rebuild();
    bool speaks(const BubbleParticipant &p) const;
    bool loose(const QString &id) const;
    bool movedVisibly() const;
    double pairDistance(const QString &a, const QString &b) const { return reachFor(a) + reachFor(b); }
    double shorterSide() const { return 2 * std::min(m_centerX, m_centerY); }
    bool present(const QString &id) const;

    // The attack engine (bubble_chart_attacks.cpp).
    void send(const BubbleSwing &swing);
    BubbleComboCounter &counterOf(const QString &id);
    void stepAttack(BubbleAttack &attack);
    void land(BubbleAttack &attack, BubblePendingHit &hit);
    void landPending(BubbleAttack &attack);
    std::optional<QPointF> strikePoint(const BubbleAttack &attack, QPointF from) const;
    double areaRadius(const QString &id, BubbleSwingStyle style) const;
    std::optional<QString> nearest(const QString &me) const;
    void shoveAside(const BubbleAttack &attack);
    void cancelAttack(const QString &attacker);

    TimerSource &m_timers;
    const Clock &m_clock0;
    qint64 m_startedMs = 0;
    std::shared_ptr<BubbleMemory> m_memory;
    QList<BubbleParticipant> m_participants;
    QSet<QString> m_here; // identities of m_participants
    bool m_localSpeaking = false;
    QHash<QString, bool> m_speaking;
    std::function<std::optional<QString>(const QString &)> m_weaponOf;
    std::function<void()> m_rebuild;
    std::unique_ptr<ActivityLink> m_link;
    bool m_started = false;
    bool m_paused = false;
    bool m_reducedMotion = false;
    double m_centerX = 0;
    double m_centerY = 0;
    double m_minRadius = 14;
    double m_maxRadius = 48;
    QHash<QString, QPointF> m_velocity;
    std::unordered_map<QString, BubbleAttack> m_attacks;
    std::optional<QString> m_queuedTarget;
    std::vector<HitSpark> m_sparks;
    std::vector<std::shared_ptr<SwooshRibbon>> m_ribbons;
    std::vector<Shockwave> m_shockwaves;
    std::vector<ComboPop> m_comboPops;
    QHash<QString, BubbleDaze> m_dazed;
    QHash<QString, BubbleSpin> m_spin;
    QHash<QString, BubbleFlinch> m_flinch;
    double m_hitStop = 0;
    double m_shakeAmp = 0;
    double m_shakeLeft = 0;
    QHash<QString, BubbleComboCounter> m_comboCounters;
    double m_clock = 0;
    BubbleEventLimiter m_limiter;
    QHash<QString, double> m_labelHalfWidth;
    std::vector<QPointF> m_before; // positions before the tick's layout, in participant order
    struct PassEntry
    {
        QPointF *pos; // into the memory's positions; none without a position
        double reach;
        bool busy; // has an attack
    };
    std::vector<PassEntry> m_pass; // one repulsion pass's view of the participants
    BubbleRandom m_random;
    std::shared_ptr<TimerHandle> m_tickTimer;
    std::shared_ptr<TimerHandle> m_motionTimer;
};

} // namespace voice_view
