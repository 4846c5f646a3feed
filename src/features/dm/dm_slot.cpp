/*
 * Decides what stands in the place of a conversation's composer and fills the bands that explain
 * it. One function turns a snapshot of inputs into a slot without side effects; two others map a
 * slot or a header banner to icon, text, fill and action label. What an action does is left to the
 * band's owner.
 */
#include "features/dm/dm_slot.h"

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/dm/dm_call_views.h"
#include "kit/controls/buttons/glyph.h"

namespace dm_view {

namespace {

QColor orangeFill()
{
    return AppColors::warnFill();
}

QColor redFill()
{
    return AppColors::dangerFill();
}

QColor plainFill()
{
    return AppColors::onSurface10();
}

QString trSlot(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

} // namespace

// The order settles overlaps: with a block and a changed key at once, the block wins and the key
// is not looked at.
ComposerSlot composerSlotFor(const SlotInputs &in)
{
    using K = crypto::ConvKeyState::Kind;
    if (in.declined)
        return ComposerSlot::none;
    // Only the exact code BLOCKED_BY_YOU counts as the user's own block. Any other code, even an
    // unfamiliar one, reads as blocked by the other side, which offers no action.
    if (in.userBlock)
        return *in.userBlock == QLatin1String("BLOCKED_BY_YOU") ? ComposerSlot::blockedByYou
                                                                : ComposerSlot::blockedByThem;
    const auto &key = in.keyState;
    if (key && key->kind == K::peerChanged && !key->peerId.isEmpty())
        return ComposerSlot::keyChanged;
    if (key && key->kind == K::blocked)
        return in.needsRestore ? ComposerSlot::locked : ComposerSlot::keyBlocked;
    if (key && key->kind == K::noPeer)
        return ComposerSlot::noPeer;
    // Reached without a key state too, and with kinds not tested above, such as peerNotReady.
    return ComposerSlot::composer;
}

void showSlotBand(DmBand &band, ComposerSlot slot, bool partnerKnown)
{
    switch (slot) {
    case ComposerSlot::none:
    case ComposerSlot::composer:
        band.hide();
        break;
    case ComposerSlot::blockedByYou:
        // The fill is passed as a function, so the band chooses when to read the colour. An empty
        // label stands for no action.
        band.present(kBlockGlyph, trSlot("dm_blocked_by_you"), plainFill, partnerKnown ? trSlot("unblock") : QString());
        break;
    case ComposerSlot::blockedByThem:
        band.present(kBlockGlyph, trSlot("dm_blocked_by_them"), plainFill);
        break;
    case ComposerSlot::keyChanged:
        band.present(kShieldWarnGlyph, trSlot("e2ee_send_keychange"), orangeFill, trSlot("e2ee_keychange_verify"));
        break;
    case ComposerSlot::locked:
        band.present(kLockGlyph, trSlot("e2ee_send_locked"), redFill, trSlot("e2ee_restore_open"));
        break;
    case ComposerSlot::keyBlocked:
        band.present(kLockGlyph, trSlot("e2ee_send_blocked"), redFill, trSlot("e2ee_retry"));
        break;
    case ComposerSlot::noPeer:
        band.present(kPersonOffGlyph, trSlot("dm_no_peer"), plainFill);
        break;
    }
}

void showHeaderBanner(DmBand &band, HeaderBanner which)
{
    switch (which) {
    case HeaderBanner::locked:
        band.present(kLockGlyph, trSlot("e2ee_locked_banner"), orangeFill, trSlot("e2ee_restore_open"));
        break;
    case HeaderBanner::keyChanged:
        band.present(kShieldWarnGlyph, trSlot("e2ee_keychange_banner"), orangeFill, trSlot("e2ee_keychange_verify"));
        break;
    case HeaderBanner::notEncrypted:
        band.present(kLockOpenGlyph, trSlot("e2ee_send_not_encrypted"), orangeFill);
        break;
    case HeaderBanner::notSetUp:
        band.present(kLockOpenGlyph, trSlot("dm_not_encrypted_setup"), orangeFill, trSlot("e2ee_turn_on"));
        break;
    }
}

} // namespace dm_view
