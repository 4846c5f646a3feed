/*
 * Turns message data into the values a message bubble needs to lay itself out: which links get
 * cards, box sizes, action lists, sentence pieces, poll figures and the report map. Each function
 * computes its answer from its arguments, and nothing carries over between calls except constant
 * lookup tables, so there is no required call order. Several functions build on each other: both
 * card link functions share one invite search, the grid functions take their columns and cell size
 * from the same two helpers, and the poll functions read the end time through one helper. Words
 * shown to the user come from translation keys.
 */
#include "core/bubbles/bubble_rules.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "core/l10n/translations.h"
#include "core/services/media/link_preview_service.h"
#include "core/services/media/media_domains.h"
#include "core/utils/links/internal_links.h"
#include "core/utils/links/message_links.h"
#include "core/utils/text/message_helpers.h"
#include "core/utils/text/message_markup.h"
#include "core/utils/text/text_cut.h"

namespace bubbles {

std::optional<InviteLink> inviteLinkIn(const QString &content)
{
    // A join link that also parses as a message link does not end the search: control goes on to
    // the subdomain lookup below, so a text holding both kinds can still give an invite.
    if (const std::optional<QString> join = links::findJoinLink(content); join && !links::parseMessageLink(*join))
        return InviteLink{*join, false};
    if (const std::optional<QString> own = links::findServerSubdomainLink(content))
        return InviteLink{*own, true};
    return std::nullopt;
}

bool isInviteAddress(const QString &address)
{
    // The whole address, not one named inside it ("https://example.org/?next=<join link>").
    const std::optional<InviteLink> found = inviteLinkIn(address);
    // The search finds a link anywhere in a text, so equality is what demands that nothing
    // surrounds it: "see <join link>" yields a shorter url than the address and gives false.
    return found && found->url == address;
}

CardLinks cardLinks(const QString &content)
{
    CardLinks out;
    if (const std::optional<InviteLink> invite = inviteLinkIn(content)) {
        out.invite = invite->url;
        out.subdomain = invite->subdomain;
    }
    // The parser is run only for its side effect of filling urls; its return value is dropped. The
    // options hold a pointer to the list, so the list has to outlive the call.
    QStringList urls;
    markup::MarkupOptions options;
    options.detectedUrls = &urls;
    markup::parseMentionsAndLinks(content, options);
    if (!urls.isEmpty())
        out.preview = urls.first();
    return out;
}

LinkCardKind linkCardKind(const QString &url)
{
    LinkCardKind out;
    if (LinkPreviewService::isYouTubeUrl(url)) {
        // The video style is set only once an id has been extracted. A YouTube address without one
        // falls through to the checks below instead of becoming a video card with no video.
        if (const std::optional<QString> id = LinkPreviewService::extractYouTubeId(url)) {
            out.style = LinkCardStyle::video;
            out.videoId = *id;
            out.shorts = LinkPreviewService::isYouTubeShorts(url);
            out.startSeconds = LinkPreviewService::extractYouTubeStartSeconds(url);
            return out;
        }
    }
    if (LinkPreviewService::isTwitterUrl(url)) {
        out.style = LinkCardStyle::x;
    } else if (LinkPreviewService::isInstagramUrl(url)) {
        out.style = LinkCardStyle::instagram;
        out.kind = LinkPreviewService::extractInstagramType(url).value_or(QStringLiteral("Post"));
    } else if (LinkPreviewService::isFacebookUrl(url)) {
        out.style = LinkCardStyle::facebook;
        out.kind = LinkPreviewService::extractFacebookType(url);
    }
    return out;
}

QString youTubeWatchUrl(const QString &videoId, bool shorts, std::optional<qint64> startSeconds)
{
    const QString site = QStringLiteral("https://www.") + QLatin1String(media_domains::kYouTube);
    if (shorts)
        return site + QStringLiteral("/shorts/") + videoId;
    QString url = site + QStringLiteral("/watch?v=") + videoId;
    // A start of 90 appends "&t=90s"; an absent start, 0 or a negative one appends nothing.
    if (startSeconds && *startSeconds >= 1)
        url += QStringLiteral("&t=") + QString::number(*startSeconds) + QLatin1Char('s');
    return url;
}

QString linkDisplayUrl(const QString &url)
{
    constexpr qsizetype kPathChars = 30; // of the path shown after the host
    constexpr qsizetype kRawChars = 40;  // of a link that is no address
    const QUrl parsed(url, QUrl::StrictMode);
    // A relative text such as "foo" is a valid QUrl but has no host, so validity alone would not
    // send it to the raw cut. A path of 35 characters ends up as 30 plus the three dots.
    if (!parsed.isValid() || parsed.host().isEmpty())
        return url.size() > kRawChars ? url.left(kRawChars) + QStringLiteral("...") : url;
    QString path = parsed.path();
    if (path.size() > kPathChars)
        path = path.left(kPathChars) + QStringLiteral("...");
    return parsed.host() + path;
}

QString linkKindLabel(const QString &kind)
{
    // The table holds translation keys, not words. It is built once, while the translation is
    // looked up on each call, so a language change is not frozen into it.
    static const QHash<QString, QString> keys = {
        {QStringLiteral("Post"), QStringLiteral("link_kind_post")},
        {QStringLiteral("Reel"), QStringLiteral("link_kind_reel")},
        {QStringLiteral("IGTV"), QStringLiteral("link_kind_igtv")},
        {QStringLiteral("Video"), QStringLiteral("link_kind_video")},
        {QStringLiteral("Photo"), QStringLiteral("link_kind_photo")},
        {QStringLiteral("Event"), QStringLiteral("link_kind_event")},
        {QStringLiteral("Group"), QStringLiteral("link_kind_group")},
    };
    const auto key = keys.constFind(kind);
    return key == keys.constEnd() ? kind : i18n::tr(*key);
}

QString linkSiteName(LinkCardStyle style)
{
    switch (style) {
    case LinkCardStyle::video:
        return i18n::tr(QStringLiteral("link_site_youtube"));
    case LinkCardStyle::x:
        return i18n::tr(QStringLiteral("link_site_x"));
    case LinkCardStyle::instagram:
        return i18n::tr(QStringLiteral("link_site_instagram"));
    case LinkCardStyle::facebook:
        return i18n::tr(QStringLiteral("link_site_facebook"));
    case LinkCardStyle::generic:
        break;
    }
    return {};
}

double mediaMaxHeight(double windowHeight)
{
    return std::max(0.0, windowHeight / 2);
}

std::optional<QSizeF> placeholderBox(std::optional<double> width, std::optional<double> height, double maxWidth,
                                     double maxHeight)
{
    // Written as !(x > 0) rather than x <= 0 so that NaN is refused too; infinity passes that test
    // and needs the isfinite check.
    if (!width || !height || !(*width > 0) || !(*height > 0) || !std::isfinite(*width) || !std::isfinite(*height))
        return std::nullopt;
    // The smallest ratio wins and 1.0 forbids enlarging. For 1600 x 800 in 400 x 300 the ratios
    // are 0.25 and 0.375, so the box is 400 x 200.
    const double scale = std::min({maxWidth / *width, maxHeight / *height, 1.0});
    return QSizeF(*width * scale, *height * scale);
}

namespace {

// Reads a usable dimension from loosely typed JSON: a missing key, a number stored as a string,
// zero, a negative or a non-finite value all come back as none, so callers can divide by the
// result.
std::optional<double> positiveNumber(const Json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v) || !(v > 0))
        return std::nullopt;
    return v;
}

QString textOf(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    // The type check comes before get, which throws in the JSON library when the value is not a
    // string.
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QSizeF bridgedUploadBox(const Json &upload, double maxWidth)
{
    const auto w = positiveNumber(upload, "width");
    const auto h = positiveNumber(upload, "height");
    const double limit = std::max(0.0, maxWidth);
    if (!w || !h)
        return {std::min(kBridgedUnknownSize.width(), limit), kBridgedUnknownSize.height()};
    // 1200 x 300 with a limit of 400 scales by a third to 400 x 100. A very flat 2000 x 20 scales
    // to 400 x 4, and the minimum below then lifts the height to 48, giving up the aspect ratio.
    const double scale = std::min({1.0, limit / *w, kBridgedMaxHeight / *h});
    // The limit is applied last so that it beats the minimum side. std::clamp would not do here,
    // as it requires low <= high and the limit may be under kBridgedMinSide.
    const double width = std::min(std::max(*w * scale, kBridgedMinSide), limit);
    const double height = std::clamp(*h * scale, kBridgedMinSide, kBridgedMaxHeight);
    return {width, height};
}

bool bridgedUploadIsMedia(const Json &upload)
{
    const QString kind = textOf(upload, "kind");
    return kind == QLatin1String("image") || kind == QLatin1String("video");
}

int gridColumns(int count)
{
    if (count <= 1)
        return 1;
    return count <= 4 ? 2 : 3;
}

QSizeF gridCellSize(double maxWidth, int count)
{
    const int columns = gridColumns(count);
    // The gaps between columns are taken off before dividing. Five items in 308 px make 3 columns:
    // (308 - 2 * 4) / 3 = 100 wide and 75 high.
    const double width = std::max(0.0, (maxWidth - kGridGap * (columns - 1)) / columns);
    return {width, width * kGridCellAspect};
}

QPointF gridCellOrigin(double maxWidth, int count, int index)
{
    const int columns = gridColumns(count);
    const QSizeF cell = gridCellSize(maxWidth, count);
    // Cells fill row by row, and the integer division must happen before the multiplication by the
    // cell height. With five items in 308 px, index 4 is column 1, row 1, at (104, 79).
    return {(index % columns) * (cell.width() + kGridGap), (index / columns) * (cell.height() + kGridGap)};
}

QSizeF gridSize(double maxWidth, int count)
{
    if (count <= 0)
        return {};
    const int columns = gridColumns(count);
    // Rounds up so that a partly filled last row counts: five items in 3 columns give (5 + 2) / 3
    // = 2 rows, hence a height of 2 * 75 + 4 = 154 in the 308 px example.
    const int rows = (count + columns - 1) / columns;
    const QSizeF cell = gridCellSize(maxWidth, count);
    return {std::max(0.0, maxWidth), rows * cell.height() + (rows - 1) * kGridGap};
}

ImageFailureDecision imageFailure(const ImageFailureInputs &in)
{
    if (in.videoUrl)
        return {ImageFailureView::video, false, true};
    // The address is not marked as failed here, because membership in the failed set would rule
    // out this very branch on the next call. While a refresh is already running the view still
    // waits, but no second one is started.
    if (in.isDm && in.hasStorageKey && !in.inFailedSet && !in.refreshedBefore)
        return {ImageFailureView::refreshing, !in.refreshRunning, false};
    return {ImageFailureView::failureBox, false, true};
}

BodyTextSize bodyTextSize(const QString &text)
{
    // The limit on how many emoji count as large lies in jumbomojiCount, which is taken to return
    // 0 for ordinary text. The empty return below relies on the member defaults of BodyTextSize.
    if (messages::jumbomojiCount(text) > 0)
        return {kJumboFontSize, kJumboEmojiSize, true};
    return {};
}

// The order of the appends is the order of the buttons, so moving a block moves its button. React
// and forward do not depend on the inputs.
QList<Action> actionButtons(const ActionInputs &in)
{
    QList<Action> out{Action::react};
    if (in.canReply)
        out << Action::reply;
    out << Action::forward;
    if (in.hasLink)
        out << Action::copyLink;
    if (in.canCreateThread)
        out << Action::createThread;
    if (in.canPinForMe)
        out << Action::pinForMe;
    if (in.canPin)
        out << Action::pin;
    // Owning the message is not enough to edit it: there must be text to change, which rules out
    // attachment placeholders and bare stickers, and the host must support editing.
    if (in.isOwn && !in.mediaOnly && !in.bareSticker && in.canEdit)
        out << Action::edit;
    if (!in.isOwn && !in.offgrid)
        out << Action::report;
    if (in.isOwn || in.canManageMessages)
        out << Action::remove;
    return out;
}

QString actionLabelKey(Action action, bool pinned)
{
    // The pinned flag matters for the two pin actions alone. There is no default label, so
    // compilers that warn about unhandled enum values can point out a newly added action.
    switch (action) {
    case Action::react:
        return QStringLiteral("react");
    case Action::reply:
        return QStringLiteral("reply");
    case Action::forward:
        return QStringLiteral("forward");
    case Action::copyLink:
        return QStringLiteral("copy_message_link");
    case Action::createThread:
        return QStringLiteral("create_thread");
    case Action::pinForMe:
        return pinned ? QStringLiteral("unpin_for_me") : QStringLiteral("pin_for_me");
    case Action::pin:
        return pinned ? QStringLiteral("unpin") : QStringLiteral("pin");
    case Action::edit:
        return QStringLiteral("edit");
    case Action::report:
        return QStringLiteral("report");
    case Action::remove:
        return QStringLiteral("delete");
    }
    return {};
}

const QStringList &quickReactions()
{
    // Built on first use and kept until the program ends, which is what makes returning a
    // reference valid.
    static const QStringList list = {
        QStringLiteral("\U0001F44D"), QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F602"),
        QStringLiteral("\U0001F62E"), QStringLiteral("\U0001F622"),   QStringLiteral("\U0001F525"),
        QStringLiteral("\U0001F44E"), QStringLiteral("\U0001F389"),   QStringLiteral("\U0001F4AF"),
        QStringLiteral("\U0001F914"), QStringLiteral("\U0001F440"),   QStringLiteral("\U0001F64F"),
        QStringLiteral("\u2705"),     QStringLiteral("\u274C"),       QStringLiteral("\U0001F480"),
        QStringLiteral("\U0001F973"),
    };
    return list;
}

TipSentence fillTipSentence(const QString &pattern, const QString &sender, const QString &target, const QString &hat)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{(sender|target|hat)\\}"));
    TipSentence out;
    qsizetype at = 0;
    // One pass over the pattern, copying the text between matches, instead of successive
    // replacements: a sender called "{hat}" is thus never expanded. Braces around any other word
    // stay in the text as they are.
    for (auto it = placeholder.globalMatch(pattern); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out.text += pattern.mid(at, match.capturedStart() - at);
        const QString name = match.captured(1);
        const QString value = name == QLatin1String("sender") ? sender : name == QLatin1String("target") ? target : hat;
        // The start has to be read before the value is appended. "{sender} tips {target}" with
        // "Ana" and "Bo" gives "Ana tips Bo" with ranges (0, 3) and (9, 2), counted in UTF-16
        // units. Empty names get no range.
        if (name != QLatin1String("hat") && !value.isEmpty())
            out.bold.append({int(out.text.size()), int(value.size())});
        out.text += value;
        at = match.capturedEnd();
    }
    out.text += pattern.mid(at);
    return out;
}

QString tipLineKey(bool knownHat, bool hasTarget)
{
    if (knownHat)
        return hasTarget ? QStringLiteral("hat_tip_line_to") : QStringLiteral("hat_tip_line");
    return hasTarget ? QStringLiteral("hat_tip_line_any_to") : QStringLiteral("hat_tip_line_any");
}

QString tipButtonKey(bool knownHat, bool tipped)
{
    if (knownHat)
        return tipped ? QStringLiteral("hat_tipped_button") : QStringLiteral("hat_tip_button");
    return tipped ? QStringLiteral("hat_tipped_button_any") : QStringLiteral("hat_tip_button_any");
}

QString reportExcerpt(const QString &content)
{
    return text::cutToUnits(content, kReportExcerptUnits);
}

Json messageReportContext(const ReportInputs &in)
{
    Json out = Json::object();
    // The same channelId input goes out under a different key for a direct message, and community,
    // server name and attachment URLs are then left out.
    if (in.isDm) {
        out["conversation_id"] = in.channelId;
    } else {
        out["channel_id"] = in.channelId;
        if (!in.communityId.isEmpty())
            out["community_id"] = in.communityId;
        if (!in.serverName.isEmpty())
            out["server_name"] = in.serverName;
    }
    out["author_id"] = in.authorId;
    out["content_excerpt"] = reportExcerpt(in.content);
    if (!in.isDm) {
        Json urls = Json::array();
        if (!in.attachmentUrl.isEmpty())
            urls.push_back(in.attachmentUrl);
        // The message's own attachment comes first, and a group entry equal to it is skipped, so
        // it is not listed twice when it also belongs to the group.
        for (const QString &url : in.groupUrls)
            if (!url.isEmpty() && url != in.attachmentUrl)
                urls.push_back(url);
        // With no URLs the key is absent rather than an empty array.
        if (!urls.empty())
            out["attachment_urls"] = urls;
    }
    return out;
}

// Collects inline fields in an open row and flushes it when it is full, when a block field arrives
// and at the end. Four inline fields, a block and one more inline give rows of 3, 1, the block,
// and 1.
QList<FieldRow> embedFieldRows(const QList<EmbedField> &fields)
{
    QList<FieldRow> rows;
    FieldRow current{{}, true};
    // Does nothing visible when the open row is empty, so it can be called freely without
    // producing blank rows.
    const auto close = [&] {
        if (!current.fields.isEmpty())
            rows << current;
        current = FieldRow{{}, true};
    };
    for (const EmbedField &field : fields) {
        if (field.isInline) {
            if (current.fields.size() >= kMaxInlineFields)
                close();
            current.fields << field;
        } else {
            // The open row has to be flushed before the block is added, or earlier inline fields
            // would appear below it.
            close();
            rows << FieldRow{{field}, false};
        }
    }
    close();
    return rows;
}

bool embedIsImageOnly(const MessageEmbed &embed)
{
    // A footer whose text is empty counts as no footer, so it does not stop the embed from being
    // drawn as a bare picture.
    return embed.imageUrl() && !embed.author() && !embed.title() && !embed.description() && embed.fields().isEmpty() &&
           !embed.thumbnailUrl() && !(embed.footerText() && !embed.footerText()->isEmpty()) && !embed.timestamp();
}

QString embedShortTime(const QDateTime &time, const QDateTime &now)
{
    const QDateTime local = time.toLocalTime();
    // Both times are converted to local time before their dates are compared; otherwise a message
    // near midnight could land on the wrong day.
    if (local.date() == now.toLocalTime().date())
        return local.toString(QStringLiteral("HH:mm"));
    return QStringLiteral("%1-%2-%3")
        .arg(local.date().year())
        .arg(local.date().month(), 2, 10, QLatin1Char('0'))
        .arg(local.date().day(), 2, 10, QLatin1Char('0'));
}

namespace {

// Folds three cases into none: no end at all, an end without a time, and an invalid time. Callers
// then treat such a poll as one that does not end.
std::optional<QDateTime> pollEnd(const Poll &poll)
{
    if (!poll.endsAt())
        return std::nullopt;
    const auto &time = poll.endsAt()->time();
    if (!time || !time->isValid())
        return std::nullopt;
    return *time;
}

} // namespace

bool pollIsEnded(const Poll &poll, const QDateTime &now)
{
    const auto end = pollEnd(poll);
    // The comparison is strict, so a poll is still open at the exact moment of its end.
    return end && end->toUTC() < now.toUTC();
}

QString pollRemainingText(const Poll &poll, const QDateTime &now)
{
    const auto end = pollEnd(poll);
    if (!end)
        return {};
    // Same test as in pollIsEnded, so text and menu agree. It also guarantees that the seconds
    // computed below are not negative.
    if (end->toUTC() < now.toUTC())
        return i18n::tr(QStringLiteral("poll_ended"));
    const qint64 secs = now.toUTC().secsTo(end->toUTC());
    const auto unit = [](qint64 n, const char *key) { return QString::number(n) + i18n::tr(QLatin1String(key)); };
    QString time;
    // At most two units are shown and smaller ones are dropped, not rounded: 7500 s is 2 h and
    // (7500 / 60) % 60 = 5 m, while 90000 s shows just 1 d.
    if (secs >= 86400)
        time = unit(secs / 86400, "poll_d");
    else if (secs >= 3600)
        time = unit(secs / 3600, "poll_h") + QLatin1Char(' ') + unit((secs / 60) % 60, "poll_m");
    else if (secs >= 60)
        time = unit(secs / 60, "poll_m") + QLatin1Char(' ') + unit(secs % 60, "poll_s");
    else
        time = unit(secs, "poll_s");
    return i18n::trArgs(QStringLiteral("poll_ends_in"), {{QStringLiteral("time"), time}});
}

int pollPercent(qint64 count, qint64 total)
{
    if (total < 1)
        return 0;
    // 1 of 8 is 12.5 and becomes 13. Each option is rounded on its own, so the shares need not add
    // up to 100: three options with one vote each show 33.
    return int(std::round(double(count) * 100.0 / double(total)));
}

QSet<QString> pollWinners(const QList<PollOption> &options)
{
    qint64 best = 0;
    for (const PollOption &o : options)
        best = std::max(best, o.count());
    QSet<QString> out;
    // Without this exit a poll nobody voted in would have every option tied at 0 and thus winning.
    if (best == 0)
        return out;
    for (const PollOption &o : options)
        if (o.count() == best)
            out.insert(o.id());
    return out;
}

PollMenuEntries pollMenuEntries(const Poll &poll, const QString &currentUserId, bool canManageMessages,
                                const QDateTime &now)
{
    if (pollIsEnded(poll, now))
        return {};
    // The empty check keeps an unknown user from matching a poll whose author id is empty as well.
    // A manager who is not the author gets the end entry without the edit entry.
    const bool author = !currentUserId.isEmpty() && poll.authorId() == currentUserId;
    return {author, author || canManageMessages};
}

QString pollVotesText(qint64 count)
{
    return QString::number(count) + QLatin1Char(' ') +
           i18n::tr(count == 1 ? QStringLiteral("poll_vote_singular") : QStringLiteral("poll_vote_plural"));
}

// Splits the text at thread markers, keeping the order. "Ana opened [thread:12ab:News] now" gives
// "Ana opened ", then "News" with id "12ab", then " now". A marker that does not fit the pattern,
// such as one with an empty name, stays plain text.
QList<SystemPiece> systemPieces(const QString &text)
{
    static const QRegularExpression threadRef(QStringLiteral("\\[thread:([a-fA-F0-9\\-]+):([^\\]]+)\\]"));
    QList<SystemPiece> out;
    qsizetype cursor = 0;
    auto it = threadRef.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // Skips the empty piece that would arise when a marker opens the text or directly follows
        // another one.
        if (m.capturedStart() > cursor)
            out << SystemPiece{text.mid(cursor, m.capturedStart() - cursor), {}};
        out << SystemPiece{m.captured(2), m.captured(1)};
        cursor = m.capturedEnd();
    }
    if (cursor < text.size())
        out << SystemPiece{text.mid(cursor), {}};
    return out;
}

} // namespace bubbles
