#pragma once
// Plays an image, still or animated, through the program's image codecs (image_codecs.h): frames
// come no faster than their durations, and an animation holds its current frame while the
// program is paused (AppFocus). Use the player to paint frames yourself, or the view as a widget.
//
//     auto *player = new AnimatedImagePlayer(this);
//     connect(player, &AnimatedImagePlayer::frameChanged, this, [this] { update(); });
//     player->setData(gifBytes, QSize(48, 48));   // decodes; false when not an image
//     player->start();                            // first frame at once, then paced
//     ... paint player->currentFrame() ...
#include <QImage>
#include <QObject>
#include <QSize>
#include <QWidget>

#include <memory>

#include "kit/desktop/image_codecs.h"

class AnimatedImagePlayer : public QObject
{
    Q_OBJECT

public:
    // Frames of codecs that do not pace themselves wait on `timers` (none: the binding's).
    explicit AnimatedImagePlayer(QObject *parent = nullptr, TimerSource *timers = nullptr);
    ~AnimatedImagePlayer() override;

    // The image to play, decoded by VebrinBinding's codecs to fit `targetSize` (full size when
    // empty). Stops what played before. False when the bytes are not an image.
    bool setData(const QByteArray &bytes, QSize targetSize = {});
    // Plays frames from `codec` as given (tests and callers with a codec of their own).
    void setCodec(std::shared_ptr<ImageCodec> codec);

    // Starts playing; the first frame comes as soon as it is decoded. Does nothing while playing.
    void start();
    // Stops and lets go of the decoder; the current frame stays. start() begins again.
    void stop();

    bool isPlaying() const { return m_playing; }
    bool isAnimated() const;
    QImage currentFrame() const { return m_frame; }
    // Frames shown since the last start.
    int framesShown() const { return m_framesShown; }

Q_SIGNALS:
    void frameChanged(const QImage &frame);
    // The animation played its last repetition (or the still image was shown).
    void finished();

private:
    static QCoro::Task<> play(QPointer<AnimatedImagePlayer> self, std::shared_ptr<ImageCodec> codec,
                              quint64 generation);
    void disposeCodec();
    TimerSource &timers() const;

    TimerSource *m_timers = nullptr;
    QByteArray m_bytes;
    QSize m_targetSize;
    std::shared_ptr<ImageCodec> m_codec;
    QImage m_frame;
    bool m_playing = false;
    int m_framesShown = 0;
    quint64 m_generation = 0;
};

// A widget that shows an image through AnimatedImagePlayer, scaled to fit and centred. It plays
// while it is visible.
class AnimatedImageView : public QWidget
{
    Q_OBJECT

public:
    explicit AnimatedImageView(QWidget *parent = nullptr);

    bool setData(const QByteArray &bytes, QSize targetSize = {});
    AnimatedImagePlayer *player() const { return m_player; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    AnimatedImagePlayer *m_player;
};
