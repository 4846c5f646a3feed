#pragma once
// The server pet's actions are opened through hooks, so code that shows a pet does not depend on
// the pet's screens. installPetScreens() fills them at start-up. No pet screen exists yet: every
// hook stays empty and a caller checks for one before opening.
#include <QString>

#include <functional>

namespace pet_screens {

struct PetHooks
{
    std::function<void(const QString &serverId)> openPetCard;
    std::function<void(const QString &serverId)> openFeeding;
    std::function<void(const QString &serverId)> openSummon;
    std::function<void(const QString &serverId)> openEgg;
    std::function<void(const QString &serverId)> openNameVote;
    std::function<void(const QString &serverId)> openHatching;
    std::function<void(const QString &serverId)> sendOnVisit;
    std::function<void(const QString &serverId)> openVisitRequest;
    std::function<void(const QString &serverId)> openPetReport;
    // `focus`: the section of the pet settings to open on ("" for none).
    std::function<void(const QString &serverId, const QString &focus)> openPetSettings;
};

PetHooks &hooks();
// Fills the hooks with the screens that exist; synchronous, never fails.
void installPetScreens();
bool installed();
void resetForTesting();

} // namespace pet_screens
