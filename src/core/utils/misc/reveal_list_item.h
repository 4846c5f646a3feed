#pragma once
// Brings an item of a lazily built list into view (a replied-to message, say): scrolls page by
// page toward the item until the list has built it, then centres it.
#include <QObject>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

// The list's scroll position as the reveal sees it. A QObject so the reveal notices when the
// list goes away between frames.
class RevealScroller : public QObject
{
public:
    using QObject::QObject;
    // False while the list has no scroll position (not laid out, or detached).
    virtual bool hasPosition() const = 0;
    virtual double offset() const = 0;
    virtual double viewportExtent() const = 0;
    virtual double minExtent() const = 0;
    virtual double maxExtent() const = 0;
    virtual void jumpTo(double offset) = 0;
};

// One built item of the list.
class RevealItem
{
public:
    virtual ~RevealItem() = default;
    virtual bool isMounted() const { return true; }
    // Scrolls so the item sits at `alignment` (0 top, 0.5 centre) over `duration`, easing in
    // and out.
    virtual void scrollIntoView(double alignment, std::chrono::milliseconds duration) = 0;
};

struct RevealRequest
{
    std::function<bool()> isStale;              // true when the caller no longer wants the item
    std::function<RevealItem *(int)> contextOf; // the built item at an index, or nullptr
    std::function<int()> targetIndex;           // the wanted index now (negative: it is gone)
    std::function<int()> itemCount;             // the number of items now
    // Waits for the end of the current frame (default: one 60 Hz frame on a timer).
    std::function<QCoro::Task<>()> waitForFrame;
};

inline constexpr int kRevealMaxRounds = 400;
inline constexpr int kRevealMaxStuckRounds = 10;
inline constexpr std::chrono::milliseconds kRevealScrollDuration{300};
inline constexpr std::chrono::milliseconds kRevealFrame{16};

// True when the item was brought into view; false when the request went stale, the list lost its
// position, the item went away, or the list stopped moving.
QCoro::Task<bool> revealListItem(RevealRequest request, RevealScroller *controller);
