#pragma once
// What the soundboard's board and button show, as plain values: why this member cannot play now
// (a translation key, checked in a fixed order), whether the button shows at all, the two
// sections of tiles, which sounds of this server play now, the grid's columns and whether the
// board opens as a popover or a sheet.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "core/soundboard/soundboard_records.h"

namespace soundboard {

inline constexpr int kPopoverMinWindowWidth = 992; // px; narrower windows get a bottom sheet
inline constexpr qreal kFourColumnsWidth = 480;    // px of grid width
inline constexpr int kTileGap = 8;                 // px between tiles
inline constexpr int kCompactBoardWidth = 360;     // px of the popover opened by the compact button
inline constexpr int kFullBoardWidth = 560;        // px of the popover opened by the full button

// The key of the text that says why playing is off; none when playing is allowed. Blocked wins,
// then server mute, then a running timeout, then a missing right.
std::optional<QString> disabledReasonKey(const SoundboardState &state, bool serverMuted, bool timedOut);

struct ButtonLook
{
    bool disabled = false;
    QString tooltipKey; // the reason, or "soundboard"
};
// None while the state is not known or the member holds no right to use the soundboard.
std::optional<ButtonLook> buttonLook(const std::optional<SoundboardState> &state, bool serverMuted, bool timedOut);

struct BoardSections
{
    QList<SoundboardSound> own;      // the server's sounds, in the state's order
    QList<SoundboardSound> builtIns; // the unhidden built-ins, in table order
};
BoardSections boardSections(const SoundboardState &state);

// The ids of the sounds someone plays now in `serverId`.
QSet<QString> playingIn(const QHash<QString, SoundboardPlaying> &nowPlaying, const QString &serverId);

int boardColumns(qreal width);
// A tile's width in a grid `width` wide.
qreal tileWidth(qreal width);
bool opensAsSheet(int windowWidth);

} // namespace soundboard
