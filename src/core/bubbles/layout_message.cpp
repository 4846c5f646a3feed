/*
 * Builds the layout of one message row: the avatar at the side and, in a column beside it, quote,
 * labels, author line, body, cards, files, embeds, marks and reactions from top to bottom. One
 * column carries the current y through all these steps, so their order in the code is their order
 * on screen. Text goes into a list of blocks that pieces refer to by index, and taps go into a
 * separate list of hits. The row's size is worked out last, from where the column ended and where
 * the avatar ends.
 */
#include "core/bubbles/layout_kit.h"

#include "core/bubbles/bubble_rules.h"
#include "core/l10n/translations.h"
#include "core/models/dm_message.h"
#include "core/utils/format/responsive.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/text/emoji_tokens.h"
#include "core/utils/text/message_whitespace.h"

namespace bubbles::layout_kit {

namespace {

// Lays the author line out from left to right: x moves past each part, while c.y stays on the
// line's top until the end. The name's height is the line's height, and the other parts are
// centred on it.
void addAuthorLine(Column &c, const BubbleInput &in, const LayoutContext &ctx)
{
    const ChatMessage &m = in.message;
    const bool deletedUser = !in.isOwn && m.isDeletedUser();
    const QFont nameFont = fontOf(ctx.baseFont, kNameSize, 600, deletedUser);
    const double maxName = display::messageBubbleMaxWidth(ctx.windowWidth) / 2;
    double x = c.x;
    double w = 0;
    double h = 0;
    // The name is cut to half the bubble's greatest width, or to the column if that is narrower,
    // which leaves room for the parts after it. `w` is the width after cutting, so they follow
    // closely.
    TextBlock name = labelBlock(in.authorName, nameFont, std::min(maxName, c.width), QPointF(x, c.y), &w, &h);
    const double lineHeight = h;
    // The block is moved into the layout, so from here on it is known only by its index.
    const int nameBlock = c.addBlock(std::move(name));
    Piece namePiece{PieceKind::authorName, QRectF(x, c.y, w, h), in.authorName};
    namePiece.block = nameBlock;
    namePiece.flags = (in.isOwn ? kOwn : 0) | (deletedUser ? kDeletedUser : 0);
    c.out.pieces.append(namePiece);
    // Deleted users and pets have no profile to open, so their names take no taps.
    if (!deletedUser && !m.isPetMessage())
        c.out.hits.append({HitKind::authorName, namePiece.rect, m.authorId()});
    x += w;
    if (m.isPetMessage() && !in.isOwn) {
        // The list's pet part tells a visitor by the server's pet state; without it only a visit's
        // line is a visitor's.
        const bool visiting = in.petCard ? in.petCard->visitor : m.petVisitId().has_value();
        const QString label = i18n::tr(visiting ? QStringLiteral("pet_visiting_badge") : QStringLiteral("pet_badge"));
        x += 8;
        double pw = 0;
        double ph = 0;
        // The label starts 9 px inside the pill, which is why the pill is 18 px wider than its
        // text. Its height is known only after this call, so the vertical position is set
        // afterwards.
        TextBlock text = labelBlock(label, fontOf(ctx.baseFont, 11, 600), c.width, QPointF(x + 9, c.y), &pw, &ph);
        // The pill may be taller than the line: with an 18 px name it starts 2 px above the line
        // and ends 2 px below it.
        const double pillTop = c.y + (lineHeight - kPetPillHeight) / 2;
        text.origin.setY(pillTop + (kPetPillHeight - ph) / 2);
        text.selectable = false;
        const int index = c.addBlock(std::move(text));
        Piece pill{PieceKind::petPill, QRectF(x, pillTop, pw + 18, kPetPillHeight), label};
        pill.block = index;
        pill.flags = visiting ? kSelected : 0;
        c.out.pieces.append(pill);
        x += pill.rect.width();
    }
    if (in.authorClan && !deletedUser) {
        x += 6;
        double cw = 0;
        double ch = 0;
        // The chip: 0.4 × the size each side, 0.05 × above and below, the tag spaced 0.08 ×.
        QFont tagFont = fontOf(ctx.baseFont, kClanChipSize, 700);
        // The spacing, 0.8 px at size 10, must be set before labelBlock measures the tag, or the
        // chip would come out too narrow for it.
        tagFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.08 * kClanChipSize);
        TextBlock tag = labelBlock(in.authorClan->tag, tagFont, c.width, QPointF(x + kClanChipPadX, c.y), &cw, &ch);
        tag.origin.setY(c.y + (lineHeight - ch) / 2);
        tag.selectable = false;
        const int index = c.addBlock(std::move(tag));
        const double padY = 0.05 * kClanChipSize;
        Piece chip{PieceKind::clanChip,
                   QRectF(x, c.y + (lineHeight - ch) / 2 - padY, cw + 2 * kClanChipPadX, ch + 2 * padY),
                   in.authorClan->tag};
        chip.block = index;
        chip.flags = kClanTag;
        c.out.pieces.append(chip);
        const QString &server = in.authorClan->serverName;
        // The last field names the clan's server and stays empty when the server's name is
        // unknown. The arrow cursor keeps the chip from looking like a link.
        c.out.hits.append({HitKind::clanChip,
                           chip.rect,
                           in.authorClan->tag,
                           -1,
                           {},
                           Qt::ArrowCursor,
                           server.isEmpty()
                               ? QString()
                               : i18n::trArgs(QStringLiteral("clan_tag_from"), {{QStringLiteral("server"), server}})});
        x += chip.rect.width();
    }
    x += 8;
    if (!in.timeLabel.isEmpty()) {
        double tw = 0;
        double th = 0;
        TextBlock time = labelBlock(in.timeLabel, fontOf(ctx.baseFont, kTimeSize), c.width, QPointF(x, c.y), &tw, &th);
        // The time is smaller than the name, so it is moved down by half the difference in height.
        time.origin.setY(c.y + (lineHeight - th) / 2);
        const int index = c.addBlock(std::move(time));
        Piece p{PieceKind::time, QRectF(x, c.y + (lineHeight - th) / 2, tw, th), in.timeLabel};
        p.block = index;
        p.flags = in.isOwn ? kOwn : 0;
        c.out.pieces.append(p);
        x += tw;
    }
    // The mark is a 14 px square, and a tap on it asks for a retry of this message by its id.
    if (m.isFailed()) {
        x += 4;
        Piece p{PieceKind::failedMark, QRectF(x, c.y + (lineHeight - 14) / 2, 14, 14)};
        c.out.pieces.append(p);
        c.out.hits.append({HitKind::retry,
                           p.rect,
                           m.id(),
                           -1,
                           {},
                           Qt::PointingHandCursor,
                           i18n::tr(QStringLiteral("failed_send_retry"))});
        x += 14;
    }
    // This is the last part of the line, so x is not moved past it.
    if (m.editedAt()) {
        x += 6;
        const QString label = QLatin1Char('(') + i18n::tr(QStringLiteral("edited")) + QLatin1Char(')');
        double ew = 0;
        double eh = 0;
        TextBlock edited =
            labelBlock(label, fontOf(ctx.baseFont, kTimeSize, 400, true), c.width, QPointF(x, c.y), &ew, &eh);
        edited.origin.setY(c.y + (lineHeight - eh) / 2);
        const int index = c.addBlock(std::move(edited));
        Piece p{PieceKind::editedMark, QRectF(x, c.y + (lineHeight - eh) / 2, ew, eh), label};
        p.block = index;
        c.out.pieces.append(p);
        c.out.hits.append({HitKind::editedMark, p.rect, m.id()});
    }
    c.y += lineHeight + 2;
}

// Adds the quoted message above the reply: its author on one line and up to two lines of its text.
// in.replyTo must be set, as it is read here without a test; layoutMessageRow checks it first.
void addReplyQuote(Column &c, const BubbleInput &in, const LayoutContext &ctx)
{
    const ChatMessage &target = *in.replyTo;
    QString text;
    // Deletion is tested first, so a deleted message's text or sticker name never shows up in a
    // quote of it.
    if (target.deletedAt())
        text = i18n::tr(QStringLiteral("message_deleted"));
    else if (target.isSticker() && target.content().trimmed().isEmpty())
        text = i18n::trArgs(QStringLiteral("sticker_preview"), {{QStringLiteral("name"), target.sticker()->name()}});
    else
        text = target.content();
    // Content that is nothing but media would show as a bare address, so a word in brackets takes
    // its place.
    if (media::isMediaOnlyContent(text))
        text = QLatin1Char('[') + i18n::tr(QStringLiteral("attachment")) + QLatin1Char(']');
    else
        text = text::collapseBlankLines(text);
    const QString author =
        in.replyToAuthorName.isEmpty() ? i18n::tr(QStringLiteral("reply_unknown_author")) : in.replyToAuthorName;
    const double top = c.y;
    // The bar and 8 px on either side of the text come off the width: 400 px leaves 382 px.
    const double inner = c.width - kQuoteBar - 16;
    double aw = 0;
    double ah = 0;
    TextBlock name = labelBlock(author, fontOf(ctx.baseFont, kLabelSize, 700), inner,
                                QPointF(c.x + kQuoteBar + 8, top + 4), &aw, &ah);
    name.selectable = false;
    double th = 0;
    TextBlock body = wrappedBlock(text.simplified().isEmpty() ? text : text, fontOf(ctx.baseFont, kQuoteTextSize),
                                  inner, 2, QPointF(c.x + kQuoteBar + 8, top + 4 + ah), &th);
    body.selectable = false;
    const double height = 4 + ah + th + 4;
    Piece quote{PieceKind::replyQuote, QRectF(c.x, top, c.width, height), author, target.id()};
    // The piece keeps the index of the author's block only. The text's block is added straight
    // after it and so has the next index; nothing may be added between the two.
    quote.block = c.addBlock(std::move(name));
    c.addBlock(std::move(body));
    c.out.pieces.append(quote);
    c.out.hits.append({HitKind::replyQuote, quote.rect, target.id()});
    c.y = top + height + 4;
}

} // namespace

// Lays out a whole row for the given width. Each step starts at the y the one before it left, and
// the steps that find nothing to show leave the column as it is.
BubbleLayout layoutMessageRow(const BubbleInput &in, const LayoutContext &ctx)
{
    BubbleLayout out;
    const ChatMessage &m = in.message;
    const double top = in.spaceAbove ? kSpaceAbove : 0;
    const double contentX = kRowInset + kAvatarColumn + kAvatarGap + kContentInset;
    // The floor of 40 px keeps the width positive when the window is narrower than the avatar
    // column and insets together.
    const double contentW = std::max(40.0, ctx.width - contentX - kContentInset - kRowInset);
    const double mediaWidth = std::min(contentW, display::messageMediaMaxWidth(ctx.windowWidth));
    // The content's top must be set before the column is used, because Column::gap compares with
    // it to tell whether anything has been placed yet. The height is filled in at the end.
    out.content = QRectF(contentX, top, contentW, 0);
    Column c{out, contentX, contentW, top};

    // The avatar stands beside the column, so it does not move c.y.
    if (in.showHeader) {
        Piece avatar{PieceKind::avatar,
                     QRectF(kRowInset + (kAvatarColumn - kAvatarSize) / 2, top + 4, kAvatarSize, kAvatarSize),
                     in.authorName, m.authorId()};
        avatar.flags = m.isDeletedUser() ? kDeletedUser : 0;
        if (m.isPetMessage()) // drawn from the pet's own sprites, never fetched
            avatar.petArt = m.petAvatarUrl().value_or(QStringLiteral("pet://"));
        if (!m.isDeletedUser() && !m.isPetMessage()) {
            avatar.hat = in.authorHat.value_or(QString());
            avatar.hatTint = in.authorHatTint;
        }
        out.pieces.append(avatar);
        if (!m.isDeletedUser() && !m.isPetMessage())
            out.hits.append({HitKind::avatar, avatar.rect, m.authorId()});
        // The cap goes only on a bare head: the hat has to be set on the avatar before this test,
        // and an author wearing one gets no cap.
        if (in.winterCap && avatar.hat.isEmpty() && !m.isDeletedUser() && !m.isPetMessage()) {
            Piece cap{PieceKind::winterCap,
                      QRectF(avatar.rect.left() + kWinterCapInset, avatar.rect.top() - kWinterCapRaise, kWinterCapWidth,
                             kWinterCapHeight)};
            // The mask clears the top bit, so the count is never negative. It depends on the
            // author's id alone, so all rows of one author carry the same number during a run.
            cap.count = qint64(qHash(m.authorId()) & 0x7fffffff);
            out.pieces.append(cap);
        }
    }

    // The label replaces everything else in the column, the author line and the reactions
    // included. Only the avatar, added above, remains.
    if (m.deletedAt()) {
        addLabel(c, PieceKind::deletedLabel, i18n::tr(QStringLiteral("message_deleted")),
                 fontOf(ctx.baseFont, kDeletedSize, 400, true));
    } else {
        if (in.replyTo)
            addReplyQuote(c, in, ctx);
        if (m.forwarded()) {
            addLabel(c, PieceKind::forwardedLabel, i18n::tr(QStringLiteral("forwarded")),
                     fontOf(ctx.baseFont, kLabelSize, 400, true));
            c.y += 2;
        }
        if (m.invokedBy()) {
            // Without a known name the label speaks of somebody. Without a command it names the
            // bot, taken from the row's author, instead.
            const QString name =
                in.invokerName.isEmpty() ? i18n::tr(QStringLiteral("message_invoked_somebody")) : in.invokerName;
            const QString command = m.invokedCommand().value_or(QString());
            const QString label =
                command.isEmpty()
                    ? i18n::trArgs(QStringLiteral("message_invoked_control"),
                                   {{QStringLiteral("name"), name}, {QStringLiteral("bot"), in.authorName}})
                    : i18n::trArgs(QStringLiteral("message_invoked_command"),
                                   {{QStringLiteral("name"), name}, {QStringLiteral("command"), command}});
            addLabel(c, PieceKind::invokedLabel, label, fontOf(ctx.baseFont, kLabelSize));
            c.y += 2;
        }
        // The author line comes after the quote and the labels, so it sits directly above the
        // message's own content.
        if (in.showHeader)
            addAuthorLine(c, in, ctx);
        // A sticker with a caption is not bare: it is drawn first and its text follows below.
        const bool bareSticker = m.isSticker() && m.content().trimmed().isEmpty();
        if (m.isSticker()) {
            c.y += 2;
            Piece &p = c.add(PieceKind::sticker, kStickerSize, kStickerSize);
            p.key = m.sticker()->url(); // the picture's address
            p.text = m.sticker()->name();
            c.y += 2;
        }
        // A sealed picture may come with its storage key alone (no address).
        const bool hasFile = m.hasAttachment() || sealedPictureOf(in);
        // An upload still under way counts as a file too, so a message without text gets no empty
        // paragraph above it.
        const bool bareFile = m.content().trimmed().isEmpty() && (hasFile || m.pendingUpload());
        const bool mediaOnly = media::isMediaOnlyContent(m.content());
        // The first case that fits wins: a poll, then a pet's diary post, then plain text. The
        // placeholder content of a poll is therefore never shown as text.
        if (m.content() == QLatin1String(media::kPollPlaceholder)) {
            addPoll(c, in, ctx, mediaWidth);
        } else if (m.isPetMessage() && m.petEvent() && m.petEvent()->kind() == QLatin1String("diary")) {
            addPetDiary(c, *m.petEvent(), m.content(), ctx);
        } else if (!bareSticker && !mediaOnly && !bareFile) {
            // Blank lines are collapsed before the size is chosen, so the size fits the text as it
            // is shown.
            const QString shown = text::collapseBlankLines(m.content());
            const BodyTextSize size = bodyTextSize(shown);
            markup::MarkupOptions options;
            options.baseFontSize = kBodyFontSize;
            options.customEmojiSize = size.customEmojiSize;
            options.mentionColors = in.mentionColors;
            options.knownMentionNames = in.knownMentionNames;
            options.spoilersRevealed = in.spoilersRevealed;
            options.maskProfanity = in.maskProfanity;
            options.onUrlTap = in.onUrlTap;
            options.onSpoilerTap = in.onSpoilerTap;
            // Text of spaces alone gives no runs, so the builder stays empty and neither a block
            // nor a piece is added.
            const markup::Runs runs =
                shown.trimmed().isEmpty() ? markup::Runs{} : markup::parseMentionsAndLinks(shown, options);
            // Jumbo text gets tighter lines, 1.2 times its size.
            BlockBuilder builder(ctx.baseFont, size.fontSize, size.jumbo ? 1.2 : kBodyLineHeight);
            addRuns(builder, runs, ctx.baseFont);
            if (!builder.isEmpty()) {
                double h = 0;
                // The block is laid out at the current c.y before the piece is added, since add
                // moves c.y down. Swapping the two would put the text below its own piece.
                c.addBlock(builder.finish(contentW, QPointF(c.x, c.y), &out.hits, &h));
                Piece &p = c.add(PieceKind::text, h);
                p.block = int(out.blocks.size() - 1);
            }
        }
        if (in.invite)
            addInviteCard(c, *in.invite, ctx, mediaWidth);
        // A gated preview stands in place of the link card, so the two never appear together.
        if (in.previewGated)
            addPreviewGate(c, in, ctx, mediaWidth);
        else
            addLinkCard(c, in, ctx, mediaWidth);
        if (const auto upload = m.pendingUpload()) {
            // The gap separates the upload from text above it; an upload without text starts right
            // away.
            if (!m.content().trimmed().isEmpty())
                c.y += kPieceGap;
            if (bridgedUploadIsMedia(*upload)) {
                Piece &p = c.add(PieceKind::uploadBox, bridgedUploadBox(*upload, mediaWidth).height(),
                                 bridgedUploadBox(*upload, mediaWidth).width());
                p.thumbhash = jsonText(*upload, "thumbhash");
            } else {
                Piece &p = c.add(PieceKind::uploadRow, kFileRowHeight, mediaWidth);
                p.text = jsonText(*upload, "name");
            }
        }
        if (hasFile) {
            // Media alone has no text above it, so it needs no gap. Column::gap also adds nothing
            // while the column is still at its top.
            if (!mediaOnly && !bareFile)
                c.gap(kPieceGap);
            addAttachments(c, in, ctx, mediaWidth);
        }
        const QList<MessageEmbed> &embeds = m.embeds();
        for (int i = 0; i < embeds.size(); ++i) {
            c.gap(kPieceGap);
            addEmbed(c, embeds[i], ctx, mediaWidth);
        }
        addPetMessageCard(c, in, ctx);
        // Without a header there is no author line to hold the edited mark, so it goes under the
        // content in smaller type. The hit takes the rectangle of the piece addLabel has just
        // appended.
        if (!in.showHeader && m.editedAt()) {
            c.y += 2;
            const QString label = QLatin1Char('(') + i18n::tr(QStringLiteral("edited")) + QLatin1Char(')');
            addLabel(c, PieceKind::editedMark, label, fontOf(ctx.baseFont, 10, 400, true));
            out.hits.append({HitKind::editedMark, out.pieces.last().rect, m.id()});
        }
        // Until the service has the message the row says so; a failed one under a header has its
        // mark beside the time, one without a header says it here.
        if (m.isPending() && !m.isFailed()) {
            c.y += 2;
            addLabel(c, PieceKind::pendingMark, i18n::tr(QStringLiteral("message_sending")),
                     fontOf(ctx.baseFont, 10, 400, true));
        } else if (m.isFailed() && !in.showHeader) {
            c.y += 2;
            addLabel(c, PieceKind::failedLabel, i18n::tr(QStringLiteral("message_not_sent")),
                     fontOf(ctx.baseFont, 10, 600));
            out.hits.append({HitKind::retry,
                             out.pieces.last().rect,
                             m.id(),
                             -1,
                             {},
                             Qt::PointingHandCursor,
                             i18n::tr(QStringLiteral("failed_send_retry"))});
        }
        // Reactions are JSON and may be something other than a list; in that case, or with an
        // empty list, not even the 4 px gap is added.
        if (in.reactions.is_array() && !in.reactions.empty()) {
            c.y += 4;
            addReactions(c, in, ctx);
        }
    }
    // A short message must not cut the avatar off, so the row reaches at least to the avatar's
    // bottom. Without a header this equals the top, and the column alone decides.
    const double avatarBottom = in.showHeader ? top + 4 + kAvatarSize : top;
    const double bottom = std::max(c.y, avatarBottom) + (in.isDm ? 0 : 4);
    // The content's height follows the column only: space the row gains from a taller avatar, or
    // the 4 px outside direct messages, does not count as content.
    out.content.setHeight(c.y - top);
    out.size = QSizeF(ctx.width, bottom);
    return out;
}

} // namespace bubbles::layout_kit
