#pragma once
// A message bubble laid out as plain data: every piece (avatar, author line, reply quote, text
// paragraphs, attachments, embeds, cards, poll, reactions) gets a rectangle, text is broken into
// QTextLayout lines over the markup parser's runs (custom emoji, dice chips and copy buttons as
// inline objects of their own size), and every tappable place becomes a hit region. A painter
// reads only this; a list keeps one per message and width (BubbleLayoutCache).
//
// Pieces carry no colours: they name what they are and the painter takes colours from the
// palette in force when it paints. Text runs that the markup gives a colour (links, mentions,
// code) keep it in their formats, so a palette change lays the text out again (the palette
// generation is part of the cache key).
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTextLayout>

#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "core/base/json.h"
#include "core/bubbles/pet_rows.h"
#include "core/models/chat_message.h"
#include "core/models/dm_message.h"
#include "core/models/poll.h"
#include "core/models/welcome_overlay.h"
#include "core/pets/pet_games.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/utils/text/message_markup.h"

namespace bubbles {

inline constexpr double kRowInset = 16;         // px, start and end of the row
inline constexpr double kAvatarColumn = 42;     // px
inline constexpr double kAvatarGap = 4;         // px
inline constexpr double kContentInset = 16;     // px, start and end of the content column
inline constexpr double kSpaceAbove = 12;       // px above a row that starts an author block
inline constexpr double kAvatarSize = 40;       // px
inline constexpr double kStickerSize = 160;     // px
inline constexpr double kFileRowHeight = 64;    // px
inline constexpr double kAudioRowHeight = 56;   // px
inline constexpr double kEmbedBar = 4;          // px
inline constexpr double kEmbedImageMax = 400;   // px wide, 300 high
inline constexpr double kEmbedThumb = 72;       // px
inline constexpr double kCardHeight = 88;       // px, a link or invite card
inline constexpr double kLinkCardMax = 400;     // px wide
inline constexpr double kVideoCardMax = 300;    // px wide
inline constexpr double kShortsCardMax = 220;   // px wide, a shorts link's card
inline constexpr double kSocialCardMax = 300;   // px wide, an Instagram or Facebook card with a preview
inline constexpr double kSocialPlainMax = 280;  // px wide, the same card without one
inline constexpr double kXCardShare = 0.45;     // of the window's width
inline constexpr double kCardStripe = 4;        // px, the site's colour along a link card's edge
inline constexpr double kCardPad = 12;          // px inside a link card
inline constexpr double kCardImageHeight = 160; // px, an Instagram card's picture
inline constexpr double kInviteCardMax = 380;   // px wide
inline constexpr double kInviteAvatar = 40;     // px
inline constexpr double kBlockedRowHeight = 32; // px
inline constexpr double kReactionGap = 4;       // px

enum class PieceKind {
    avatar,
    authorName,
    time,
    editedMark,
    failedMark,
    pendingMark, // "Sending…" under the text while the service does not have the message yet
    failedLabel, // "Not sent" under the text of a failed message without a header
    replyQuote,
    forwardedLabel,
    invokedLabel,
    deletedLabel,
    sticker,
    text,      // a text paragraph: TextBlock `block`
    image,     // single picture or grid cell: `key` is the display address, `thumbhash` set
    lockedBox, // a sealed file this device cannot open
    videoBox,  // a video's still with a play mark
    fileRow,
    audioRow,
    uploadBox, // a bridged upload still on its way
    uploadRow,
    embedBar,
    embedPanel,
    embedImage,
    embedThumb,
    linkCard, // a link card's box: `count` its LinkCardStyle, `key` the link
    inviteCard,
    pollCard,
    pollBar,      // one option's bar: `value` the share 0..1, `flags` winner/selected
    pollMenu,     // the poll's "more" button (its author and moderators, while it runs)
    reactionChip, // `text` emoji, `count`, `flags` reactedByMe
    systemRule,   // a hairline of a system row
    askToLoad,    // an attachment on another host, loaded only when asked: `text` the host
    tipText,      // the sentence of a hat-tip line: TextBlock `block`
    welcomeName,  // a new member's name written into the welcome image (`key`): `text` the name
    tipButton,    // the welcome message's tip button (a pill): `flags` kSelected when tipped
    cardHeading,  // small text of a card (site name, invite heading, member count): TextBlock `block`
    cardTitle,    // a link card's title in the link colour: TextBlock `block`
    cardName,     // a card's bold name: TextBlock `block`; `key` the server's name colour ("#rrggbb") or empty
    cardPicture,  // a link card's picture or favicon, an invite card's icon: `key` the address
    cardStripe,   // the site's colour along a link card's start edge: `count` the LinkCardStyle
    cardIcon,     // a site's icon in its colour: `key` names it ("at", "camera", "facebook"), `count` the style
    cardBody,     // a card's running text (a post, a description): TextBlock `block`
    cardSiteText, // a card's text in the site's colour, bold: `count` the LinkCardStyle, TextBlock `block`
    cardSpinner,  // a card still waiting for its preview: `count` the LinkCardStyle (its colour)
    videoThumb,   // the video card's picture with the play button: `key` the picture's address or empty
    joinButton,   // an invite card's join button: `text` the label
    blockedRow,   // a message of a blocked author, collapsed: `text` the notice
    revealButton, // shows that one message, or a held-back link preview: `text` the label
    previewGate,  // the box that holds a sealed message's link preview back: `key` the message id
    gateIcon,     // its crossed-out link
    gateNotice,   // its notice: TextBlock `block`
    clanChip,     // the author's clan tag beside the name: `text` the tag
    winterCap,    // the season's snow cap over an avatar without a hat: `count` its seed
    petMark,      // the mark before a pet event's line or on a news card: `count` its PetMark, `text` the kind,
                  // `key` the coat, `hat` a trick's id, `value` the egg's days
    petLine,      // a pet event's sentence: TextBlock `block` (emphasised runs in the secondary colour)
    petCard,      // the box of a pet card (diary, news): `text` the event's kind
    petPill,      // the badge after a pet's name: `text` the label, `flags` kSelected for a visiting pet
    petTile,      // a visiting pet's home server on its card: `text` its letter, `key` the fill ("#rrggbb")
    petChip,      // a game's choice (an option, a number): `text` the label, `flags` kSelected, kEnded (no taps)
    petButton,    // a pet card's button (Visit, Feed, Vote on its name): `text` the label
    petBar,       // a ranking line's bar: `value` the filled share 0..1
    petEgg,       // the egg on its side card: `count` the lively days, `flags` kEnded while it rests today
    petHighlight, // the rounded highlight of a tappable pet line
    mediaGate,    // the card before sealed audio or video: `key` its file's key, `text` the title,
                  // `count` 1 for audio, `value` the plain size in bytes
};

enum PieceFlag : int {
    kWinner = 1,
    kSelected = 2,
    kReactedByMe = 4,
    kOwn = 8,
    kDeletedUser = 16,
    kGif = 32,
    kEnded = 64,
    kRound = 128,    // a picture drawn in a circle
    kSealed = 256,   // a picture drawn from the opened bytes of a sealed file
    kGridCell = 512, // a cell of an attachment grid
    kClanTag = 1024, // a worn clan tag's chip (its own look), not a plain badge
};

struct Piece
{
    PieceKind kind;
    QRectF rect;
    QString text;      // label, emoji, file name ...
    QString key;       // address or id the piece stands for
    QString thumbhash; // ThumbHash placeholder of a picture
    int block = -1;    // index into BubbleLayout::blocks for text pieces
    double value = 0;  // a share (poll bars)
    qint64 count = 0;  // a reaction count
    int flags = 0;
    QString hat;                    // the hat an avatar wears
    // A pet piece's art: a mark's coat (its wire name; ginger when empty), or the "pet://" address
    // of a pet message's avatar.
    QString petArt;
    std::optional<HatTint> hatTint; // its colours (none: the palette's)
};

// An object inside a line of text (a custom emoji, a dice chip or a code copy button).
struct InlineObject
{
    int position = 0; // character index of its placeholder in the block's text
    QRectF rect;      // relative to the block's origin
    markup::Run run;
};

// A paragraph laid out in lines. `layout` is shared between copies of a cached layout and is
// only drawn from after it was built.
struct TextBlock
{
    std::shared_ptr<QTextLayout> layout;
    QPointF origin;
    QList<QTextLayout::FormatRange> formats; // font and colour roles applied when painting
    QList<InlineObject> objects;
    QString plain; // the text as copied (inline objects as their names)
    bool selectable = true;
};

enum class HitKind {
    link, // a link, mention or spoiler run: `tap` runs it
    avatar,
    authorName,
    replyQuote,
    editedMark,
    image, // `key` the display address, `index` its place in the attachment list
    file,
    video,
    reaction,   // `key` the emoji
    pollOption, // `key` the option id
    pollTotal,
    pollMenu,   // the poll's "more" button: `key` the poll id
    threadLink, // `key` the thread id
    retry,
    codeCopy,    // `key` the code
    embedLink,   // `key` the URL
    loadRequest, // `key` the attachment address the user asks to load
    tip,         // the welcome message's tip button
    invite,      // an invite card's join button: `key` the invite link
    reveal,      // shows a blocked author's message
    showPreview, // lets a sealed message's link previews through: `key` the message id
    clanChip,    // the author's clan chip: its tooltip names the clan's server
    petRather,   // a would-you-rather option: `index` 0 or 1
    petGuess,    // a guess card's number: `index` the number
    petVisit,    // a visiting pet's home card: `key` its invite code
    petFeed,     // the feed button of a hungry pet
    petNamed,    // the row of the pet's name: opens the naming's reveal
    petNameVote, // the hatching card's "Vote on its name"
    petEgg,      // the egg card of a found egg
    sealedMedia, // the card before sealed audio or video: `key` its file's key
};

struct HitRegion
{
    HitKind kind;
    QRectF rect;
    QString key;
    int index = -1;
    markup::TapHandlerPtr tap;
    Qt::CursorShape cursor = Qt::PointingHandCursor;
    QString tooltip;
};

struct BubbleLayout
{
    QSizeF size;
    QList<Piece> pieces;
    QList<TextBlock> blocks;
    QList<HitRegion> hits;
    QRectF content; // the content column
    bool hidden = false;
    std::optional<WelcomeOverlay> overlay; // where a welcome image's `welcomeName` piece is written

    // The topmost region under `point`, or null.
    const HitRegion *hitAt(QPointF point) const;
    // The text block and cursor position under `point` (the nearest line for a point beside
    // the text); none outside every text block.
    struct TextPosition
    {
        int block = -1;
        int position = 0;
    };
    std::optional<TextPosition> textPositionAt(QPointF point) const;
    // Rectangles covering positions [from, to) of a block, one per line touched.
    QList<QRectF> selectionRects(int block, int from, int to) const;
    // The plain text of positions [from, to) of a block.
    QString selectedText(int block, int from, int to) const;
};

// A hat-tip line: the sender's avatar wearing the hat, then one sentence whose names are bold.
struct TipLine
{
    QString senderId;
    QString senderName;
    std::optional<QString> hatId;
    std::optional<HatTint> hatTint; // the sender's (none: the palette's)
    QString text;
    QList<std::pair<int, int>> bold; // (start, length) in `text`
};

// A server's welcome message: the image with the new member's name on it, the text, the tip
// button and the avatars of those who tipped.
struct WelcomeRow
{
    struct Tipper
    {
        QString userId;
        QString name;
        std::optional<QString> hatId;
        std::optional<HatTint> hatTint;
    };
    QString text;
    QString imageUrl;
    QSize imageSize; // the attachment's own size when known
    std::optional<WelcomeOverlay> overlay;
    std::optional<QString> overlayName;
    bool hasWelcomedUser = false;
    bool tippedByMe = false;
    std::optional<QString> myHatId; // the tip button shows only while the user wears a hat
    QString myId;
    QString myName;
    QString tipLabel;
    QList<Tipper> tippers;
};

// The live half of a pet message's card: the question's votes, the guess game's state and which
// buttons have somewhere to go.
struct PetCardState
{
    PetRatherVotes rather;
    bool busy = false;            // a vote or a guess of this card is on its way: no taps
    bool guessLive = true;        // the guess game still takes guesses
    std::optional<qint64> picked; // the number this member tapped last
    bool canFeed = false;         // the feed screen is there
    bool visitor = false;         // the line is a visiting pet's (petLineIsVisitor)
    PetNameOf nameOf;             // the ranking's names (none: "A member")
};

// An attachment of a later message that this bubble draws (a burst of pictures and files).
struct GroupedAttachment
{
    QString url;
    QString content;       // that message's content (a placeholder such as "[Image]")
    Json preview = Json(); // its "attachment_preview": width, height, ThumbHash
};

// An invite link found in the text and what its lookup gave.
struct InviteCard
{
    QString url;  // the link as the message holds it
    QString slug; // named on the card while no preview is known
    std::optional<QString> channelName;
    bool loading = false;
    std::optional<Json> preview; // "name", "icon_url", "member_count", "name_color"
};

// Everything a bubble is drawn from. Values the list works out by its own rules (headers,
// grouping, permissions) come in here ready.
struct BubbleInput
{
    ChatMessage message;
    QString authorName;
    QString timeLabel;
    bool isOwn = false;
    bool showHeader = true;
    bool spaceAbove = false;
    bool isDm = false;
    bool hidden = false;
    bool spoilersRevealed = false;
    bool maskProfanity = false;
    std::optional<ChatMessage> replyTo;
    QString replyToAuthorName;
    Json reactions = Json::array(); // list of {"emoji","count","user_ids","people"}
    QString currentUserId;
    std::optional<Poll> poll;        // for a "[Poll]" message, when loaded
    QStringList myVotes;             // the poll card's own votes; the poll's "my_votes" when empty
    bool canManageMessages = false;  // the user may end other people's polls here
    std::optional<Json> linkPreview; // resolved preview of the first link ("url": the link)
    // The first link when no preview is known for it: `linkLoading` while it is looked up. The
    // site cards (video, X, Instagram, Facebook) draw without a preview; the generic card does not.
    QString linkUrl;
    bool linkLoading = false;
    std::optional<InviteCard> invite;
    // The first link's preview waits for the user's consent (a sealed message): a notice with a
    // button stands in its place, and nothing was asked of the server.
    bool previewGated = false;
    QList<GroupedAttachment> groupedAttachments;
    // The author is blocked and the user has not asked to see this message: a collapsed row.
    bool blocked = false;
    // The message's own attachment when it is a sealed file this device holds the key of.
    std::optional<AttachmentRef> sealedFile;
    // Hosts whose attachments load by themselves (the servers the message came through); an
    // attachment elsewhere shows a box to load it on request, unless its address is in
    // `loadRequested`. Empty: every host loads.
    QStringList trustedBases;
    QSet<QString> loadRequested;
    std::shared_ptr<const QHash<QString, QColor>> mentionColors;
    std::shared_ptr<const QSet<QString>> knownMentionNames;
    std::function<void(const QString &)> onUrlTap;
    std::function<void()> onSpoilerTap;
    QDateTime now; // for the poll's countdown and winners
    // A system row drawn as a hat-tip line or a welcome message instead of its text.
    std::optional<TipLine> tipLine;
    std::optional<WelcomeRow> welcome;
    // What the author's avatar wears and the clan beside the name (the list fills them in): the
    // hat is drawn when the catalogue knows it, the snow cap only over an avatar without one.
    std::optional<QString> authorHat;
    std::optional<HatTint> authorHatTint;
    std::optional<ClanTag> authorClan;
    bool winterCap = false;
    // The name of the member whose command or button made this bot message (empty: unknown).
    QString invokerName;
    // A pet event's row or news card instead of a system row's text.
    std::optional<PetRow> petRow;
    // What a pet message's card shows beyond its event (the list's pet part fills it in).
    std::optional<PetCardState> petCard;
};

struct LayoutContext
{
    double width = 800;        // the row's width
    double windowWidth = 1200; // for the media width limit
    double windowHeight = 800;
    QFont baseFont; // family of the body text
};

// Lays out one message: nothing for a message a burst's first bubble draws, the collapsed row of a
// blocked author, else its bubble.
BubbleLayout layoutBubble(const BubbleInput &input, const LayoutContext &context);
// A message of a blocked author: an icon, the notice and a button that shows the message.
BubbleLayout layoutBlockedRow(const BubbleInput &input, const LayoutContext &context);
// A system message: its text with thread links, centred between two hairlines.
BubbleLayout layoutSystemRow(const QString &text, const QString &timeLabel, const LayoutContext &context);
// A hat-tip line, centred.
BubbleLayout layoutTipLine(const TipLine &line, const LayoutContext &context);
// A welcome message, a centred column; its reactions and time come from `input`.
BubbleLayout layoutWelcomeRow(const WelcomeRow &row, const BubbleInput &input, const LayoutContext &context);
// A pet event: a centred line after its mark, or the news card of a found egg or a hatching.
BubbleLayout layoutPetRow(const PetRow &row, const LayoutContext &context);
// A system row as its input draws it (a hat-tip line, a pet event, a welcome message), else its
// text between two hairlines (`input` none: the text).
BubbleLayout layoutSystemMessage(const BubbleInput *input, const QString &text, const QString &timeLabel,
                                 const LayoutContext &context);

// The message's own attachment when it is a sealed picture this device holds the key of.
const AttachmentRef *sealedPictureOf(const BubbleInput &input);
// What a sealed picture's piece and hit are keyed by: its storage key, else its address.
QString sealedPictureKey(const AttachmentRef &ref, const QString &address);

// The key a layout is kept under: the message's revision, the parse key (text, spoilers,
// base size, profanity switch, the identity of the mention tables and the palette generation),
// the width and the palette/font generation.
struct LayoutKey
{
    QString messageId;
    quint64 revision = 0;
    QString parseKey;
    int width = 0;
    quint64 styleGeneration = 0;
    bool operator==(const LayoutKey &) const = default;
};
QString parseKeyFor(const BubbleInput &input, double baseFontSize, quint64 paletteGeneration);

// Layouts of the bubbles a list shows, most recently used kept (at most `capacity`).
class BubbleLayoutCache
{
public:
    explicit BubbleLayoutCache(int capacity = 600) : m_capacity(capacity) {}

    std::shared_ptr<const BubbleLayout> get(const LayoutKey &key);
    std::shared_ptr<const BubbleLayout> put(const LayoutKey &key, BubbleLayout layout);
    // The cached layout, else one made by `make` and kept.
    std::shared_ptr<const BubbleLayout> obtain(const LayoutKey &key, const std::function<BubbleLayout()> &make);
    void clear();
    // Lets go of the layouts of the messages `far` names (their rows lie far from the viewport).
    void release(const std::function<bool(const QString &messageId)> &far);
    bool holds(const QString &messageId) const { return m_byMessage.contains(messageId); }
    int size() const { return int(m_entries.size()); }
    int misses() const { return m_misses; }

private:
    int m_capacity;
    int m_misses = 0;
    using Entry = std::pair<LayoutKey, std::shared_ptr<const BubbleLayout>>;
    std::list<Entry> m_entries; // newest first
    QHash<QString, std::list<Entry>::iterator> m_byMessage;
};

} // namespace bubbles
