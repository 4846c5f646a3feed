#pragma once
// The pet's pictures: one sprite cell (PetSprite), a trick played once (PetAnimation), a trick's
// still (PetTrickStill) and the egg (PetEggImage). Cells come scaled from the context's
// PetPictures (app.ui().pets()), so a frame only composites a cached image. An animation arms one
// timer at a time, for its next frame change, and none while its view is hidden, its window
// minimised or not exposed.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/pets/pet_cells.h"

class AppContext;
class PetPictures;
class TimerHandle;

// Draws `cell` scaled into `box` (logical pixels) at the painter's device pixel ratio, through
// `look`, at `opacity`; nothing while its sheet is missing.
void paintPetCell(QPainter *painter, const QRectF &box, PetPictures &pictures, PetCoat coat, const PetCell &cell,
                  PetLook look = PetLook::plain, qreal opacity = 1);

// Frames at `fps` counted from start(): frame = elapsed ms × fps / 1000. Once, it stops after the
// last frame (onDone, once); looping, it wraps modulo `frames`. One timer at a time, for the next
// change only; none while the view is hidden, its window minimised or not exposed, or `blocked`
// answers true (the view's paint and show arm it again).
class PetFrameClock : public QObject
{
    Q_OBJECT
public:
    PetFrameClock(AppContext &app, QWidget *view, int fps, int frames, bool loop);
    ~PetFrameClock() override;

    void setBlocked(std::function<bool()> blocked) { m_blocked = std::move(blocked); }
    // From frame 0 (the done mark cleared).
    void start();
    // Frame 0, no timer.
    void stop();
    // Arms the timer when it may run and none is armed (after a show, a paint, an update).
    void resume();
    int frame() const { return m_frame; }
    bool running() const { return m_running; }
    bool done() const { return m_done; }
    // Whether a timer waits for the next frame.
    bool armed() const;
    // Whether the view may animate now (shown, its window not minimised and exposed, not blocked).
    bool mayRun() const;

Q_SIGNALS:
    void frameChanged(int frame);
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void tick();
    void arm();
    int frameAt(qint64 elapsedMs) const;

    AppContext &m_app;
    QWidget *m_view;
    // The window whose minimising stops the clock; it can go before the view (a view moved to
    // another window, or torn down with it).
    QPointer<QWidget> m_window;
    int m_fps;
    int m_frames;
    bool m_loop;
    std::function<bool()> m_blocked;
    qint64 m_startMs = 0;
    int m_frame = 0;
    bool m_running = false;
    bool m_done = false;
    std::shared_ptr<TimerHandle> m_timer;
};

class PetSprite : public QWidget
{
    Q_OBJECT
public:
    // `label`: the accessible name (a sprite without one is decoration).
    PetSprite(AppContext &app, PetCoat coat, PetCell cell, int size, const QString &label = {},
              QWidget *parent = nullptr);

    void setCell(const PetCell &cell);
    void setCoat(PetCoat coat);
    void setLook(PetLook look, qreal opacity = 1);
    const PetCell &cell() const { return m_cell; }
    PetCoat coat() const { return m_coat; }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext &m_app;
    PetCoat m_coat;
    PetCell m_cell;
    int m_size;
    PetLook m_look = PetLook::plain;
    qreal m_opacity = 1;
};

// Plays a free trick once at `fps`: frames 0 to 7 of its row, then `onDone` once. A trick
// without a sheet row draws nothing.
class PetAnimation : public PetSprite
{
    Q_OBJECT
public:
    static constexpr int kFrames = 8;
    PetAnimation(AppContext &app, PetCoat coat, const QString &trick, int size, std::function<void()> onDone = {},
                 const QString &label = {}, int fps = kPetFps, QWidget *parent = nullptr);

    // Another trick plays from frame 0 (the done mark cleared); an unknown one is not taken.
    void setTrick(const QString &trick);
    const QString &trick() const { return m_trick; }
    PetFrameClock &clock() { return *m_clock; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_trick;
    std::function<void()> m_onDone;
    PetFrameClock *m_clock;
};

// Frame 3 of a trick, 54 px.
class PetTrickStill : public PetSprite
{
    Q_OBJECT
public:
    static constexpr int kSize = 54;
    PetTrickStill(AppContext &app, PetCoat coat, const QString &trick, QWidget *parent = nullptr);
};

// The egg of a stage: it loops at 12 frames a second while animated, not dimmed and the desktop
// does not ask for reduced motion; otherwise it stands on frame 0. A dimmed egg is greyed through
// its colour matrix at opacity 0.75.
class PetEggImage : public PetSprite
{
    Q_OBJECT
public:
    static constexpr int kFrames = 8;
    static constexpr qreal kDimOpacity = 0.75;
    PetEggImage(AppContext &app, PetEggStage stage, int size, bool dimmed, bool animate, const QString &label = {},
                QWidget *parent = nullptr);

    void setState(PetEggStage stage, bool dimmed, bool animate);
    PetFrameClock &clock() { return *m_clock; }
    // Whether it plays now (animated, not dimmed, motion allowed).
    bool plays() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void follow();

    PetEggStage m_stage;
    bool m_dimmed;
    bool m_animate;
    PetFrameClock *m_clock;
};

// The part of a kitten sprite's box that takes a tap: from (0.22 × width, 0.18 × height) to
// (0.78 × width, 0.97 × height); the transparent margin around the kitten takes none.
QRectF petSpriteHitRect(const QSizeF &size);

// Holds a sprite and answers taps only inside petSpriteHitRect: a press outside is left to the
// widget underneath (the holder's parent), one inside gives clicked().
class PetSpriteHit : public QWidget
{
    Q_OBJECT
public:
    explicit PetSpriteHit(QWidget *child, QWidget *parent = nullptr);
    bool hits(const QPointF &point) const { return petSpriteHitRect(size()).contains(point); }
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_child;
    bool m_pressed = false;
};
