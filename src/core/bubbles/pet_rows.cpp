/*
 * Turns a pet event into the data of one channel row: first its text and mark, then what the
 * server's pet state adds. petRowFor() makes news cards of eggs and hatchings and gives other
 * events a mark from petMarkOf() and a line from petSentence(), whose translation petRuns() cuts
 * into plain and bold runs. Where no sentence fits, the message's own text is shown, so an unknown
 * kind still makes a row. notePetState() has to come after petRowFor(), because it overwrites the
 * coat and the trick set there.
 */
#include "core/bubbles/pet_rows.h"

#include <QLocale>
#include <QRegularExpression>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_lines.h"

namespace bubbles {
namespace {

constexpr int kMaxNamesListed = 4; // names before "and N more"

// Returns the optional itself, so that calls can stand opposite std::nullopt in the conditional
// expressions of petSentence().
std::optional<PetSentence> sentence(QString key, QHash<QString, QString> args)
{
    return PetSentence{std::move(key), std::move(args)};
}

} // namespace

// These names also end translation keys, as in "pet_row_trick_flip" and "pet_row_sad_flip", so a
// new trick needs both texts. petMarkOf() uses the same list to decide whether a row gets the
// trick mark.
const QStringList &petTricks()
{
    static const QStringList tricks = {QStringLiteral("flip"), QStringLiteral("spin"),     QStringLiteral("chase"),
                                       QStringLiteral("dead"), QStringLiteral("nap"),      QStringLiteral("dance"),
                                       QStringLiteral("five"), QStringLiteral("fetch"),    QStringLiteral("purr"),
                                       QStringLiteral("yawn"), QStringLiteral("drumroll"), QStringLiteral("howl"),
                                       QStringLiteral("cheer")};
    return tricks;
}

QString petRowName(const QString &name)
{
    return name.isEmpty() ? i18n::tr(QStringLiteral("pet_unnamed")) : name;
}

QString petNameList(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return names.first();
    const QString sep = i18n::tr(QStringLiteral("pet_names_sep"));
    // For A, B and C, "list" is A and B joined by the separator and "last" is C.
    if (names.size() <= kMaxNamesListed)
        return i18n::trArgs(QStringLiteral("pet_names_and"),
                            {{QStringLiteral("list"), names.mid(0, names.size() - 1).join(sep)},
                             {QStringLiteral("last"), names.last()}});
    // Six names give the first four as "list" and a "count" of 2.
    return i18n::trArgs(QStringLiteral("pet_names_more"),
                        {{QStringLiteral("list"), names.mid(0, kMaxNamesListed).join(sep)},
                         {QStringLiteral("count"), QString::number(names.size() - kMaxNamesListed)}});
}

std::optional<QString> petBackAt(const std::optional<QDateTime> &until, const QDateTime &now)
{
    // A time equal to `now` already counts as past.
    if (!until || !until->isValid() || *until <= now)
        return std::nullopt;
    const QDateTime local = until->toLocalTime();
    const QString time = local.toString(QStringLiteral("HH:mm"));
    // Calendar days between the two local dates (a change of daylight-saving time counts nothing).
    const QDate a = local.date();
    const QDate b = now.toLocalTime().date();
    // Dates are compared, not hours: at 23:50 a return at 00:10 is 1 day off and reads as
    // tomorrow, though it is 20 minutes away.
    const qint64 days = b.daysTo(a);
    if (days == 0)
        return i18n::trArgs(QStringLiteral("pet_back_today"), {{QStringLiteral("time"), time}});
    if (days == 1)
        return i18n::trArgs(QStringLiteral("pet_back_tomorrow"), {{QStringLiteral("time"), time}});
    // The weekday is named in the default QLocale, while the words around it come from the
    // translation.
    return i18n::trArgs(QStringLiteral("pet_back_on"),
                        {{QStringLiteral("day"), QLocale().dayName(a.dayOfWeek(), QLocale::LongFormat)},
                         {QStringLiteral("time"), time}});
}

// The kind picks the translation key, and the event's values become its arguments. Where the
// sentence names a member whom `nameOf` cannot resolve, the result is none and the caller falls
// back to the message's text; several kinds have a separate wording for an event without an actor.
std::optional<PetSentence> petSentence(const PetEvent &e, const PetNameOf &nameOf, const QDateTime &now)
{
    QHash<QString, QString> args{{QStringLiteral("pet"), petRowName(e.pet())}};
    // Empty for a missing actor, an unset `nameOf` and an unknown user alike, so branches that
    // treat a missing actor differently test e.actor() again.
    const std::optional<QString> who = e.actor() && nameOf ? nameOf(*e.actor()) : std::nullopt;
    // Works on a copy, so `args` keeps just the pet's name for the branches that need no more.
    const auto with = [&](std::initializer_list<std::pair<QString, QString>> more) {
        QHash<QString, QString> out = args;
        for (const auto &[k, v] : more)
            out.insert(k, v);
        return out;
    };
    const QString &kind = e.kind();
    const QString trick = e.trick().value_or(QString());
    const bool knownTrick = petTricks().contains(trick);
    if (kind == QLatin1String("petted"))
        return who ? sentence(QStringLiteral("pet_row_petted"), with({{QStringLiteral("who"), *who}})) : std::nullopt;
    if (kind == QLatin1String("fed")) {
        if (!who)
            return std::nullopt;
        const QString pack = e.pack().value_or(QString());
        // The pack becomes part of the key only when it is one of these: "meal" gives
        // "pet_row_fed_meal", while an unlisted pack gives plain "pet_row_fed" rather than a key
        // without a translation.
        const bool knownPack =
            pack == QLatin1String("snack") || pack == QLatin1String("meal") || pack == QLatin1String("feast");
        return sentence(knownPack ? QStringLiteral("pet_row_fed_") + pack : QStringLiteral("pet_row_fed"),
                        with({{QStringLiteral("who"), *who}}));
    }
    if (kind == QLatin1String("summoned_in")) {
        // An origin wins over the actor: with `from` set, the row does not name who summoned the
        // pet, so an unknown user does no harm.
        if (e.from())
            return sentence(QStringLiteral("pet_row_summoned_from"), with({{QStringLiteral("from"), *e.from()}}));
        if (!e.actor())
            return e.place() ? sentence(QStringLiteral("pet_row_moved"), with({{QStringLiteral("place"), *e.place()}}))
                             : sentence(QStringLiteral("pet_row_moved_plain"), args);
        return who ? sentence(QStringLiteral("pet_row_summoned_in"), with({{QStringLiteral("who"), *who}}))
                   : std::nullopt;
    }
    if (kind == QLatin1String("summoned_out")) {
        if (!e.actor())
            return sentence(QStringLiteral("pet_row_wandered_off"), args);
        return who ? sentence(QStringLiteral("pet_row_summoned_out"), with({{QStringLiteral("who"), *who}}))
                   : std::nullopt;
    }
    if (kind == QLatin1String("trick")) {
        const QString reason = e.reason().value_or(QString());
        // Tested before the trick's name, so a birthday row reads the same whichever trick came
        // with it.
        if (reason == QLatin1String("birthday"))
            return who ? sentence(QStringLiteral("pet_row_birthday"), with({{QStringLiteral("who"), *who}}))
                       : std::nullopt;
        const QString prefix =
            reason == QLatin1String("hungry") ? QStringLiteral("pet_row_sad_") : QStringLiteral("pet_row_trick_");
        // "five" is held back because its sentence names the member. Without an actor it ends at
        // "other" below.
        if (knownTrick && trick != QLatin1String("five"))
            return sentence(prefix + trick, args);
        if (trick == QLatin1String("five") && e.actor())
            return who ? sentence(prefix + QStringLiteral("five"), with({{QStringLiteral("who"), *who}}))
                       : std::nullopt;
        // An actor who cannot be named gives no sentence here either, although the "other" text
        // takes no name.
        if (e.actor() && !who)
            return std::nullopt;
        return sentence(prefix + QStringLiteral("other"), args);
    }
    if (kind == QLatin1String("asleep")) {
        // The time is inserted as the event wrote it; only the away kinds below parse theirs.
        if (e.until())
            return sentence(QStringLiteral("pet_row_asleep_until"),
                            with({{QStringLiteral("until"), e.until()->text()}}));
        return sentence(QStringLiteral("pet_row_asleep"), args);
    }
    if (kind == QLatin1String("woke")) {
        if (!e.actor())
            return sentence(QStringLiteral("pet_row_woke"), args);
        return who ? sentence(QStringLiteral("pet_row_woke_by"), with({{QStringLiteral("who"), *who}})) : std::nullopt;
    }
    if (kind == QLatin1String("slept"))
        return sentence(QStringLiteral("pet_row_slept"), args);
    if (kind == QLatin1String("greeted")) {
        if (!who)
            return std::nullopt;
        return sentence(trick == QLatin1String("flip") ? QStringLiteral("pet_row_greeted_flip")
                                                       : QStringLiteral("pet_row_greeted"),
                        with({{QStringLiteral("who"), *who}}));
    }
    if (kind == QLatin1String("visit_in"))
        return e.place() ? sentence(QStringLiteral("pet_row_visit_in"), with({{QStringLiteral("place"), *e.place()}}))
                         : sentence(QStringLiteral("pet_row_visit_in_plain"), args);
    if (kind == QLatin1String("visit_home"))
        return e.place()
                   ? sentence(QStringLiteral("pet_row_visit_home_to"), with({{QStringLiteral("place"), *e.place()}}))
                   : sentence(QStringLiteral("pet_row_visit_home"), args);
    if (kind == QLatin1String("visit_met") || kind == QLatin1String("visit_missed")) {
        if (!e.visitor())
            return std::nullopt;
        return sentence(QStringLiteral("pet_row_") + kind, with({{QStringLiteral("visitor"), *e.visitor()}}));
    }
    if (kind == QLatin1String("away") || kind == QLatin1String("away_reply")) {
        // A missing or unreadable time, or one that has passed, leaves `back` empty, and the row
        // then says nothing of a return.
        const std::optional<QDateTime> until =
            e.until() ? rules::parseTime(e.until()->text()) : std::optional<QDateTime>();
        const std::optional<QString> back = petBackAt(until, now);
        // The key grows by suffixes in a fixed order, "_plain" before "_until": an "away" without
        // a place but with a later return becomes "pet_row_away_plain_until". All four
        // combinations of each kind need a translation.
        QString key = QStringLiteral("pet_row_") + kind;
        QHash<QString, QString> out = args;
        if (e.place())
            out.insert(QStringLiteral("place"), *e.place());
        else
            key += QStringLiteral("_plain");
        if (back) {
            key += QStringLiteral("_until");
            out.insert(QStringLiteral("back"), *back);
        }
        return sentence(key, out);
    }
    if (kind == QLatin1String("guess_try")) {
        const QString result = e.result().value_or(QString());
        // The result ends up in the key, so anything but these three words is turned down, as is a
        // try without its number.
        if (!e.number() ||
            (result != QLatin1String("higher") && result != QLatin1String("lower") && result != QLatin1String("right")))
            return std::nullopt;
        if (!who)
            return std::nullopt;
        // A wrong guess that carries the answer takes the "_end" wording: "lower" with an answer
        // gives "pet_row_guess_lower_end". A right guess never does, since its number is the
        // answer.
        const bool end = result != QLatin1String("right") && e.answer();
        QHash<QString, QString> out =
            with({{QStringLiteral("who"), *who}, {QStringLiteral("number"), QString::number(*e.number())}});
        if (end)
            out.insert(QStringLiteral("answer"), QString::number(*e.answer()));
        return sentence(QStringLiteral("pet_row_guess_") + result + (end ? QStringLiteral("_end") : QString()), out);
    }
    if (kind == QLatin1String("back") || kind == QLatin1String("named") || kind == QLatin1String("muted") ||
        kind == QLatin1String("hungry"))
        return sentence(QStringLiteral("pet_row_") + kind, args);
    // "egg_found" and "hatched" would also end here, but petRowFor() handles them before it asks
    // for a sentence.
    return std::nullopt;
}

// Walks the tokens from left to right, gathering text in `buffer` until a "**" closes the run.
// "**{pet}** naps" with pet = Mo gives a bold "Mo" and a plain " naps".
QList<PetRun> petRuns(const QString &text, const QHash<QString, QString> &args)
{
    static const QRegularExpression token(QStringLiteral(R"(\*\*|\{(\w+)\})"));
    QList<PetRun> out;
    QString buffer;
    bool bold = false;
    qsizetype at = 0;
    for (auto it = token.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        buffer += text.mid(at, match.capturedStart() - at);
        // `at` is the end of the last token, so the next pass copies just the text between two
        // tokens.
        at = match.capturedEnd();
        if (match.captured(0) == QLatin1String("**")) {
            // Text that starts with "**", or has two in a row, would otherwise produce an empty
            // run.
            if (!buffer.isEmpty())
                out.append({bold, buffer});
            buffer.clear();
            // An unpaired "**" leaves the rest of the text bold.
            bold = !bold;
        } else {
            const auto value = args.constFind(match.captured(1));
            buffer += value == args.constEnd() ? match.captured(0) : *value;
        }
    }
    buffer += text.mid(at);
    if (!buffer.isEmpty())
        out.append({bold, buffer});
    return out;
}

// The order of the tests matters: a pet woken by a member gets the heart, and only a waking
// without an actor reaches the moon.
PetMark petMarkOf(const PetEvent &e)
{
    const QString &kind = e.kind();
    // A missing reason compares unequal to "hungry" and so keeps the trick mark. A trick refused
    // this mark, being unlisted or done hungry, ends as a paw.
    if ((kind == QLatin1String("trick") || kind == QLatin1String("greeted")) &&
        petTricks().contains(e.trick().value_or(QString())) && e.reason() != QStringLiteral("hungry"))
        return PetMark::trick;
    if (kind == QLatin1String("petted") || (kind == QLatin1String("woke") && e.actor()))
        return PetMark::heart;
    if (kind == QLatin1String("fed") || kind == QLatin1String("hungry"))
        return PetMark::bowl;
    if (kind == QLatin1String("asleep") || kind == QLatin1String("slept") || kind == QLatin1String("woke"))
        return PetMark::moon;
    if (kind == QLatin1String("muted"))
        return PetMark::shield;
    if (kind == QLatin1String("visit_met"))
        return PetMark::none;
    return PetMark::paw;
}

PetRow petRowFor(const PetEvent &e, const QString &fallbackText, const QString &timeLabel, const PetNameOf &nameOf,
                 const QString &serverName, const QDateTime &now)
{
    PetRow row;
    row.kind = e.kind();
    row.timeLabel = timeLabel;
    row.serverName = serverName;
    row.coat = e.coat().value_or(QString());
    // News rows return from inside this block, so their `runs` stay empty and the text is in
    // `body`.
    if (e.kind() == QLatin1String("egg_found") || e.kind() == QLatin1String("hatched")) {
        row.news = true;
        row.mark = PetMark::none;
        if (e.kind() == QLatin1String("hatched")) {
            row.badge = i18n::tr(QStringLiteral("pet_hatched_badge"));
            row.body = serverName.isEmpty()
                           ? i18n::tr(QStringLiteral("pet_hatched_text_plain"))
                           : i18n::trArgs(QStringLiteral("pet_hatched_text"), {{QStringLiteral("server"), serverName}});
            return row;
        }
        row.badge = i18n::tr(QStringLiteral("pet_egg_badge"));
        // An egg without finders is told as a gift.
        if (e.players().isEmpty()) {
            row.body = i18n::tr(QStringLiteral("pet_egg_gift"));
            return row;
        }
        QStringList names;
        for (const QString &id : e.players()) {
            const std::optional<QString> name = nameOf ? nameOf(id) : std::nullopt;
            // One unknown finder replaces the whole sentence with the message's text, so the card
            // never credits only some of them.
            if (!name) {
                row.body = fallbackText;
                return row;
            }
            names << *name;
        }
        row.body = i18n::trArgs(QStringLiteral("pet_egg_found"), {{QStringLiteral("players"), petNameList(names)}});
        return row;
    }
    row.mark = petMarkOf(e);
    if (row.mark == PetMark::trick)
        row.trick = e.trick().value_or(QString());
    // The translation is cut into runs with the values filled in on the way. The fallback skips
    // petRuns() and is one plain run, so a "**" or "{pet}" in a message stays as written.
    if (const std::optional<PetSentence> s = petSentence(e, nameOf, now))
        row.runs = petRuns(i18n::tr(s->key), s->args);
    else
        row.runs = {PetRun{false, fallbackText}};
    return row;
}

} // namespace bubbles

namespace bubbles {

namespace {

constexpr qint64 kHatchedEggDays = 7; // the egg's days once the server has a kitten
constexpr qsizetype kMaxInviteCode = 32;

// Anything outside the list, an empty coat included, becomes ginger, so a row always has one of
// these five.
QString knownCoat(const QString &coat)
{
    static const QStringList coats = {QStringLiteral("ginger"), QStringLiteral("cream"), QStringLiteral("snow"),
                                      QStringLiteral("grey"), QStringLiteral("void")};
    return coats.contains(coat) ? coat : QStringLiteral("ginger");
}

} // namespace

// Fills in the fields that depend on the server's pet and on which screens exist. Without a state
// the name and vote actions stay off and the egg shows 0 days, but the feed button and the egg's
// opening depend on the hooks alone.
void notePetState(PetRow &row, const PetEvent &e, const std::optional<PetRowState> &state, const PetRowHooks &hooks)
{
    const QString &kind = e.kind();
    // An event with a visit id is about the visiting pet, so its coat comes from the visit's
    // entry, or else from the event, and not from the server's own pet.
    if (e.visit()) {
        // The default iterator only gives the other arm a value; the test of `state` below keeps
        // it from being compared or read.
        const auto visiting =
            state ? state->visitCoats.constFind(*e.visit()) : QHash<QString, QString>::const_iterator();
        row.coat =
            knownCoat(state && visiting != state->visitCoats.constEnd() ? *visiting : e.coat().value_or(QString()));
    } else {
        row.coat = knownCoat(state ? state->coat : QString());
    }
    // Set for each kind here, whereas petRowFor() fills it only for a trick mark.
    row.trick = e.trick().value_or(QString());
    row.petName = e.pet();
    // Only the row of the current name opens: once Mo is renamed Kit, the older row for Mo is
    // plain text.
    row.namedOpens = kind == QLatin1String("named") && hooks.named && state && !e.pet().isEmpty() && state->hasPet &&
                     e.pet() == state->name;
    // A name of nothing but spaces counts as no name, so the vote is still offered.
    row.voteButton =
        kind == QLatin1String("hatched") && hooks.nameVote && state && state->hasPet && state->name.trimmed().isEmpty();
    row.feedButton = kind == QLatin1String("hungry") && hooks.feed;
    if (kind == QLatin1String("egg_found")) {
        row.eggOpens = hooks.egg;
        // A known count wins, even 0. Without one, a server that has a pet shows 7 and one without
        // shows 0.
        row.eggDays = !state ? 0 : state->eggDays ? *state->eggDays : state->hasPet ? kHatchedEggDays : 0;
        row.eggPaused = state && state->eggPaused;
    }
}

bool petLineIsVisitor(const std::optional<PetRowState> &state, const QString &personaName,
                      const std::optional<QString> &visitId)
{
    // Calls the global function of the same name, which takes plain values. The first argument
    // tells it whether a state is known, so the false and the empty name passed without one are
    // not mistaken for a server without a pet.
    return ::petLineIsVisitor(state.has_value(), state && state->hasPet, state ? state->name : QString(), personaName,
                              visitId.has_value());
}

bool isPetInviteCode(const QString &code)
{
    if (code.isEmpty() || code.size() > kMaxInviteCode)
        return false;
    // Plain ASCII ranges are compared because QChar::isLetterOrNumber() would also let in letters
    // and digits of other scripts.
    return std::all_of(code.cbegin(), code.cend(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               c == u'-';
    });
}

} // namespace bubbles
