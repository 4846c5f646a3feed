#pragma once
// The show after a forge purchase: over the app's active window (in the window the Sparks strike
// uses), a hammer strikes an anvil three times, the third strike calls down lightning, the item
// rises from the anvil and flies onto the buyer's avatar, and a caption names it and offers to
// wear it. It lasts 3.5 s on a FrameTicker, a click, Enter or Space skips to its still final
// frame, and it stays until closed; `finished` reports the close once.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/sound/sound_types.h"
#include "features/forge/forge_show_art.h"

class Clock;
class FrameTicker;
class QLabel;
class QPushButton;
class TimerSource;

namespace forge {

struct CelebrationItem
{
    QString kind; // "hat", "weapon", "vehicle" or "banner"
    QString id;   // the catalogue id
    QString name;
    QString rarityLabel;
    QColor rarityColor;
    bool legendary = false;
};

struct CelebrationWearer
{
    QString name;
    QString avatarUrl;
    std::optional<QString> hatId;
    std::optional<QString> weaponId;
};

// Which of the show's sounds are due: the three rings at their strikes and the thunder with the
// third, each once and in order, however late the frame that crosses them.
class ShowSounds
{
public:
    QList<SoundType> due(double ms);
    bool anySounded() const { return m_rings > 0 || m_thunder; }

private:
    int m_rings = 0;
    bool m_thunder = false;
};

} // namespace forge

class ForgeCelebration : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void(SoundType)> play;
        std::function<void()> stopOwn; // stops the show's own sounds, nothing else
        // Wears the item; none: it cannot be worn (a banner).
        std::function<QCoro::Task<bool>()> wear;
    };

    ForgeCelebration(forge::CelebrationItem item, forge::CelebrationWearer wearer, bool worn, TimerSource &timers,
                     const Clock &clock, bool reducedMotion, Hooks hooks, QWidget *parent = nullptr);
    ~ForgeCelebration() override;

    double elapsedMs() const { return m_ms; }
    bool running() const;
    bool worn() const { return m_worn; }
    // Jumps to the final frame (only while it runs).
    void skip();
    void close();

signals:
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void frame();
    void setMs(double ms);
    void syncCaption();
    void layoutCaption();
    QCoro::Task<> wearNow();
    forge::show::StageLook stageLook() const;
    QRectF stageRect() const;
    void paintFigure(QPainter &p);
    void paintFlying(QPainter &p);
    void paintArt(QPainter &p, QPointF centre, double size);

    forge::CelebrationItem m_item;
    forge::CelebrationWearer m_wearer;
    const Clock &m_clock;
    Hooks m_hooks;
    bool m_reduced = false;
    bool m_worn = false;
    bool m_wearing = false;
    bool m_closed = false;
    qint64 m_startMs = 0;
    double m_ms = 0;
    forge::ShowSounds m_sounds;
    forge::show::StagePainter m_painter;
    FrameTicker *m_ticker = nullptr;
    QWidget *m_caption = nullptr;
    QLabel *m_wornRow = nullptr;
    QPushButton *m_wear = nullptr;
    QPushButton *m_close = nullptr;
};
