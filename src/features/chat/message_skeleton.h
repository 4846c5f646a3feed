#pragma once
// The loading skeleton that covers the message list while a channel's first page loads: groups of
// message shapes (avatar circle, name and time bars, two text bars) laid out from the bottom up,
// with a shimmer band sweeping across every shape. It fades in and out over kFade (painted with
// opacity, immediate with animations off), takes the pointer and runs its shimmer only while
// shown, and hides itself once faded out.
#include <QWidget>

#include <chrono>

class QVariantAnimation;

namespace message_skeleton {

inline constexpr double kGroupHeight = 180; // px of list per group
inline constexpr int kMinGroups = 2;
inline constexpr int kMaxGroups = 20;

// Groups for a list area `height` px high: floor(height / 180) within 2..20.
int groupCount(double height);
// Messages in group `index` counted from the bottom: 1, 2, 3, 1, 2, 3, ...
int messagesInGroup(int index);

struct BarWidths
{
    double name = 0;
    double firstLine = 0;
    double secondLine = 0;
};
// The bars of a bubble area `width` px wide.
BarWidths barWidths(double width);

} // namespace message_skeleton

class MessageSkeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCycle{1500};
    static constexpr std::chrono::milliseconds kFade{300};

    explicit MessageSkeleton(QWidget *parent = nullptr);
    // Fades the skeleton in or out. The first call (and any while the skeleton is not visible on
    // screen) sets it at once.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    double opacity() const { return m_opacity; }
    QVariantAnimation *fadeAnimation() const { return m_fade; }
    bool isAnimating() const;
    // The shimmer's phase (0..1); tests set it to draw a fixed picture.
    void setPhase(double t);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fadeEnded();

    QVariantAnimation *m_shimmer;
    QVariantAnimation *m_fade;
    double m_t = 0;
    double m_opacity = 1;
    bool m_shown = true;
    bool m_placed = false; // setShown was called
};
