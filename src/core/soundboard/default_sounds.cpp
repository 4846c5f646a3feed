/*
 * Builds the built-in sounds from one fixed table, keyed by slug. The slug yields the id, the
 * translation key and the asset path, so a new row needs a translation and an asset under the same
 * slug, and a changed slug changes the sound's id.
 */
#include "core/soundboard/default_sounds.h"

#include "core/l10n/translations.h"

namespace soundboard {

const QList<DefaultSoundRow> &defaultSoundRows()
{
    // Built once on the first call; the returned reference stays valid for later callers.
    static const QList<DefaultSoundRow> rows{
        {"airhorn", "\U0001F4EF", 1610, 0.95},      {"rimshot", "\U0001F941", 1072, 1.43},
        {"sad_trombone", "\U0001F3BA", 4277, 1.26}, {"crickets", "\U0001F997", 4000, 0.75},
        {"applause", "\U0001F44F", 4900, 1.48},     {"boing", "\U0001F998", 1133, 1.23},
        {"ding", "\U0001F4A1", 3357, 1.06},         {"record_scratch", "\U0001F4BF", 1598, 1.31},
        {"laugh", "\U0001F602", 2115, 1.16},        {"slide_whistle", "\U0001F4C9", 2046, 1.28},
        {"wrong_buzzer", "\u274C", 1919, 1.01},     {"tada", "\U0001F389", 1716, 1.4},
        {"bonk", "\U0001F528", 2004, 0.86},         {"aww", "\U0001F97A", 1996, 0.9},
        {"woah", "\U0001F62E", 4536, 0.74},
    };
    return rows;
}

namespace {

SoundboardSound soundOf(const DefaultSoundRow &row)
{
    // "ding" becomes the id "vebrin:ding", the key "soundboard_default_ding" and the asset
    // "sounds/soundboard/ding.mp3", playing from 0 to 3357 ms. `url` stays unset, so the player
    // takes the asset.
    const QString slug = QString::fromLatin1(row.slug);
    SoundboardSound s;
    s.id = QLatin1String(kDefaultIdPrefix) + slug;
    s.name = i18n::tr(QStringLiteral("soundboard_default_") + slug);
    s.emoji = QString::fromUtf8(row.emoji);
    s.asset = QStringLiteral("sounds/soundboard/") + slug + QStringLiteral(".mp3");
    s.startMs = 0;
    s.endMs = row.lengthMs;
    s.isDefault = true;
    s.gain = row.gain;
    return s;
}

} // namespace

QList<SoundboardSound> defaultSounds()
{
    QList<SoundboardSound> out;
    for (const DefaultSoundRow &row : defaultSoundRows())
        out.push_back(soundOf(row));
    return out;
}

std::optional<SoundboardSound> defaultSound(const QString &id)
{
    for (const DefaultSoundRow &row : defaultSoundRows()) {
        // Compares the whole id, so a bare "ding" finds nothing. Only the matching row is
        // translated.
        if (id == QLatin1String(kDefaultIdPrefix) + QLatin1String(row.slug))
            return soundOf(row);
    }
    return std::nullopt;
}

} // namespace soundboard
