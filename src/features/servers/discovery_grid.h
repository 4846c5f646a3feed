#pragma once
// The discovery view's painted content: the trending row (featured cards that scroll sideways,
// with arrows on wide layouts) and the grid of cards below it, with a spinner while a next page
// loads. No widget per card: cards are painted from kept pictures of their bodies, their buttons
// are hit zones (Tab moves between them, Enter presses one), ids "server-card-<id>". One ticker
// turns the Brazle rings of the cards on screen and repaints only the ring pixels; it is idle when
// no such card shows, the window is inactive or motion is reduced.
#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>

#include <map>
#include <optional>
#include <utility>

#include "core/models/server.h"
#include "features/servers/brazle_paint.h"
#include "features/servers/discovery_card_paint.h"
#include "features/servers/kept_pictures.h"

class AppContext;
class SessionContext;

namespace discovery {
class DiscoveryState;
}
namespace kit {
class SpinnerAnimation;
}

namespace discovery_ui {

class DiscoveryPictures;

class DiscoveryGrid : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int kHeadingHeight = 28;
    static constexpr int kHeadingGap = 8;
    static constexpr int kAfterTrending = 16;
    static constexpr int kFooter = 24 + 32 + 24;
    static constexpr int kNarrowBelow = 640;
    static constexpr int kRingTickMs = 16;
    static constexpr int kFlagTickMs = 33; // the hovered card's clan flag waves 30 times a second

    DiscoveryGrid(AppContext &app, SessionContext &session, discovery::DiscoveryState &state, QWidget *parent = nullptr);
    ~DiscoveryGrid() override;

    void setJoined(const QSet<QString> &ids);
    void setStaff(bool staff);
    bool isNarrow() const { return width() < kNarrowBelow; }

    // Lays the cards out again from the state (the view calls it on every change).
    void relayout();
    int maxScroll() const;
    int contentHeight() const { return m_contentHeight; }

    // ---- tests and benchmarks
    // Boxes in the viewport: "server-card-<id>", and its "/join", "/staff", "/chip-<n>" zones;
    // "discovery_trending_back" and "discovery_trending_forward" for the arrows.
    std::optional<QRect> boxOf(const QString &id) const;
    QStringList accessibleIds() const;
    int trendingOffset() const { return m_trendingOffset; }
    int trendingMaxOffset() const;
    bool ringTicking() const { return m_ringTimer.isActive(); }
    double ringTurn() const { return m_turn; }
    // Advances the ring by `ms` and repaints the rings on screen (what one tick does).
    void tickRings(qint64 ms);
    QRegion ringRegion() const;
    // The hovered card's clan flag waves while motion is allowed and the window is active; its
    // banner's time in seconds starts at the still frame. One step of `ms` as the timer runs it.
    bool flagMoving() const { return m_flagTimer.isActive(); }
    double flagTime() const { return m_flagTime; }
    void tickFlag(qint64 ms);
    int keptBodies() const { return m_bodies.size(); }
    // How many body pictures were drawn so far (a kept one is not drawn again).
    int madeBodies() const { return m_madeBodies; }
    QString focusedZone() const;
    // The tooltip at a point of the viewport (the staff button's, the clan flag's); empty for none.
    QString tipAt(const QPoint &pos) const;
    DiscoveryPictures &pictures() { return *m_pictures; }

Q_SIGNALS:
    void joinRequested(const Server &server);
    void openRequested(const QString &serverId);
    void tagTapped(const QString &tag);
    void categoryTapped(const QString &slug);
    void staffRequested(const Server &server);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    struct Placed
    {
        Server server;
        bool trending = false;
        QRect rect; // content coordinates; trending cards before their row's offset
        CardSize size = CardSize::regular;
        QString key; // of its kept body picture, without the pictures' serials
    };
    struct Hit
    {
        int card = -1;
        int kind = 0; // 0 the card, 1 join, 2 staff, 3 chip, 4 back arrow, 5 forward arrow
        int chip = -1;
        QRect box; // viewport
        QString tip;
    };

    CardInput inputOf(const Placed &placed) const;
    QRect viewRect(const Placed &placed) const;
    QRect trendingBand() const; // viewport
    QList<Hit> hitsOf(int card) const;
    QList<Hit> focusOrder() const;
    QList<Hit> arrowHits() const;
    std::optional<Hit> hitAt(const QPoint &pos) const;
    void press(const Hit &hit);
    // The card's parts that reach into `area`.
    void paintCard(QPainter &p, int index, const QRect &area);
    // Everything inside `area`, under a clip of that one rectangle; the pictures of the cards
    // drawn go into `shownPictures` when given.
    void paintArea(QPainter &p, const QRect &area, const QList<int> &visible, QSet<QString> *shownPictures);
    QString bodyKey(const Placed &placed, const CardPictures &pictures) const;
    QPixmap bodyOf(const Placed &placed, const CardInput &input, const CardPictures &pictures);
    const QImage &iconOf(const Placed &placed, const CardPictures &pictures);
    CardPictures picturesOf(const Placed &placed);
    // Makes the body (and round icon) of one card just off screen, and asks for another slice
    // while any is missing.
    void prepareAhead();
    void syncScrollBar();
    void syncRingTicker();
    void syncFlagTicker();
    // The hovered card's clan flag with its frame, in the viewport; empty for none.
    QRect flagBox() const;
    void scrollTrending(int to, bool animated);
    void setHovered(int card);
    // Moves the keyboard's zone; false past either end.
    bool moveFocus(bool next);
    QList<int> visibleCards() const;

    QPointer<AppContext> m_app;
    QPointer<SessionContext> m_session;
    discovery::DiscoveryState &m_state;
    DiscoveryPictures *m_pictures;
    kit::SpinnerAnimation *m_spinner;
    QSet<QString> m_joined;
    bool m_staff = false;

    QList<Placed> m_cards;
    int m_trendingCount = 0;
    int m_gridTop = 0;
    int m_contentHeight = 0;
    int m_trendingOffset = 0;
    QVariantAnimation m_trendingAnimation;
    int m_hovered = -1;
    int m_focus = -1; // index into focusOrder()
    std::optional<QPoint> m_dragFrom;
    int m_dragOffset = 0;
    bool m_dragged = false;
    std::optional<Hit> m_pressed;

    static constexpr int kKeptBodies = 160;
    KeptPictures<QString, QPixmap> m_bodies{kKeptBodies};
    struct RoundIcon
    {
        quint64 serial = 0;
        int diameter = 0;
        QImage image;
    };
    KeptPictures<QString, RoundIcon> m_icons{kKeptBodies}; // by address
    QTimer m_prepareTimer;
    int m_madeBodies = 0;
    brazle::GlowCache m_glows;
    PlainFrames m_frames;
    std::map<std::pair<int, int>, brazle::RingRaster> m_rings; // by card size
    QTimer m_ringTimer;
    QElapsedTimer m_ringClock;
    qint64 m_ringLastMs = 0;
    double m_turn = 0;
    QTimer m_flagTimer;
    qint64 m_flagLastMs = 0; // on m_ringClock
    double m_flagTime = 0;
};

} // namespace discovery_ui
