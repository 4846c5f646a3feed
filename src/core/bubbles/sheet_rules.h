#pragma once
// What a long press on a bubble opens, and the rows of the two action sheets: the full sheet
// (narrow windows, and channel bubbles) with the hover bar's commands, copying and six quick
// reactions, and the short sheet of a direct message on a wide window. Plain rules, no widgets.
#include <QList>
#include <QString>
#include <QStringList>

namespace bubbles {

// Windows narrower than this are narrow: long presses open sheets there.
inline constexpr int kNarrowWindowPx = 992;

enum class HoldTarget {
    body,            // the message body of a message that is not deleted
    deletedBody,     // the body of a deleted message
    image,           // an image or GIF attachment
    otherAttachment, // any other attachment, a poll or a sticker
};

enum class HoldOutcome {
    nothing,
    fullSheet,
    shortSheet,
    copy,      // the host's copy callback
    imageMenu, // the image's own menu
};

struct HoldInputs
{
    bool narrow = false;
    bool isDm = false;
    bool hasCopy = false; // the host gave a copy callback
    HoldTarget target = HoldTarget::body;
};

HoldOutcome holdOutcome(const HoldInputs &in);
// Whether a long press on the message opens actions at all: always in a channel; in a direct
// message unless it is deleted and the host gave no copy callback.
bool holdOpensActions(bool isDm, bool deleted, bool hasCopy);

enum class SheetRow {
    reply,
    copy,
    forward,
    copyImage,
    downloadImage,
    edit,
    pinForMe,
    copyLink,
    pin,
    report,
    remove,
};

struct SheetInputs
{
    bool isOwn = false;
    bool mediaOnly = false;
    bool bareSticker = false;
    bool canReply = false;
    bool canEdit = false;
    bool canPinForMe = false;
    bool pinnedForMe = false;
    bool hasLink = false; // the host gave a message link
    bool canPin = false;
    bool pinned = false;
    bool offgrid = false;
    bool canManageMessages = false;
    bool canDelete = false; // the host gave a delete callback (short sheet)
    bool hasImage = false;  // the press was on an image
};

// The rows of the full sheet, top to bottom (reply and copy share the first line, as do copy
// image and download image); the quick reactions and "all emoji" follow them.
QList<SheetRow> fullSheetRows(const SheetInputs &in);
QList<SheetRow> shortSheetRows(const SheetInputs &in);
QString sheetRowLabelKey(SheetRow row, const SheetInputs &in);
// The full sheet's six quick reactions, in order (the heart carries its variation selector).
const QStringList &sheetReactions();

} // namespace bubbles

namespace bubbles {

// How copying to the clipboard ended; each has its own text.
enum class CopyOutcome {
    copied,
    fetchFailed, // the picture could not be fetched or decoded
    refused,     // the clipboard did not take it
    cancelled,   // the sheet or viewer closed before it was done
};
// The translation key of the note shown for `outcome` of copying a picture (`image`) or a text.
QString copyOutcomeKey(CopyOutcome outcome, bool image);

} // namespace bubbles
