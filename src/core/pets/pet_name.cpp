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
    const qsizetype points = name.trimmed().toUcs4().size();
    return points >= 1 && points <= kPetNameLimit;
}

QList<NameTally> petTallyWithVote(QList<NameTally> tally, const std::optional<QString> &myVote, const QString &name)
{
    const auto same = [](const QString &a) {
        return [a](const NameTally &t) { return t.name.compare(a, Qt::CaseInsensitive) == 0; };
    };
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
