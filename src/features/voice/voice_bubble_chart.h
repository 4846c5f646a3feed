#pragma once
// The bubble chart of a voice room: one painted widget (no child per bubble, spark or label) that
// draws every member as a bubble from the chart's state (core/voice_view/bubble_chart.h), the
// swung weapons, the swing effects and the names. A double click on a bubble swings the local
// member's weapon at it; the swing goes out on the activity link. It repaints after each motion
// step and each tick that changed something (at most 30 frames a second while more than eight
// members speak), painting again only the boxes of what changed, and stops while its window is
// hidden or asleep.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/voice_view/bubble_chart.h"

class AppContext;
class HomeWindowWatcher;
class TimerHandle;

namespace voice_view {
class ActivityLink;
}

class VoiceBubblePainter;

struct BubbleMember
{
    QString identity; // the media room's participant identity
    QString userId;   // whose avatar, colour and weapon
    QString name;
    std::optional<QString> avatarUrl;
    std::optional<QString> hatId;
    bool local = false;
    bool speaking = false; // the media room's own flag
    double audioLevel = 0; // the media room's level, 0..1
    bool micOff = false;
    bool camera = false;
    bool sharing = false;
    friend bool operator==(const BubbleMember &, const BubbleMember &) = default;
};

class VoiceBubbleChart : public QWidget
{
    Q_OBJECT
public:
    // `memory` keeps places and sizes across charts (none: the chart keeps its own).
    VoiceBubbleChart(AppContext &app, std::shared_ptr<voice_view::BubbleMemory> memory, QWidget *parent = nullptr);
    ~VoiceBubbleChart() override;

    void setMembers(const QList<BubbleMember> &members);
    // The local member's speaking flag, and the others' (identity -> flag).
    void setLocalSpeaking(bool speaking);
    void setSpeaking(const QHash<QString, bool> &speaking);
    // The weapon a user wears (none: bare hands); by user id.
    void setWeaponOf(std::function<std::optional<QString>(const QString &userId)> weaponOf);
    // The room's link on the bubbles' topic; none while no room is connected.
    void setLink(std::unique_ptr<voice_view::ActivityLink> link);
    // A right click on a member's bubble.
    void setMemberMenu(std::function<void(const QString &identity, QPoint globalPos)> menu);
    // Blur of the effects' glows (on unless a test measures without).
    void setBlur(bool on);

    voice_view::BubbleChart &chart() { return *m_chart; }
    // The member whose bubble, as drawn now, holds `pos`; none between bubbles.
    std::optional<QString> bubbleAt(QPointF pos) const;
    // Centre of a member's bubble as drawn now (tests aim with it).
    std::optional<QPointF> bubbleCenter(const QString &identity) const;
    const QList<BubbleMember> &members() const { return m_members; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    // A frame after a change: now, or when half the frame rate allows it.
    void requestFrame();
    // Asks to paint again what changed since the last frame (nothing when nothing did).
    void repaintChanged();
    void fetchPictures();
    void updatePaused();
    QString userOf(const QString &identity) const;

    QPointer<AppContext> m_appGuard;
    AppContext *m_app;
    std::unique_ptr<voice_view::BubbleChart> m_chart;
    std::unique_ptr<VoiceBubblePainter> m_painter;
    QList<BubbleMember> m_members;
    QHash<QString, qsizetype> m_index; // identity -> place in m_members
    QHash<QString, QImage> m_pictures; // avatar URL -> picture (null while it loads)
    std::function<std::optional<QString>(const QString &)> m_weaponOf;
    std::function<void(const QString &, QPoint)> m_menu;
    HomeWindowWatcher *m_watcher = nullptr;
    bool m_windowAsleep = false;
    bool m_closing = false;
    std::shared_ptr<TimerHandle> m_heldFrame;
    qint64 m_lastFrameMs = 0;
};
