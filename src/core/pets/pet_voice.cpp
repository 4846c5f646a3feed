/*
 * Turns a pet view or a trick event into what the voice room, the channel list and the member list
 * show. For a trick, lineOf picks between the sad line and the sound line; for the member list,
 * rowOf filters the view through entryOf and fills the row from cellOf and awayLine. The results
 * are computed afresh from the arguments, and the only state kept is the flag that lets the sounds
 * be preloaded once.
 */
#include "core/pets/pet_voice.h"

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_sounds.h"
#include "core/pets/pet_tricks.h"

namespace {

// The callers use column 0 for sitting, 1 for petted, 2 for hungry and 3 for asleep, all in row 0.
PetCell frontCell(int col)
{
    return {QStringLiteral("front"), col, 0};
}

bool petSoundsPreloaded = false;

} // namespace

bool petInVoiceRoom(const std::optional<PetView> &view, const QString &channelId)
{
    if (!view || !view->pet)
        return false;
    // A place without a channel id matches no channel, not even an empty id.
    return view->place.kind == PetPlaceKind::voice && view->place.channelId == channelId;
}

std::optional<PetSpot> petSpotOf(const std::optional<PetView> &view)
{
    if (!view || !view->pet || !view->place.channelId)
        return std::nullopt;
    const PetPlaceKind kind = view->place.kind;
    if (kind != PetPlaceKind::text && kind != PetPlaceKind::voice)
        return std::nullopt;
    return PetSpot{*view->place.channelId, petCoatOr(view->pet->coat), kind, petName(view->pet)};
}

std::optional<QString> petSoundBubble(const QString &trick)
{
    const PetTrick *known = petTrickOf(trick);
    if (!known || known->group != PetTrickGroup::sounds)
        return std::nullopt;
    // The key is built from the trick's id ("purr" reads "pet_sound_purr"), so a new sound in the
    // catalogue needs a translation of that name.
    return i18n::tr(QStringLiteral("pet_sound_") + trick);
}

namespace pet_voice {

bool plays(const PetTrickEvent &event)
{
    return !event.visit && isFreePetTrick(event.trick);
}

int fpsOf(const PetTrickEvent &event)
{
    return event.hungry() ? kPetFps / 2 : kPetFps;
}

std::chrono::milliseconds bubbleTimeOf(const PetTrickEvent &event)
{
    return event.hungry() ? kHungryBubbleTime : kBubbleTime;
}

QString sadLine(const PetTrickEvent &event, const QString &petName, const QHash<QString, QString> &names)
{
    QString text;
    // Stays empty when nobody is named or the asker is not among the names; a high five then falls
    // back to the general line.
    const QString who = event.by ? names.value(*event.by) : QString();
    // Says and unknown tricks share the general line. Each other trick except "five" reads its own
    // key, such as "pet_row_sad_flip", which must exist for every move or sound added to the
    // catalogue.
    if (event.trick == QLatin1String("five") && !who.isEmpty())
        text = i18n::trArgs(QStringLiteral("pet_row_sad_five"),
                            {{QStringLiteral("pet"), petName}, {QStringLiteral("who"), who}});
    else if (event.trick == QLatin1String("five") || !isFreePetTrick(event.trick))
        text = i18n::trArgs(QStringLiteral("pet_row_sad_other"), {{QStringLiteral("pet"), petName}});
    else
        text = i18n::trArgs(QStringLiteral("pet_row_sad_") + event.trick, {{QStringLiteral("pet"), petName}});
    return text.remove(QStringLiteral("**"));
}

std::optional<QString> lineOf(const PetTrickEvent &event, const QString &petName, const QHash<QString, QString> &names)
{
    if (event.hungry())
        return sadLine(event, petName, names);
    return petSoundBubble(event.trick);
}

PetCell stillOf(const PetView &view, bool petted)
{
    // Being petted wins over sleep, and sleep over hunger. A view without a pet counts as having
    // no food and shows the hungry cell.
    if (petted)
        return frontCell(1);
    if (view.asleep)
        return frontCell(3);
    const qint64 food = view.pet ? view.pet->food : 0;
    return frontCell(food > 0 ? 0 : 2);
}

RisingHearts risingHearts(double t, double side, bool rightToLeft)
{
    // (x, y, size) as fractions of the side.
    static constexpr std::array<std::array<double, 3>, 3> kHearts{
        {{0.24, 0.26, 0.11}, {0.46, 0.12, 0.13}, {0.68, 0.24, 0.1}}};
    t = std::clamp(t, 0.0, 1.0);
    RisingHearts out;
    // Opacity is 0.5 at t = 0.075, 1 from 0.15 to 0.7, and back to 0.5 at 0.85.
    out.opacity = std::clamp(t < 0.15 ? t / 0.15 : t > 0.7 ? (1 - t) / 0.3 : 1.0, 0.0, 1.0);
    for (std::size_t i = 0; i < kHearts.size(); ++i) {
        const auto &[x, y, size] = kHearts[i];
        const double start = x * side;
        const double width = size * side;
        // Mirrored from the other edge: with a side of 100, the first heart's left is 24, or 100 -
        // 24 - 11 = 65 from right to left.
        const double left = rightToLeft ? side - start - width : start;
        // The offset runs from +0.06 to -0.08 of the side, so at side 100 the first heart's top
        // moves from 32 to 18.
        out.hearts[i] = QRectF(left, y * side + (0.06 - 0.14 * t) * side, width, width);
    }
    return out;
}

bool preloadOnce(PetSounds &sounds)
{
    if (petSoundsPreloaded)
        return false;
    // Set before loading, so a call made while the sounds load does not start a second load.
    petSoundsPreloaded = true;
    sounds.preload();
    return true;
}

void resetPreloadForTesting()
{
    petSoundsPreloaded = false;
}

} // namespace pet_voice

namespace pet_member {

std::optional<PetView> entryOf(const std::optional<PetView> &view)
{
    if (!view || !view->pet || view->place.kind == PetPlaceKind::hidden)
        return std::nullopt;
    return view;
}

PetCell cellOf(const PetView &view)
{
    if (view.asleep)
        return frontCell(3);
    const qint64 food = view.pet ? view.pet->food : 0;
    return frontCell(food < 1 ? 2 : 0);
}

double foodFill(qint64 food)
{
    // 40 gives 0.4; 250 gives 1 and -5 gives 0.
    return std::clamp(double(food) / 100.0, 0.0, 1.0);
}

std::optional<QString> visitHostName(const QList<PetVisit> &visitsOut)
{
    std::optional<QString> host;
    // Runs to the end without stopping, so a later matching visit replaces an earlier one.
    for (const PetVisit &visit : visitsOut)
        if (visit.isActive() && !visit.hostServerName.isEmpty())
            host = visit.hostServerName;
    return host;
}

std::optional<QString> awayLine(const PetView &view)
{
    if (view.place.kind != PetPlaceKind::away)
        return std::nullopt;
    if (const auto host = visitHostName(view.visitsOut))
        return i18n::trArgs(QStringLiteral("pet_member_visiting"), {{QStringLiteral("server"), *host}});
    return i18n::trArgs(QStringLiteral("pet_away_chip"), {{QStringLiteral("name"), petName(view.pet)}});
}

std::optional<member_rows::PetRow> rowOf(const std::optional<PetView> &view)
{
    // entryOf answers only with a view that has a pet, which is what lets the lines below read the
    // pet unchecked.
    const std::optional<PetView> shown = entryOf(view);
    if (!shown)
        return std::nullopt;
    member_rows::PetRow row;
    row.name = petName(shown->pet);
    row.coat = shown->pet->coat;
    row.cellColumn = cellOf(*shown).col;
    row.away = shown->place.kind == PetPlaceKind::away;
    row.awayLine = awayLine(*shown).value_or(QString());
    // The raw amount, not limited to 0..100; foodFill does the clamping.
    row.food = shown->pet->food;
    return row;
}

} // namespace pet_member
