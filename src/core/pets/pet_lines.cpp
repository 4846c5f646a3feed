/*
 * Tells whose pet wrote a message, whether a guessing game is still open and what a coat is
 * called, from its arguments alone.
 */
#include "core/pets/pet_lines.h"

#include "core/l10n/translations.h"
#include "core/models/chat_message.h"
#include "core/models/pet_event.h"
#include "core/pets/pet_records.h"

bool petLineIsVisitor(const std::optional<PetView> &view, const QString &personaName, const QString &visitId)
{
    const bool hasPet = view && view->pet;
    return petLineIsVisitor(view.has_value(), hasPet, hasPet ? view->pet->name.value_or(QString()) : QString(),
                            personaName, !visitId.isEmpty());
}

bool petLineIsVisitor(bool loaded, bool hasPet, const QString &petName, const QString &personaName, bool visiting)
{
    // Comes first so that a visit id settles the question even before the state has loaded.
    if (visiting)
        return true;
    if (!loaded)
        return false;
    if (!hasPet)
        return true;
    // For a pet without a name, persona "Pet" is the own pet and "pet" a visitor.
    return personaName != (petName.isEmpty() ? QStringLiteral("Pet") : petName);
}

bool petGuessIsLive(const QList<ChatMessage> &messages, qsizetype index)
{
    // The newest message has nothing after it, so its game counts as open.
    for (qsizetype i = index + 1; i < messages.size(); ++i) {
        const ChatMessage &m = messages.at(i);
        const std::optional<PetEvent> &event = m.petEvent();
        if (!event)
            continue;
        if (event->kind() == QLatin1String("guess") && m.isPetMessage())
            return false;
        if (event->kind() == QLatin1String("guess_try") &&
            (event->result() == QStringLiteral("right") || event->answer().has_value()))
            return false;
    }
    return true;
}

QString petCoatName(PetCoat coat)
{
    // The key is put together at run time, so a new coat needs a translation under its wire name.
    return i18n::tr(QStringLiteral("pet_coat_") + petCoatWire(coat));
}
