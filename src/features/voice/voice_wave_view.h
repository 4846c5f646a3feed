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
// and sleeps on a 100 ms poll otherwise; it stops while the view or its window is hidden. The glows
// are drawn into two reused half-size layers (sigma 7, and 3.5 for the lead-in, the stem and the
// halo), box-blurred and composited under the crisp lines. A frame's calls are recorded
// (voice_wave::WaveDrawList) and drawn by voice_wave::WaveRaster in strips of pixel columns on
// helper threads (voice_wave::WaveStrips) straight into the surface's pixels where the painter
// allows it, else into one reused picture at the surface's resolution laid over the surface:
// nothing is stroked, filled or allocated by the painter per wave.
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
#include <vector>

#include "core/voice_view/level_taps.h"
#include "core/voice_view/wave_engine.h"
#include "core/voice_view/wave_geometry.h"
#include "core/voice_view/wave_draw_list.h"
#include "core/voice_view/wave_raster.h"
#include "core/voice_view/wave_strips.h"
#include "features/voice/voice_wave_blur.h"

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
    QColor color;                // the member's colour (MemberColors)
    bool local = false;
    bool speaking = false;       // the room's speaking flag
    double audioLevel = 0;       // the room's reported level
    bool pttForced = false;      // holds push-to-talk
    bool muted = false;          // no microphone, or it is muted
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
    // The helper threads a frame is drawn on beside the painting one (0: that one alone).
    void setPaintHelpers(int helpers);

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
    WaveBlurLayer m_glow{7};
    WaveBlurLayer m_soft{3.5};
    bool m_blur = true;
    QRect m_dirty; // on the stage: what the last frame painted
    // One member's frame: its level, where its wave starts (the origin weight a, the avatar at ox,
    // oy of half height r) and its stem's chip (weight l, at cx, cy, half height cr).
    struct WaveFrame
    {
        double level, amplitude, a, l, ox, oy, r, cx, cy, cr;
        bool flat;
    };
    std::vector<WaveFrame> m_frames;
    // A frame's calls under the glows, over them, and into the two layers; drawn in strips.
    voice_wave::WaveDrawList m_first, m_second, m_glowList, m_softList;
    std::unique_ptr<voice_wave::WaveStrips> m_strips;
    QImage m_layer;      // the frame on a surface it cannot draw into; grows, never shrinks, clear between frames
    QRect m_layerDrawn;  // the pixels the last frame drew
    int m_layerGrowths = 0;
    std::vector<float> m_rowAlpha; // the fill's gradient per pixel row
};
