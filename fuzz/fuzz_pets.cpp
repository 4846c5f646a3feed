// Arbitrary bytes as the pet's answers and socket frames: the community answer, the central part
// merged into it and a community-only reload on top, the "pet_state", "pet_petted", "pet_trick"
// and "pet_visit_asked" frames, and the settings object. No reader may throw; every view keeps
// its rules (a coat always named, a channel only for a text or voice place, the food packs never
// empty), and settings read back from what they write.
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "core/base/json.h"
#include "core/pets/pet_records.h"
#include "core/pets/pet_tricks.h"
#include "fuzz_support.h"

namespace {

void checkView(const PetView &view)
{
    if (view.pet && view.pet->coat.isEmpty())
        std::abort();
    const bool placed = view.place.kind == PetPlaceKind::text || view.place.kind == PetPlaceKind::voice;
    if (view.place.channelId && (!placed || view.place.channelId->isEmpty()))
        std::abort();
    if (view.packs.isEmpty())
        std::abort();
    if (view.visitorChannelId && view.visitorChannelId->isEmpty())
        std::abort();
    for (const PetVisit &v : view.visitsIn)
        if (v.petCoat.isEmpty())
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::optional<Json> parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!parsed)
        return 0;
    const Json &value = *parsed;

    const PetView community = PetView::fromJson(value);
    checkView(community);
    const PetView merged = community.withCore(value);
    checkView(merged);
    checkView(merged.withCommunity(community));
    const Json *core = json::member(value, "core");
    checkView(community.withCore(core ? std::optional<Json>(*core) : std::nullopt));

    const PetStateEvent state = PetStateEvent::fromJson(value);
    if (state.visitors)
        for (const PetVisit &v : *state.visitors)
            if (v.id.isEmpty())
                std::abort();
    if (state.visitorChannelId && state.visitorChannelId->isEmpty())
        std::abort();
    const PetPettedEvent petted = PetPettedEvent::fromJson(value);
    if (petted.by && petted.by->isEmpty())
        std::abort();
    const PetTrickEvent trick = PetTrickEvent::fromJson(value);
    (void)isPetTrick(trick.trick);
    if (const Json *visit = json::member(value, "visit"); visit && visit->is_object())
        (void)PetVisit::fromJson(*visit);

    if (value.is_object()) {
        const PetSettings settings = PetSettings::fromJson(value);
        if (PetSettings::fromJson(settings.toJson(true)) != settings)
            std::abort();
    }
    return 0;
}
