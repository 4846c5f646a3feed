#pragma once
// The voice room's painted pieces that several widgets share: the member colours with a meaning
// (speaking green, soundboard purple, muted grey, a moderator's orange, the member's own red), a
// soft glow, the quality bars, the soundboard tag, a member's small icon line, the lowered-volume
// badge and the control fills.
#include <QColor>
#include <QRectF>
#include <QString>

#include "core/voice/voice_state.h"
#include "core/voice_view/member_list.h"
#include "core/voice_view/room_controls.h"
#include "core/voice_view/room_modes.h"
#include "kit/controls/buttons/glyph.h"

class QPainter;

namespace voice_paint {

inline constexpr Glyph kShareGlyph{0xe0e2};     // screen_share
inline constexpr Glyph kStopShareGlyph{0xe0e3}; // stop_screen_share
inline constexpr Glyph kSpeakerGlyph{0xe050};   // volume_up
inline constexpr Glyph kSpeakerOffGlyph{0xe04f};
inline constexpr Glyph kVolumeDownGlyph{0xe04d};
inline constexpr Glyph kMusicGlyph{0xe405};
inline constexpr Glyph kCameraOffGlyph{0xe04c};
inline constexpr Glyph kCameraSwitchGlyph{0xe41e};
inline constexpr Glyph kTuneGlyph{0xe429};
inline constexpr Glyph kWindowGlyph{0xe30a};
inline constexpr Glyph kCheckGlyph{0xe5ca};
inline constexpr Glyph kWarningGlyph{0xe002};
inline constexpr Glyph kCallGlyph{0xe0b0};
inline constexpr Glyph kNoSignalGlyph{0xe1da};
inline constexpr Glyph kCloseGlyph{0xe5cd};
inline constexpr Glyph kArrowDownGlyph{0xe5c5};
inline constexpr Glyph kEyeGlyph{0xe8f4};
inline constexpr Glyph kRefreshGlyph{0xe5d5};

QColor alpha(const QColor &colour, double a);
QColor speakingGreen();
QColor soundboardPurple();
QColor mutedGrey();
QColor watchBlue();
// A moderator's orange or the member's own red.
QColor mark(bool server);
QColor danger();
QColor accent(voice_view::VoiceGlow glow);
QColor ring(voice_view::RingColour ring);
Glyph controlGlyph(voice_view::ControlIcon icon);
QColor controlFill(voice_view::ControlFill fill);

// A glow of `colour` at `opacity` around a rounded box, `blur` wide.
void glow(QPainter &p, const QRectF &box, double radius, const QColor &colour, double opacity, double blur);
void qualityBadge(QPainter &p, const QRectF &box, voice::ConnectionQuality quality);
void soundboardTag(QPainter &p, const QRectF &box, const QString &name, bool onVideo);
void memberLine(QPainter &p, const QRectF &box, Glyph icon, const QString &text, const QColor &colour, bool underline,
                bool rightToLeft);
void volumeBadge(QPainter &p, const QRectF &box, double volume, double iconSize);
// A mode's icon; the chess knight is the text font's own glyph.
void modeIcon(QPainter &p, const QRectF &box, voice_view::VoiceViewMode mode, double size, const QColor &colour);

} // namespace voice_paint
