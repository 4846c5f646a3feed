/*
 * Derives the soundboard's look from the state and sizes passed in; buttonLook builds on
 * disabledReasonKey and tileWidth on boardColumns, so text and grid follow one rule each.
 */
#include "core/soundboard/board_rules.h"

namespace soundboard {

std::optional<QString> disabledReasonKey(const SoundboardState &state, bool serverMuted, bool timedOut)
{
    if (state.blocked)
        return QStringLiteral("soundboard_blocked");
    if (serverMuted)
        return QStringLiteral("soundboard_server_muted");
    if (timedOut)
        return QStringLiteral("soundboard_timed_out");
    if (!state.canUse)
        return QStringLiteral("soundboard_no_permission");
    return std::nullopt;
}

// hasUse decides whether the button exists, canUse whether it works: with the first but not the
// second it shows disabled, with the no-permission text.
std::optional<ButtonLook> buttonLook(const std::optional<SoundboardState> &state, bool serverMuted, bool timedOut)
{
    if (!state || !state->hasUse)
        return std::nullopt;
    const std::optional<QString> reason = disabledReasonKey(*state, serverMuted, timedOut);
    return ButtonLook{reason.has_value(), reason.value_or(QStringLiteral("soundboard"))};
}

BoardSections boardSections(const SoundboardState &state)
{
    BoardSections sections;
    for (const SoundboardSound &sound : state.sounds)
        (sound.isDefault ? sections.builtIns : sections.own).push_back(sound);
    return sections;
}

QSet<QString> playingIn(const QHash<QString, SoundboardPlaying> &nowPlaying, const QString &serverId)
{
    // Being a set, it lists a sound once even when several entries play it.
    QSet<QString> ids;
    for (const SoundboardPlaying &p : nowPlaying)
        if (p.serverId == serverId)
            ids.insert(p.soundId);
    return ids;
}

int boardColumns(qreal width)
{
    return width >= kFourColumnsWidth ? 4 : 3;
}

qreal tileWidth(qreal width)
{
    const int columns = boardColumns(width);
    // Gaps lie only between tiles: 480 px gives 4 columns and 3 gaps, (480 - 24) / 4 = 114.
    return (width - (columns - 1) * kTileGap) / columns;
}

bool opensAsSheet(int windowWidth)
{
    return windowWidth < kPopoverMinWindowWidth;
}

} // namespace soundboard
