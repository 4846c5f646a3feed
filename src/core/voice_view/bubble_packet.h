#pragma once
// Swings as the room sees them: the packet one member's client sends for each own swing (who is
// hit and the combo number, never positions), the combo counter that numbers consecutive swings
// 1, 2, 3 and the per-sender token bucket that limits how many received swings play.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace voice_view {

inline constexpr auto kBubbleTopic = "vebrin.bubbles.v1";

struct BubbleSwing
{
    // Limits of a received packet.
    static constexpr qsizetype kMaxChars = 1400;
    static constexpr qsizetype kMaxIdChars = 128;
    static constexpr int kMaxArea = 8;

    std::optional<QString> to; // the target; none: the swing cuts the air
    int combo = 1;             // 1..3
    QStringList area;          // identities an area swing hits

    // {"t":"s","to":...,"combo":n[,"area":[...]]} in that key order; "area" only when not empty.
    QString encode() const;
    // None unless the text is a well-formed swing packet (see the limits above): the length is
    // checked before anything is parsed, and a bad part refuses the whole packet.
    static std::optional<BubbleSwing> decode(const QString &text);
    friend bool operator==(const BubbleSwing &, const BubbleSwing &) = default;
};

class BubbleComboCounter
{
public:
    explicit BubbleComboCounter(double window = 1.5) : m_window(window) {}
    // An own swing at `now` (seconds): continues the combo (1, 2, 3, 1, ...) within the window.
    int next(double now);
    // A received swing claiming `combo`: at most what follows from the sender's recent swings
    // (with 0.35 s of grace), at least 1.
    int accept(int combo, double now);
    int combo() const { return m_combo; }

private:
    int expected(double now, double grace) const;

    double m_window;
    std::optional<double> m_last;
    int m_combo = 0;
};

class BubbleEventLimiter
{
public:
    static constexpr double kCapacity = 8;
    static constexpr double kPerSecond = 4;
    // Takes one token of the sender's bucket when it holds one.
    bool allow(const QString &sender, double now);
    // Forgets every sender outside `identities`.
    void retain(const QSet<QString> &identities);
    qsizetype senders() const { return m_buckets.size(); }

private:
    struct Bucket
    {
        double at = 0;
        double tokens = kCapacity;
    };
    QHash<QString, Bucket> m_buckets;
};

} // namespace voice_view
