/*
 * Holds the decisions behind a long press on a bubble: holdOutcome picks what opens, and the two
 * row builders list what a sheet offers. Each builder appends in display order, so the order of
 * the statements is the order on screen. sheetRowLabelKey and copyOutcomeKey then turn the results
 * into text keys. The answers depend on the arguments alone, so the functions can be called in any
 * order.
 */
#include "core/bubbles/sheet_rules.h"

namespace bubbles {

// The order of the tests differs by target. For a body, narrow is tested before isDm, so a direct
// message in a narrow window gets the full sheet. For the other targets isDm comes first, so a
// narrow direct message with a copy callback and a deleted body gives copy.
HoldOutcome holdOutcome(const HoldInputs &in)
{
    const HoldOutcome copyOr = in.hasCopy ? HoldOutcome::copy : HoldOutcome::nothing;
    switch (in.target) {
    case HoldTarget::body:
        if (in.narrow)
            return HoldOutcome::fullSheet;
        return in.isDm ? HoldOutcome::shortSheet : HoldOutcome::nothing;
    case HoldTarget::deletedBody:
        return in.isDm ? copyOr : (in.narrow ? HoldOutcome::fullSheet : HoldOutcome::nothing);
    case HoldTarget::image:
        if (in.isDm)
            return in.hasCopy ? HoldOutcome::copy : HoldOutcome::imageMenu;
        return in.narrow ? HoldOutcome::fullSheet : HoldOutcome::imageMenu;
    case HoldTarget::otherAttachment:
        if (in.isDm)
            return copyOr;
        return in.narrow ? HoldOutcome::fullSheet : HoldOutcome::nothing;
    }
    // Reached only when target holds no listed enumerator, since each case returns.
    return HoldOutcome::nothing;
}

bool holdOpensActions(bool isDm, bool deleted, bool hasCopy)
{
    return !isDm || !deleted || hasCopy;
}

QList<SheetRow> fullSheetRows(const SheetInputs &in)
{
    QList<SheetRow> rows;
    if (in.canReply)
        rows << SheetRow::reply;
    if (!in.mediaOnly)
        rows << SheetRow::copy;
    rows << SheetRow::forward;
    if (in.hasImage)
        rows << SheetRow::copyImage << SheetRow::downloadImage;
    if (in.isOwn && !in.mediaOnly && !in.bareSticker && in.canEdit)
        rows << SheetRow::edit;
    if (in.canPinForMe)
        rows << SheetRow::pinForMe;
    if (in.hasLink)
        rows << SheetRow::copyLink;
    if (in.canPin)
        rows << SheetRow::pin;
    if (!in.isOwn && !in.offgrid)
        rows << SheetRow::report;
    // Moderators get this row on other people's messages too; canDelete is not read here.
    if (in.isOwn || in.canManageMessages)
        rows << SheetRow::remove;
    return rows;
}

QList<SheetRow> shortSheetRows(const SheetInputs &in)
{
    QList<SheetRow> rows;
    if (!in.mediaOnly)
        rows << SheetRow::copy;
    rows << SheetRow::forward;
    if (in.hasLink)
        rows << SheetRow::copyLink;
    // Stricter than the full sheet: ownership and canDelete must both hold, and canManageMessages
    // does not count.
    if (in.isOwn && in.canDelete)
        rows << SheetRow::remove;
    return rows;
}

const QStringList &sheetReactions()
{
    // Built on the first call and kept, so the returned reference stays valid for callers that
    // hold it.
    static const QStringList six{QStringLiteral("\U0001F44D"), QStringLiteral("\u2764\uFE0F"),
                                 QStringLiteral("\U0001F602"), QStringLiteral("\U0001F62E"),
                                 QStringLiteral("\U0001F525"), QStringLiteral("\U0001F389")};
    return six;
}

QString sheetRowLabelKey(SheetRow row, const SheetInputs &in)
{
    switch (row) {
    case SheetRow::reply:
        return QStringLiteral("reply");
    case SheetRow::copy:
        return QStringLiteral("copy");
    case SheetRow::forward:
        return QStringLiteral("forward");
    case SheetRow::copyImage:
        return QStringLiteral("copy_image");
    case SheetRow::downloadImage:
        return QStringLiteral("download_image");
    case SheetRow::edit:
        return QStringLiteral("edit");
    case SheetRow::pinForMe:
        // The row stays the same and only its label follows the state, so a handler must read
        // pinnedForMe to know the direction.
        return in.pinnedForMe ? QStringLiteral("unpin_for_me") : QStringLiteral("pin_for_me");
    case SheetRow::copyLink:
        return QStringLiteral("copy_message_link");
    case SheetRow::pin:
        return in.pinned ? QStringLiteral("unpin") : QStringLiteral("pin");
    case SheetRow::report:
        return QStringLiteral("report");
    case SheetRow::remove:
        return QStringLiteral("delete");
    }
    return {};
}

} // namespace bubbles

namespace bubbles {

QString copyOutcomeKey(CopyOutcome outcome, bool image)
{
    switch (outcome) {
    case CopyOutcome::copied:
        return image ? QStringLiteral("image_copied") : QStringLiteral("message_copied");
    case CopyOutcome::fetchFailed:
        return QStringLiteral("image_fetch_failed");
    case CopyOutcome::refused:
        return QStringLiteral("clipboard_permission_denied");
    case CopyOutcome::cancelled:
        return QStringLiteral("copy_cancelled");
    }
    return {};
}

} // namespace bubbles
