#pragma once
// The 15 built-in sounds every server offers besides its own. Their files are application
// assets made by scripts/make-sounds; each lasts at least its row's length.
#include <QList>
#include <QString>

#include <optional>

#include "core/soundboard/soundboard_records.h"

namespace soundboard {

inline constexpr char kDefaultIdPrefix[] = "vebrin:";

struct DefaultSoundRow
{
    const char *slug;
    const char *emoji; // UTF-8
    qint64 lengthMs;
    double gain;
};

// The fixed table, in its order.
const QList<DefaultSoundRow> &defaultSoundRows();
// The table as sounds, named in the language in force (built afresh on each call).
QList<SoundboardSound> defaultSounds();
// The built-in with that id ("vebrin:" and its slug), hidden or not.
std::optional<SoundboardSound> defaultSound(const QString &id);

} // namespace soundboard
