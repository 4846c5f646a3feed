#pragma once
// One participant's share on a whole page, as large as it fits, with overlays that fade after
// 3 s: the quality badge (top left), the volume and close buttons (top right) and the sharer's
// chip (bottom left). A tap toggles the overlays, a pointer move brings them back, a right click
// or the volume button opens the share's audio controls. Once a second it reads how the share
// arrives (ScreenShareViewerSampler) and shows it in the badge; the display is kept awake while
// the page is open. Over a parent it fills the parent and follows its size.
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

#include "core/screen_share/viewer_sampler.h"

class ScreenWakeLock;
class TimerHandle;
class TimerSource;
namespace voice_view {
class ShareFrames;
class StreamWatch;
} // namespace voice_view

class ScreenShareFullscreenScreen : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kOverlayHold{3000};
    static constexpr std::chrono::milliseconds kSampleEvery{1000};
    static constexpr int kFadeMs = 200;

    enum class Button { volume, close };

    struct Inputs
    {
        QString identity;
        QString name;
        screen_share::ShareViewerSource source;
        std::function<void()> onClose; // the page closed (the close button)
        bool keepAwake = true;         // hold the screen wake lock while open
    };

    ScreenShareFullscreenScreen(voice_view::StreamWatch &watch, voice_view::ShareFrames *frames, TimerSource &timers,
                                Inputs inputs, QWidget *parent = nullptr);
    ~ScreenShareFullscreenScreen() override;

    bool overlaysVisible() const { return m_overlaysVisible; }
    QRect buttonRect(Button button) const; // empty while the overlays are hidden
    QRect badgeRect() const;
    const std::optional<screen_share::ScreenShareViewerStatus> &status() const { return m_sampler.status(); }
    screen_share::ScreenShareViewerSampler &sampler() { return m_sampler; }
    // The badge's lines as drawn (empty without a status).
    QStringList badgeLines() const;

protected:
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void revealOverlays();
    void hideOverlays();
    void tick();
    void showControls();
    void closePage();

    QPointer<voice_view::StreamWatch> m_watch;
    QPointer<voice_view::ShareFrames> m_frames;
    TimerSource &m_timers;
    Inputs m_in;
    screen_share::ScreenShareViewerSampler m_sampler;
    bool m_overlaysVisible = false;
    double m_overlayOpacity = 0;
    QVariantAnimation m_fade;
    std::shared_ptr<TimerHandle> m_overlayTimer;
    std::shared_ptr<TimerHandle> m_sampleTimer;
    ScreenWakeLock *m_wakeLock = nullptr;
    bool m_closed = false;
};
