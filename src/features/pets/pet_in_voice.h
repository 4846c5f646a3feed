#pragma once
// The server's kitten in the voice room the member is in: PetInVoice follows the server's pet and
// shows PetVoiceKitten at the room's bottom end corner while the pet sits in that voice channel.
// The kitten plays the tricks members ask (half speed and a sad line while hungry), plays the
// sound tricks' sounds unless the member is deafened, is petted by a tap and opens the card on a
// secondary click. PetVoicePill is the pet's name pill of the wave view. Timers come from the
// context's TimerSource and are cancelled with the view; the trick animation arms one timer at a
// time and none while hidden.
#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/reactive.h"
#include "core/pets/pet_cells.h"
#include "core/pets/pet_records.h"
#include "core/pets/pet_sounds.h"
#include "core/pets/pet_trick_queue.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"

class AppContext;
class HeldPress;
class PetStates;
class PetWatch;
class TimerHandle;

// The hearts that rise over a petted kitten for 1.4 s (one frame timer at a time, none hidden).
class PetVoiceHearts : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFps = 30;
    static constexpr int kFrames = 42; // 1.4 s
    PetVoiceHearts(AppContext &app, QWidget *parent);
    // From the start again.
    void play();
    PetFrameClock &clock() { return *m_clock; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PetFrameClock *m_clock;
};

class PetVoiceKitten : public QWidget
{
    Q_OBJECT
public:
    PetVoiceKitten(AppContext &app, const QString &serverId, bool narrow, QWidget *parent = nullptr);
    ~PetVoiceKitten() override;

    void setView(const PetView &view);
    void setNarrow(bool narrow);
    // The room's members by user id, for the lines that name who asked.
    void setNames(const QHash<QString, QString> &names) { m_names = names; }
    // The member is deafened (by themselves or the server): the kitten makes no sound.
    void setSilent(bool silent);
    // A trick the server's pet started; the kitten plays the moves and sounds while awake.
    void trick(const PetTrickEvent &event);
    // A tap: the kitten is petted (the trick playing and the waiting one dropped).
    void pet();
    // What a petting asks of the server (none: it only shows).
    void setPetRequest(std::function<QCoro::Task<>()> request) { m_petRequest = std::move(request); }

    // The sprite's side: smaller on a narrow window.
    int spriteSize() const;
    const std::optional<PetView> &view() const { return m_view; }
    const PetTrickQueue<PetTrickEvent> &queue() const { return m_queue; }
    PetAnimation *animation() const { return m_animation; }
    PetSprite *still() const { return m_still; }
    PetSpriteHit *hit() const { return m_hit; }
    PetVoiceHearts *hearts() const { return m_hearts; }
    // The line shown now, empty without one; its bubble is a sibling (kept over the kitten).
    QString line() const;
    PetBubble *bubble() const { return m_bubble; }
    bool petted() const { return m_petted; }
    bool soundPlaying() const { return m_playing; }

Q_SIGNALS:
    void cardAsked();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void start(const PetTrickEvent &event);
    void finished();
    void stopSound();
    void showLine(const QString &text, std::chrono::milliseconds time);
    void clearLine();
    void placeBubble();
    void rebuild();
    void refreshLabel();
    QCoro::Task<> runPetting();

    AppContext &m_app;
    QString m_serverId;
    bool m_narrow;
    bool m_silent = false;
    std::optional<PetView> m_view;
    QHash<QString, QString> m_names;
    PetTrickQueue<PetTrickEvent> m_queue;
    PetSounds m_sounds;
    bool m_playing = false;
    bool m_petted = false;
    bool m_petting = false;
    std::function<QCoro::Task<>()> m_petRequest;
    std::shared_ptr<TimerHandle> m_bubbleTimer;
    std::shared_ptr<TimerHandle> m_pettedTimer;
    QWidget *m_holder = nullptr;
    PetSpriteHit *m_hit = nullptr;
    PetSprite *m_still = nullptr;
    HeldPress *m_hold = nullptr; // a long press opens the card
    PetVoiceHearts *m_hearts = nullptr;
    QPointer<PetAnimation> m_animation;
    QPointer<PetBubble> m_bubble;
};

// The kitten's place in a voice room: nothing unless the server's pet sits in `channelId`. The
// kitten (and its line) are children of `host`, laid over the end-bottom corner of place()'s area;
// the owner keeps `room()` free under its members.
class PetInVoice : public QObject
{
    Q_OBJECT
public:
    PetInVoice(AppContext &app, PetStates &states, const QString &serverId, const QString &channelId, QWidget *host);
    ~PetInVoice() override;

    void setNarrow(bool narrow);
    void setNames(const QHash<QString, QString> &names);
    void setSilent(bool silent);
    // Raises the kitten this far above the bottom (the wave view's legend).
    void setLift(int lift);
    // Lays the kitten at the end-bottom corner of `area` (the parent's coordinates).
    void place(const QRect &area);

    const QString &serverId() const { return m_serverId; }
    const QString &channelId() const { return m_channelId; }
    bool present() const { return m_kitten != nullptr; }
    // The height kept free at the bottom of the room's members while present.
    int room() const;
    PetVoiceKitten *kitten() const { return m_kitten; }

Q_SIGNALS:
    void presenceChanged(bool present);

private:
    void follow(const std::optional<PetView> &view);

    void layOut();

    AppContext &m_app;
    QPointer<PetStates> m_states;
    QWidget *m_host;
    QString m_serverId;
    QString m_channelId;
    bool m_narrow = false;
    bool m_silent = false;
    int m_lift = 0;
    QRect m_area;
    QHash<QString, QString> m_names;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_state;
    reactive::Subscription m_tricks;
    QPointer<PetVoiceKitten> m_kitten; // a child of the host
};

// The pet's pill in the wave view: its sprite, its name and the "PET" badge; a tap opens the card.
// Shown only while the pet sits in `channelId`.
class PetVoicePill : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    PetVoicePill(AppContext &app, PetStates &states, const QString &serverId, const QString &channelId,
                 QWidget *parent = nullptr);
    ~PetVoicePill() override;
    // Whether the view it stands in shows it (the wave view does).
    void setShownHere(bool shown);
    const QString &name() const { return m_name; }
    bool inRoom() const { return m_inRoom; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void follow(const std::optional<PetView> &view);

    AppContext &m_app;
    QString m_serverId;
    QString m_channelId;
    QString m_name;
    PetCoat m_coat = PetCoat::ginger;
    bool m_inRoom = false;
    bool m_shownHere = true;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_state;
};

// The voice room's Tricks button: the paw and "Tricks" on a wide window, the paw alone (with the
// text as its tooltip) on a narrow one. Its owner opens the tricks panel on a click.
class PetTricksButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit PetTricksButton(const QString &serverId, bool compact, QWidget *parent = nullptr);
    const QString &serverId() const { return m_serverId; }
    void setCompact(bool compact);
    bool compact() const { return m_compact; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_serverId;
    bool m_compact;
};
