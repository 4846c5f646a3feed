#pragma once
// The wave view of a voice room: one coloured wave per member across the view, its height
// following the member's loudness and its cycles and speed the voice pitch, starting at the
// member's avatar (the member's chip in the legend under the waves, or the member's avatar in the
// channel list when a VoiceWaveStage lies over the window), with rings round that avatar while the
// member speaks.
//
// One painted widget: the waves, stems and rings are drawn in paintEvent (or on the stage), the
// legend chips are the only children, rebuilt only when a member crosses the loud mark or the
// inputs change. The engine (core/voice_view/wave_engine.h) runs a frame ticker while anyone moves
// (60 frames a second, 30 while more than eight are loud) and sleeps on a 100 ms poll otherwise; it
// stops while the view or its window is hidden and under reduced motion. One thread and QPainter:
// the fills under the waves go into one quarter-size picture and the glows into one at an eighth
// (each glow lines a pixel of it wide side by side across its reach, soft once scaled up), laid
// into the quarter-size one, which is laid on the surface once; the lines, a point per 4 px, are
// drawn over it at the surface's own pixels as lines a pixel wide (a wider one as a few side by
// side), which the raster engine draws on this thread; the rings round the avatars
// are pictures made once per colour, size and device pixel ratio (kept up to a bound, dropped when
// the theme or the ratio changes) and laid on faded.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/voice_view/level_taps.h"
#include "core/voice_view/wave_engine.h"
#include "core/voice_view/wave_geometry.h"

class AppContext;
class HomeWindowWatcher;
class VoiceWaveStage;
class WaveLegendChip;

namespace media {
class VoiceLevelsChannel;
}
namespace voice_wave {
class VoiceWaveOrigins;
}

// One member as the view shows them.
struct VoiceWaveMemberInput
{
    QString identity;
    QString name;
    std::optional<QString> avatarUrl;
    QColor color; // the member's colour (MemberColors)
    bool local = false;
    bool speaking = false;  // the room's speaking flag
    double audioLevel = 0;  // the room's reported level
    bool pttForced = false; // holds push-to-talk
    bool muted = false;     // no microphone, or it is muted
    bool sharing = false;
    std::optional<QString> soundboard; // the sound being played
    std::optional<QString> micTrackId; // for the level taps
    friend bool operator==(const VoiceWaveMemberInput &, const VoiceWaveMemberInput &) = default;
};

struct VoiceWaveInputs
{
    QList<VoiceWaveMemberInput> members; // in display order
    QSet<QString> silenced;              // waves that stay flat
    bool ownMenu = false;                // the own chip opens the member menu too
    friend bool operator==(const VoiceWaveInputs &, const VoiceWaveInputs &) = default;
};

class VoiceWaveView : public QWidget, private voice_wave::WavePlacementHost
{
    Q_OBJECT
public:
    // Reads levels from `app.media()` over "vebrin/voice_levels".
    explicit VoiceWaveView(AppContext &app, QWidget *parent = nullptr);
    // With the level taps given (tests, the benchmark).
    VoiceWaveView(AppContext &app, std::unique_ptr<voice_levels::VoiceLevelTaps> taps, QWidget *parent = nullptr);
    ~VoiceWaveView() override;

    void setInputs(VoiceWaveInputs inputs);
    const VoiceWaveInputs &inputs() const { return m_inputs; }
    // A chip's tap on a sharing member, and a chip's menu.
    std::function<void(const QString &identity)> onOpenStream;
    std::function<void(const QString &identity)> onMemberMenu;

    // Draws the waves on `surface` (this view, or the stage hosting it).
    void paintWaves(QPainter &p, QWidget *surface);
    // The height of the legend under the waves.
    int legendHeight() const { return m_legendHeight; }

    // ---- for tests and the benchmark
    voice_wave::VoiceWaveEngine &engine() { return *m_engine; }
    VoiceWaveStage *hostingStage() const;
    QRect waveArea() const;
    QList<WaveLegendChip *> chips() const { return m_chips; }
    // Layers and buffers made so far (steady frames make none).
    int layerGrowths() const;
    void setBlurEnabled(bool on) { m_blur = on; }
    // The ring pictures kept (bounded; dropped when the theme or the pixel ratio changes).
    int keptPictures() const { return int(m_rings.size()); }

    // A line's points picked for drawing, their unit normals, and a copy moved across it.
    struct LineScratch
    {
        std::vector<QPointF> at, across, out;
    };

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void init(AppContext &app);
    // WavePlacementHost
    bool visibleArea(voice_wave::VoiceWaveRect &out) override;
    bool probeOrigin(const QString &identity, voice_wave::VoiceWaveRect &out) override;
    bool probeAnchor(const QString &identity, voice_wave::VoiceWaveRect &out) override;
    bool rightToLeft() const override { return layoutDirection() == Qt::RightToLeft; }

    void rebuildLegend();
    void refreshLegend();
    void layoutLegend();
    void updateActive();
    void onStageChanged();
    void repaintWaves();
    void paintPanel(QPainter &p, double width, double height, const QRectF &bounds);
    // A ring of `radius` and `width` (points) in `color`, soft (the halo) or crisp, at full opacity.
    const QImage &ringPicture(QRgb color, double radius, double width, bool soft, qreal dpr);
    // Lays `ring` centred on (x, y) at `opacity`.
    void layRing(QPainter &p, QRgb color, double x, double y, double radius, double width, bool soft, double opacity,
                 qreal dpr);

    QColor colorOf(const QString &identity) const;
    WaveLegendChip *chipOf(const QString &identity) const;
    double lx(double globalX) const;

    QPointer<AppContext> m_app;
    std::unique_ptr<media::VoiceLevelsChannel> m_channel;
    std::unique_ptr<voice_levels::VoiceLevelTaps> m_taps;
    std::unique_ptr<voice_wave::VoiceWaveEngine> m_engine;
    QPointer<voice_wave::VoiceWaveOrigins> m_origins;
    QPointer<VoiceWaveStage> m_stage;
    HomeWindowWatcher *m_watcher = nullptr;
    bool m_windowHidden = false;
    VoiceWaveInputs m_inputs;
    QHash<QString, QColor> m_colors;
    QList<WaveLegendChip *> m_chips;
    int m_legendHeight = 0;
    voice_wave::WaveGeometry m_geometry;
    voice_wave::VoiceWaveRect m_canvas;
    voice_wave::VoiceWaveRect m_scratch;
    bool m_blur = true;
    QRect m_dirty; // on the stage: what the last frame painted
    QRect m_drawn; // the surface's part the last frame reached
    // One member's frame: its level, where its wave starts (the origin weight a, the avatar at ox,
    // oy of half height r) and its stem's chip (weight l, at cx, cy, half height cr).
    struct WaveFrame
    {
        double level, amplitude, a, l, ox, oy, r, cx, cy, cr;
        bool flat;
    };
    std::vector<WaveFrame> m_frames;
    QImage m_quarter; // the fills and glows, a pixel per 4 x 4 of the surface's; grows, never shrinks
    int m_layerGrowths = 0;
    QImage m_eighth;  // the glows, a pixel per 8 x 8; grows, never shrinks
    QImage m_glowOne; // one wave's glows before they join the others', as large; kept clear
    std::vector<QPointF> m_fillPoints;
    LineScratch m_offsetPoints;
    std::unordered_map<quint64, QImage> m_rings;
    qreal m_ringsDpr = 0;
};
