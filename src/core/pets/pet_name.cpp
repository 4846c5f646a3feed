/*
 * Prepares pet names for display and for the naming vote: trimming, the length limit, the expected
 * tally and the name the button votes for. Lengths are counted in code points, and the vote's
 * names are matched without regard to letter case. Apart from the translations, the functions work
 * on their arguments alone.
 */
#include "core/pets/pet_name.h"

#include "core/l10n/translations.h"

namespace {

QString shownName(const std::optional<QString> &name)
{
    const QString trimmed = name.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? i18n::tr(QStringLiteral("pet_unnamed")) : trimmed;
}

} // namespace

QString petName(const std::optional<PetRemote> &pet)
{
    return shownName(pet ? pet->name : std::nullopt);
}

QString petVisitorName(const PetVisit &visit)
{
    return shownName(visit.petName);
}

bool petNameFits(const QString &name)
{
    // Counted in UCS-4, so an emoji stored as two QChars is one point.
    const qsizetype points = name.trimmed().toUcs4().size();
    return points >= 1 && points <= kPetNameLimit;
}

QList<NameTally> petTallyWithVote(QList<NameTally> tally, const std::optional<QString> &myVote, const QString &name)
{
    const auto same = [](const QString &a) {
        return [a](const NameTally &t) { return t.name.compare(a, Qt::CaseInsensitive) == 0; };
    };
    // The old vote leaves before the new one joins, and empty names go only after both. Voting
    // again for a name with one vote therefore runs 1, 0, 1 and keeps its entry.
    if (myVote)
        if (const auto old = std::find_if(tally.begin(), tally.end(), same(*myVote)); old != tally.end())
            --old->votes;
    if (const auto now = std::find_if(tally.begin(), tally.end(), same(name)); now != tally.end())
        ++now->votes;
    else
        tally.append(NameTally{name, 1});
    tally.removeIf([](const NameTally &t) { return t.votes < 1; });
    std::stable_sort(tally.begin(), tally.end(),
                     [](const NameTally &a, const NameTally &b) { return a.votes > b.votes; });
    return tally;
}

QString petIsolate(const QString &name)
{
    // Without the closing mark the isolate would run on to the end of the paragraph.
    return QChar(0x2068) + name + QChar(0x2069);
}

QString petVoteCloses(const std::optional<QDateTime> &endsAt, const QDateTime &now)
{
    // secsTo gives 0 for an invalid time, which would read as closing now.
    if (!endsAt || !endsAt->isValid())
        return {};
    const qint64 minutes = now.secsTo(*endsAt) / 60; // whole minutes, truncated
    if (minutes < 1)
        return i18n::tr(QStringLiteral("pet_vote_closing"));
    // Cut down as well: 119 minutes show as 1 hour.
    const qint64 hours = minutes / 60;
    if (hours < 1)
        return i18n::trArgs(QStringLiteral("pet_vote_closes_min"), {{QStringLiteral("count"), QString::number(minutes)}});
    return i18n::trArgs(QStringLiteral("pet_vote_closes_h"), {{QStringLiteral("count"), QString::number(hours)}});
}

QString petNameLimited(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QString lead = text.left(start);
    const QString body = text.mid(start);
    QString end = body;
    while (!end.isEmpty() && end.back().isSpace())
        end.chop(1);
    const QList<uint> points = body.toUcs4();
    // 24 letters and two spaces pass unchanged; one more letter makes the spaces count, 27 in all,
    // and the text is cut back to the 24 letters.
    if (end.toUcs4().size() <= kPetNameLimit)
        return text;
    // `points` holds at least as many entries as `end`, so more than kPetNameLimit are there to
    // read, and cutting by points cannot split a surrogate pair.
    return lead + QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), kPetNameLimit);
}

std::optional<QString> petVoteChoice(const QString &typed, const std::optional<QString> &picked,
                                     const std::optional<QString> &myVote, const QList<NameTally> &tally)
{
    const QString trimmed = typed.trimmed();
    if (!trimmed.isEmpty())
        return trimmed;
    if (picked)
        return picked;
    if (myVote)
        return myVote;
    // The first entry leads only while the tally is sorted by votes, as petTallyWithVote returns
    // it.
    if (!tally.isEmpty())
        return tally.first().name;
    return std::nullopt;
}

bool petVoteSame(const std::optional<QString> &choice, const std::optional<QString> &myVote)
{
    return choice && myVote && choice->toLower() == myVote->toLower();
}
