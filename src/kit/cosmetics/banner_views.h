#pragma once
// The views that put banners on screen. BannerView paints one catalogue banner, moving (the cloth
// waves and the effect runs, a frame at a time from a FrameTicker) or frozen at its still frame.
// BannerBackdrop lays the banner a user wears behind a row or card of that user, faded across the
// row and veiled so its text stays readable, and follows the user's banner changes. BannerChip is
// a selectable swatch of one banner with its name, for pickers. A banner moves only when asked to
// or hovered, while its window shows it, and never when the desktop asks for reduced motion.
#include <QAbstractButton>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "core/base/reactive.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "kit/cosmetics/banner_painter.h"

class Clock;
class FrameTicker;
class QWindow;
class TimerSource;
class WornCosmetics;

namespace cosmetics {

// The time a banner that does not move is painted at: 0.12 s for a storm (a flash shows), 0.9 s
// for any other banner or an id outside the catalogue.
double bannerStillTime(const QString &bannerId);

class BannerView : public QWidget
{
    Q_OBJECT

public:
    BannerView(TimerSource &timers, const Clock &clock, const QString &bannerId, bool animate, double wave,
               QWidget *parent = nullptr);
    ~BannerView() override;

    const QString &bannerId() const { return m_bannerId; }
    // Another banner keeps the time running or frozen as it was.
    void setBannerId(const QString &bannerId);
    bool animate() const { return m_animate; }
    // Moving continues from the still frame; stopping goes back to it.
    void setAnimate(bool animate);
    double wave() const { return m_wave; }
    void setWave(double wave);
    // The seconds the banner is painted at now.
    double time() const { return m_time; }
    // Whether frames are coming now (asked to move, shown, motion allowed).
    bool ticking() const;

    using Fade = BannerLook;
    void setFade(const std::optional<Fade> &fade);
    const std::optional<Fade> &fade() const { return m_fade; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncTicker();
    void frame(double dt);
    void paintFaded(QPainter &p, const BannerItem &item);

    QString m_bannerId;
    bool m_animate = false;
    double m_wave = 1;
    double m_time = 0;
    bool m_firstFrame = true;
    TimerSource &m_timers;
    const Clock &m_clock;
    FrameTicker *m_ticker = nullptr; // made the first time the banner moves
    QPointer<QWindow> m_watchedWindow; // whose exposure starts and stops the ticker
    std::optional<Fade> m_fade;
    // The faded banner as last painted, reused while nothing it shows changed.
    QImage m_faded;
    QString m_fadedKey;
};

class BannerBackdrop : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        double radius = 0;
        double strength = 0.55;
        bool fromEnd = false; // anchored at the end side of the text direction
        bool animate = false; // moves even when the pointer is not over the row
    };
    // `child` becomes this view's child and sets its size.
    BannerBackdrop(WornCosmetics &worn, TimerSource &timers, const Clock &clock, std::optional<QString> userId,
                   QWidget *child, Options options, QWidget *parent = nullptr);
    BannerBackdrop(WornCosmetics &worn, TimerSource &timers, const Clock &clock, std::optional<QString> userId,
                   QWidget *child, QWidget *parent = nullptr)
        : BannerBackdrop(worn, timers, clock, std::move(userId), child, Options{}, parent)
    {}

    void setUserId(const std::optional<QString> &userId);
    const std::optional<QString> &userId() const { return m_userId; }
    QWidget *child() const { return m_child; }
    // The banner behind the row; none when the user wears none.
    BannerView *banner() const { return m_banner; }
    bool hovered() const { return m_hovered; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void place();
    void setHovered(bool hovered);

    WornCosmetics &m_worn;
    TimerSource &m_timers;
    const Clock &m_clock;
    std::optional<QString> m_userId;
    QWidget *m_child;
    Options m_options;
    BannerView *m_banner = nullptr;
    bool m_hovered = false;
    reactive::Subscription m_changes;
};

class BannerChip : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kWidth = 100;
    static constexpr QSize kSwatch{88, 48};

    // `footer` (optional) goes under the name.
    BannerChip(TimerSource &timers, const Clock &clock, const BannerItem &item, QWidget *footer = nullptr,
               QWidget *parent = nullptr);

    const BannerItem &item() const { return m_item; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    bool hovered() const { return m_hovered; }
    BannerView *swatch() const { return m_swatch; }
    QString name() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void syncMotion();

    BannerItem m_item;
    BannerView *m_swatch;
    QWidget *m_footer;
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace cosmetics
