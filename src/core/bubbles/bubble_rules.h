#pragma once
// The sizing and decision rules of a message bubble, as plain functions: media boxes, the
// attachment grid, large emoji, the report excerpt and context, embed field rows, poll figures,
// thread markers in system rows, and which action buttons a message offers. Nothing here draws or
// reads a widget; time comes in as an argument, so every rule is testable on a fixed clock.
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

#include "core/base/json.h"
#include "core/models/message_components.h"
#include "core/models/poll.h"

class ChatMessage;

namespace bubbles {

// ---- media boxes --------------------------------------------------------------------------------

inline constexpr double kPlaceholderHeight = 120; // px, an image of unknown size
inline constexpr double kBridgedMinSide = 48;     // px
inline constexpr double kBridgedMaxHeight = 300;  // px
inline constexpr QSizeF kBridgedUnknownSize{240, 160};
inline constexpr double kGridGap = 4;           // px between cells, both ways
inline constexpr double kGridCellAspect = 0.75; // height over width of a cell

// The tallest a single picture or video may be: half the window's height.
double mediaMaxHeight(double windowHeight);

// The final size of an image from its known dimensions, scaled down (never up) to fit
// maxWidth x maxHeight; none when either dimension is unknown or not above 0.
std::optional<QSizeF> placeholderBox(std::optional<double> width, std::optional<double> height, double maxWidth,
                                     double maxHeight);

// The box of a bridged upload still on its way (an image or video of the import bridge): scaled to
// maxWidth and 300 px high, at least 48 px a side (never wider than maxWidth); 240 x 160 (narrowed
// to maxWidth) without a usable size. `upload` is the message's pending-upload map.
QSizeF bridgedUploadBox(const Json &upload, double maxWidth);
// "image" and "video" are drawn as a media box, anything else as a file row.
bool bridgedUploadIsMedia(const Json &upload);

// Columns of a grid of `count` visual attachments: 2 for 2 to 4, 3 for 5 or more (1 for one).
int gridColumns(int count);
// The size of one grid cell in a block `maxWidth` wide.
QSizeF gridCellSize(double maxWidth, int count);
// The top-left corner of cell `index`.
QPointF gridCellOrigin(double maxWidth, int count, int index);
// The whole grid's size.
QSizeF gridSize(double maxWidth, int count);

// What an image that failed to load shows instead.
enum class ImageFailureView {
    video,      // the address is a video's: shown as one
    refreshing, // a direct-message image waits for a fresh presigned address
    failureBox, // the broken-image box
};
struct ImageFailureInputs
{
    bool videoUrl = false;
    bool isDm = false;
    bool hasStorageKey = false;
    bool inFailedSet = false;
    bool refreshRunning = false;
    bool refreshedBefore = false; // the bubble already holds a fresh address for it
};
struct ImageFailureDecision
{
    ImageFailureView view = ImageFailureView::failureBox;
    bool startRefresh = false;
    bool markFailed = false; // remember the stored address in the failed-image set
};
// A direct-message image is refreshed once; when the fresh address fails too, it shows the
// failure box like any other image instead of waiting for ever.
ImageFailureDecision imageFailure(const ImageFailureInputs &in);

// ---- cards -------------------------------------------------------------------------------------

// The invite among a text's links: the app's own join link (never a message link), else a
// server-subdomain link.
struct InviteLink
{
    QString url;
    bool subdomain = false; // a server-subdomain link
};
std::optional<InviteLink> inviteLinkIn(const QString &content);
// Whether `address` as a whole is a link that gets an invite card: a tap on it joins in the app
// like the card's button, wherever it shows (the text, a link card).
bool isInviteAddress(const QString &address);

// The links of a message's text that get cards under it.
struct CardLinks
{
    std::optional<QString> invite;  // the app's own join link, else a server-subdomain link
    bool subdomain = false;         // `invite` is a server-subdomain link
    std::optional<QString> preview; // the first link of the text, for its link preview
};
// A join link that is a message link gets no invite card; a subdomain link is looked for only
// when there is no (other) join link.
CardLinks cardLinks(const QString &content);

// The look of a link's preview card, picked by the link's site (video site first, then X,
// Instagram, Facebook; any other link gets the generic card).
enum class LinkCardStyle { video, x, instagram, facebook, generic };
struct LinkCardKind
{
    LinkCardStyle style = LinkCardStyle::generic;
    QString videoId;                    // video: the 11-character id
    bool shorts = false;                // video: a shorts link
    std::optional<qint64> startSeconds; // video: where the link starts it
    QString kind;                       // instagram and facebook: "Post", "Reel", "IGTV", "Video" ...
    bool operator==(const LinkCardKind &) const = default;
};
LinkCardKind linkCardKind(const QString &url);
// The page the video card opens: the shorts page for a shorts link (never with a start), else the
// watch page with "&t=<n>s" when the start is at least one second.
QString youTubeWatchUrl(const QString &videoId, bool shorts, std::optional<qint64> startSeconds);
// The link as the social cards show it: host and path, the path cut to 30 characters and "...";
// the link itself cut to 40 characters when it is no address. Never the query or fragment.
QString linkDisplayUrl(const QString &url);
// The translated word for a card's kind ("Post", "Reel" ...); the kind itself when unknown.
QString linkKindLabel(const QString &kind);
// The translated name of a card's site; empty for the generic card.
QString linkSiteName(LinkCardStyle style);

// ---- text sizes ---------------------------------------------------------------------------------

inline constexpr double kBodyFontSize = 15;     // px
inline constexpr double kBodyLineHeight = 1.45; // times the font size
inline constexpr double kJumboFontSize = 40;    // px
inline constexpr double kEmojiSize = 22;        // px, custom emoji in running text
inline constexpr double kJumboEmojiSize = 48;   // px, custom emoji of an emoji-only message

struct BodyTextSize
{
    double fontSize = kBodyFontSize;
    double customEmojiSize = kEmojiSize;
    bool jumbo = false;
};
// One to three emoji and nothing else draw large.
BodyTextSize bodyTextSize(const QString &text);

// ---- actions ------------------------------------------------------------------------------------

enum class Action {
    react,
    reply,
    forward,
    copyLink,
    createThread,
    pinForMe,
    pin,
    edit,
    report,
    remove,
};

struct ActionInputs
{
    bool isOwn = false;
    bool mediaOnly = false;   // the content is only an attachment placeholder
    bool bareSticker = false; // a sticker with blank content
    bool canEdit = false;     // the host gave an edit callback (in place or in the composer)
    bool canReply = false;
    bool hasLink = false;
    bool canCreateThread = false;
    bool canPinForMe = false;
    bool canPin = false;
    bool canManageMessages = false;
    bool offgrid = false; // the app runs against a self-hosted server
};

// The hover bar's buttons, in order.
QList<Action> actionButtons(const ActionInputs &in);
// The translation key of an action's label; pins read "unpin"/"unpin_for_me" when already pinned.
QString actionLabelKey(Action action, bool pinned = false);

// The quick reactions of the reaction popup, in order (the heart carries its variation selector).
const QStringList &quickReactions();

// ---- hat tips -------------------------------------------------------------------------------------

// The sentence of a hat-tip line: `pattern` (a translated text with "{sender}", "{target}" and
// "{hat}") filled in, with the (start, length) of the sender's and the target's names, which are
// drawn bold. Values are inserted as they are, never read as placeholders themselves.
struct TipSentence
{
    QString text;
    QList<std::pair<int, int>> bold;
};
TipSentence fillTipSentence(const QString &pattern, const QString &sender, const QString &target, const QString &hat);
// The translation key of a tip line: with or without a hat the catalogue knows, with or without
// a target.
QString tipLineKey(bool knownHat, bool hasTarget);
// The welcome tip button's key: tipped or not, with a known hat or any.
QString tipButtonKey(bool knownHat, bool tipped);

// ---- report ---------------------------------------------------------------------------------------

inline constexpr qsizetype kReportExcerptUnits = 200;

// The message text cut to 200 UTF-16 units, never splitting a character.
QString reportExcerpt(const QString &content);

struct ReportInputs
{
    bool isDm = false;
    QString channelId;
    QString authorId;
    QString content;
    QString attachmentUrl; // the message's own, may be empty
    QStringList groupUrls; // grouped attachments' URLs, in order
    QString communityId;
    QString serverName;
};
// The context map sent with a message report, keys in their fixed order.
Json messageReportContext(const ReportInputs &in);

// ---- embeds -------------------------------------------------------------------------------------

inline constexpr int kMaxInlineFields = 3;

// One row of an embed's fields: up to three inline fields side by side, or one block field.
struct FieldRow
{
    QList<EmbedField> fields;
    bool inlineRow = false;
};
QList<FieldRow> embedFieldRows(const QList<EmbedField> &fields);

// An embed with an image and nothing else that shows text draws as the bare picture.
bool embedIsImageOnly(const MessageEmbed &embed);
// The footer time: "HH:mm" on today's local date, else "yyyy-MM-dd".
QString embedShortTime(const QDateTime &time, const QDateTime &now);

// ---- polls --------------------------------------------------------------------------------------

// The poll has an end time that lies before `now`.
bool pollIsEnded(const Poll &poll, const QDateTime &now);
// "Ends in 2h 5m", "Poll ended", or empty for a poll without a usable end time.
QString pollRemainingText(const Poll &poll, const QDateTime &now);
// The share of the votes, rounded to a whole percent (halves away from zero); 0 without votes.
int pollPercent(qint64 count, qint64 total);
// The options with the highest count above 0 (ties give several winners).
QSet<QString> pollWinners(const QList<PollOption> &options);
// "1 vote" / "2 votes" for an option row.
QString pollVotesText(qint64 count);
// What the poll's "more" menu offers the user: its author edits and ends it, a user who may manage
// the channel's messages ends it; nobody changes an ended poll (no menu at all).
struct PollMenuEntries
{
    bool edit = false;
    bool end = false;
    bool any() const { return edit || end; }
};
PollMenuEntries pollMenuEntries(const Poll &poll, const QString &currentUserId, bool canManageMessages,
                                const QDateTime &now);

// ---- system rows ----------------------------------------------------------------------------------

// A piece of a system message: plain text, or a thread reference with its id.
struct SystemPiece
{
    QString text;
    QString threadId; // empty for plain text
};
QList<SystemPiece> systemPieces(const QString &text);

} // namespace bubbles
