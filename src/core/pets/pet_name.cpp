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
