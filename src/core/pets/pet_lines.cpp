#include "core/pets/pet_lines.h"

#include "core/pets/pet_records.h"

bool petLineIsVisitor(const std::optional<PetView> &view, const QString &personaName, const QString &visitId)
{
    if (!visitId.isEmpty())
        return true;
    if (!view)
        return false;
    if (!view->pet)
        return true;
    const QString own = view->pet->name.value_or(QString());
    return personaName != (own.isEmpty() ? QStringLiteral("Pet") : own);
}
