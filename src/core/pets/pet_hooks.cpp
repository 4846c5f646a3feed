/*
 * Passes requests to open a pet screen on to whatever functions fill PetHooks. Openers that need
 * only an anchor and a server share call(); those for a visit, a report and the settings add an
 * argument and follow the same pattern inline. Each runs its own copy of the hook, so the hooks
 * record may change during the call.
 */
#include "core/pets/pet_hooks.h"

namespace {

void call(const PetHooks::Open &hook, QWidget *anchor, const QString &serverId)
{
    // Calling an empty std::function throws std::bad_function_call, so the test is what makes an
    // unfilled hook do nothing.
    if (hook) {
        // A copy: the opener may replace its own hook while it runs.
        const PetHooks::Open opener = hook;
        opener(anchor, serverId);
    }
}

} // namespace

QString petSettingsFocusName(PetSettingsFocus focus)
{
    switch (focus) {
    case PetSettingsFocus::personality:
        return QStringLiteral("personality");
    case PetSettingsFocus::sleep:
        return QStringLiteral("sleep");
    case PetSettingsFocus::diary:
        return QStringLiteral("diary");
    case PetSettingsFocus::visits:
        return QStringLiteral("visits");
    case PetSettingsFocus::coat:
        return QStringLiteral("coat");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so the compiler
    // can warn when a new section has no name.
    return QStringLiteral("personality");
}

void showPetCard(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    call(hooks.card, anchor, serverId);
}

void showPetFeed(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    call(hooks.feed, anchor, serverId);
}

void showPetSummon(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    call(hooks.summon, anchor, serverId);
}

void showPetTricks(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    call(hooks.tricks, anchor, serverId);
}

void showNameVote(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    call(hooks.nameVote, anchor, serverId);
}

void showPetEgg(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    call(hooks.egg, anchor, serverId);
}

void showPetNamed(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    call(hooks.named, anchor, serverId);
}

void showSendOnVisit(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    call(hooks.sendOnVisit, anchor, serverId);
}

void showVisitRequest(PetHooks &hooks, QWidget *anchor, const QString &serverId, const QString &visitId)
{
    if (const auto hook = hooks.visitRequest)
        hook(anchor, serverId, visitId);
}

void showPetReport(PetHooks &hooks, QWidget *anchor, const QString &serverId, const ChatMessage &message)
{
    // The message is handed on by reference: a hook that needs it after returning has to copy it.
    if (const auto hook = hooks.report)
        hook(anchor, serverId, message);
}

void openPetSettings(PetHooks &hooks, QWidget *anchor, const QString &serverId)
{
    if (const auto hook = hooks.settings)
        hook(anchor, serverId, PetSettingsFocus::personality);
}

void playKessoTrail(PetHooks &hooks, const QString &serverId)
{
    // Tests both the shared pointer and the function inside it, since the call below goes through
    // both.
    if (!hooks.canPlayKessoTrail())
        return;
    // Held while it runs: the starter may take itself out.
    const PetHooks::EggGame starter = hooks.kessoTrail;
    (*starter)(serverId);
}
