#pragma once
// The kitten on the message box: a child of the chat view that stands on the composer's top-end
// corner (an event filter follows the composer and the view), drawn in one paint from the cached
// sprite cells. It watches every pointer move of its window (a filter on the top-level QWindow):
// near its head the pointer is a laser dot it crouches at and swats; leaving the window rests it.
// A click or Space pets it, a right click, a long press or the Menu key opens its card. While the
// pet is away the perch shows a chip saying so, and a visiting pet sits here when it visits this
// channel. The list keeps reserve() px free below its last message. Timers come from the app's
// TimerSource; an animation arms a timer only for its next frame, none while idle or hidden.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/pets/pet_perch.h"

class PetFrameClock;
class PetGuest;
class PetWatch;
class SessionContext;
class TimerHandle;
struct PetLoad;

namespace pets_ui {

class PetPerch : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 560;
    static constexpr int kBoxHeight = 300;
    static constexpr int kEndRoom = 48;   // px of the box beyond the composer's end edge
    static constexpr int kBelowRoom = 40; // px of the box below the composer's top edge
    static constexpr std::chrono::milliseconds kLongPress{500};

    // `host`: the chat view; `composer`: the box the kitten stands on; `list`: whose width picks
    // the reserve.
    PetPerch(SessionContext &session, QWidget *host, QWidget *composer, QWidget *list, QString serverId,
             QString channelId);
    ~PetPerch() override;

    PetPerchShow shown() const { return m_show; }
    int reserve() const { return m_reserve; }
    const PetPerchLayout &layout() const;
    PetPerchRules &rules() { return *m_rules; }
    // The focusable hit area over the kitten (hidden while no kitten shows).
    QWidget *kitten() const { return m_hit; }
    // The kitten's square in the perch's coordinates; empty without a kitten.
    QRectF kittenBox() const;
    // The visiting pet sitting in this channel (a child of the chat view), or nullptr.
    PetGuest *guest() const;
    // The box the visitor takes in the perch's coordinates; empty without one here.
    QRectF guestBox() const;
    // The head's centre in the top-level window's coordinates.
    std::optional<QPointF> head() const;
    // The microsecond clock of the laser steps.
    void setClock(PetPerchRules::MicroClock clock);
    PetFrameClock &trickClock() { return *m_trickClock; }
    PetFrameClock &heartsClock() { return *m_heartsClock; }
    // The eased moves between poses: the kitten's box to its spot (160 ms) and the swat's lift
    // (120 ms).
    PetFrameClock &spotClock() { return *m_spotClock; }
    PetFrameClock &swatClock() { return *m_swatClock; }
    // How far the swat's lift has come, 0 (none) to 1 (4 % larger, raised a nineteenth).
    qreal swatLift() const;
    bool hovered() const { return m_hovered; }
    qint64 paints() const { return m_paints; }

    // What the hit area does (public for the figures and the keyboard).
    void pet();
    void openCard();
    void setHovered(bool on);

Q_SIGNALS:
    void reserveChanged(int px);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow(const PetLoad &load);
    void place();
    void placeGuest();
    void followGuest();
    std::optional<PetVisit> visitorHere() const;
    void hookWindow();
    void pointer(QEvent *event);
    void syncTrick();
    void syncPose();
    PetPerchSpot targetSpot() const;
    PetPerchSpot shownSpot() const;
    void updateReserve();
    QPointF anchor() const;
    bool homeHere() const;
    QCoro::Task<> petTask();

    QPointer<SessionContext> m_session;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_composer;
    QPointer<QWidget> m_list;
    QPointer<QWindow> m_window;
    QString m_serverId;
    QString m_channelId;
    std::shared_ptr<PetWatch> m_watch;
    std::optional<PetView> m_view;
    PetPerchShow m_show = PetPerchShow::none;
    int m_reserve = 0;
    PetPerchRules::MicroClock m_clock;
    std::unique_ptr<PetPerchRules> m_rules;
    PetFrameClock *m_trickClock = nullptr;
    PetFrameClock *m_heartsClock = nullptr;
    int m_trickPlays = 0;
    PetFrameClock *m_spotClock = nullptr;
    PetFrameClock *m_swatClock = nullptr;
    bool m_spotKnown = false;
    PetPerchSpot m_spotFrom;
    PetPerchSpot m_spotTo;
    qreal m_swatFrom = 0;
    qreal m_swatTo = 0;
    QPointer<QWidget> m_hit;
    QPointer<PetGuest> m_guest;
    bool m_hovered = false;
    bool m_petting = false;
    qint64 m_paints = 0;
};

// Puts a perch for the channel into `chatView`; `setReserve` gets the room the list keeps free.
PetPerch *attachPetPerch(SessionContext &session, QWidget *chatView, QWidget *composer, QWidget *list,
                         const QString &serverId, const QString &channelId, std::function<void(int)> setReserve);

} // namespace pets_ui
