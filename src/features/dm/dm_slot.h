#pragma once
// What a direct conversation shows in place of its composer, and the bands under its header: the
// rules that choose them and the texts, icons and fills they show.
#include <QString>

#include <optional>

#include "core/crypto/conversation_keys.h"

namespace dm_view {

class DmBand;

// Which of the composer slot's contents shows, first match wins.
enum class ComposerSlot { none, blockedByYou, blockedByThem, keyChanged, locked, keyBlocked, noPeer, composer };

struct SlotInputs
{
    bool declined = false;
    std::optional<QString> userBlock; // "BLOCKED_BY_YOU", "BLOCKED_BY_THEM" or another code
    std::optional<crypto::ConvKeyState> keyState;
    bool needsRestore = false; // this device lost its identity's seed
};
ComposerSlot composerSlotFor(const SlotInputs &in);
// Puts the slot's band on `band`: its icon, fill, text and action (hidden for the composer and for
// nothing at all); the unblock action only when the partner is known.
void showSlotBand(DmBand &band, ComposerSlot slot, bool partnerKnown);

// The bands under the header: this device lost its identity (locked), the other side's key
// changed, this conversation's messages go unsealed for now (not encrypted: the other side has no
// key yet), or they do because this account never set encryption up (notSetUp, which offers to).
enum class HeaderBanner { locked, keyChanged, notEncrypted, notSetUp };
void showHeaderBanner(DmBand &band, HeaderBanner which);

} // namespace dm_view
