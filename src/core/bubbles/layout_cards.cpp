/*
 * Lays out the cards of a message: link previews in their site's style, a server invite and the
 * notice that withholds a preview. A layout function starts at the column's y, appends pieces,
 * text blocks and hit regions to the shared BubbleLayout, slips the card's box under them with
 * insertUnder and moves y past the card. addLinkCard picks the link layout, and those layouts work
 * through a LinkCardFrame: build it, advance inner.y row by row, call finish last. References to
 * pieces are short-lived, since a later append or insert may move the list's storage.
 */
#include "core/bubbles/layout_kit.h"

#include "core/bubbles/bubble_rules.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"

namespace bubbles::layout_kit {

// ---- link cards

constexpr double kSiteIcon = 24;    // px, the social cards' icon without a preview
constexpr double kSmallIcon = 14;   // px, beside an author's name
constexpr double kTinyIcon = 12;    // px, in a footer
constexpr double kSpinner = 16;     // px, a card's progress ring
constexpr double kXSpinner = 20;    // px, the X card's ring while it loads
constexpr double kXLoadingPad = 16; // px around that ring

// A link card being laid out: its content column beside the stripe, closed by `finish`, which
// puts the box and the stripe under the card's own pieces.
struct LinkCardFrame
{
    // The caller's column: its y stands still while the card is built and is set only by finish,
    // so a frame that is never finished leaves no room for its pieces.
    Column &outer;
    LinkCardStyle style;
    // The column's y when the card began. finish measures the height from it and uses it to tell
    // the card's pieces from those above.
    double top;
    double width;
    double pad;
    bool stripe;
    // Writes to the same BubbleLayout as outer but keeps its own y, which is the cursor for the
    // card's rows.
    Column inner;

    // The stripe takes room from the content, not from the card: without it, a 300 px card with 16
    // px padding has 268 px of content. Nothing is added to the layout yet.
    LinkCardFrame(Column &c, LinkCardStyle s, double cardWidth, double padding = kCardPad, bool withStripe = true)
        : outer(c), style(s), top(c.y), width(cardWidth), pad(padding),
          stripe(withStripe), inner{c.out, c.x + (withStripe ? kCardStripe : 0) + padding,
                                    cardWidth - (withStripe ? kCardStripe : 0) - 2 * padding, c.y + padding}
    {}

    // Leaves inner.y alone, so that an icon and a text can share a row; the caller adds the row's
    // height. Use the returned reference before the next piece is added.
    Piece &text(PieceKind kind, const QString &shown, const QFont &font, double x, double maxWidth)
    {
        Piece &piece = addTextPiece(inner.out, kind, shown, font, maxWidth, QPointF(x, inner.y));
        piece.count = int(style);
        return piece;
    }
    // For texts of several lines. Callers add no height afterwards, unlike with text(), because
    // the piece goes in through Column::add with the height that wrappedBlock measured.
    void wrapped(PieceKind kind, const QString &shown, const QFont &font, int maxLines)
    {
        double h = 0;
        TextBlock block = wrappedBlock(shown, font, inner.width, maxLines, QPointF(inner.x, inner.y), &h);
        block.selectable = false;
        Piece &piece = inner.add(kind, h);
        // The piece keeps the whole text, while its block may hold a shortened one.
        piece.text = shown;
        piece.count = int(style);
        piece.block = inner.addBlock(std::move(block));
    }
    // Takes its own y and does not move inner.y, because icons are centred beside a text whose row
    // the caller advances.
    void icon(const char *name, double size, double x, double y)
    {
        Piece piece{PieceKind::cardIcon, QRectF(x, y, size, size), QString(), QLatin1String(name)};
        piece.count = int(style);
        inner.out.pieces.append(piece);
    }
    // Moves inner.y past the ring itself, so callers add only the gaps around it.
    void spinner(double size, double x)
    {
        Piece piece{PieceKind::cardSpinner, QRectF(x, inner.y, size, size)};
        piece.count = int(style);
        inner.out.pieces.append(piece);
        inner.y += size;
    }
    // Closes the card; `tapUrl` makes the whole card open that link.
    void finish(const QString &link, const QString &tapUrl)
    {
        // inner.y already includes the upper padding, so only the lower one is added: a 20 px ring
        // with 16 px padding gives 16 + 20 + 16 = 52 px.
        const double height = inner.y + pad - top;
        const QRectF box(outer.x, top, width, height);
        // The stripe must go in before the box. Both have the same top, so the box inserted second
        // lands in front of the stripe in the list, and the order becomes box, stripe, content.
        if (stripe) {
            Piece edge{PieceKind::cardStripe, QRectF(outer.x, top, kCardStripe, height)};
            edge.count = int(style);
            insertUnder(outer.out, edge, top);
        }
        Piece card{PieceKind::linkCard, box, QString(), link};
        card.count = int(style);
        insertUnder(outer.out, card, top);
        // An empty tapUrl adds no region for the box, leaving just those the card's content added
        // itself.
        if (!tapUrl.isEmpty())
            outer.out.hits.append({HitKind::embedLink, box, tapUrl});
        outer.y = top + height;
    }
};

// The video card: the site's label, the author and title once known (a ring while they load),
// the thumbnail with its play button (the only place that opens the video), and a note that
// playing it leaves the app.
void addVideoCard(Column &c, const LinkCardKind &kind, const Json &preview, bool loading, const QString &link,
                  const LayoutContext &ctx, double maxWidth)
{
    LinkCardFrame card(c, kind.style, std::min(maxWidth, kind.shorts ? kShortsCardMax : kVideoCardMax));
    Column &in = card.inner;
    // The height is read from the returned piece within the same statement, before another append
    // can invalidate the reference.
    in.y += card.text(PieceKind::cardHeading, linkSiteName(kind.style), fontOf(ctx.baseFont, 11), in.x, in.width)
                .rect.height();
    if (loading) {
        in.y += 4;
        card.spinner(kSpinner, in.x);
    } else {
        // When the lookup has ended with nothing, addLinkCard passes an empty object: both texts
        // are then empty and the card shrinks to label, thumbnail and note.
        const QString author = jsonText(preview, "author_name").trimmed();
        const QString title = jsonText(preview, "title").trimmed();
        if (!author.isEmpty()) {
            in.y += 4;
            in.y += card.text(PieceKind::cardName, author, fontOf(ctx.baseFont, 13, 700), in.x, in.width).rect.height();
        }
        if (!title.isEmpty()) {
            in.y += 2;
            card.wrapped(PieceKind::cardTitle, title, fontOf(ctx.baseFont, 13, 600), 2);
        }
    }
    in.y += 8;
    // Shorts are upright, other videos lie flat: a column of 180 px gives a short 320 px of
    // height, and one of 320 px gives a normal video 180 px.
    const double thumbHeight = kind.shorts ? in.width * 16 / 9 : in.width * 9 / 16;
    // The reference is used for the key, the style and the hit region before wrapped() adds the
    // next piece. Appending to hits does not disturb it, as that is another list.
    Piece &thumb = in.add(PieceKind::videoThumb, thumbHeight);
    thumb.key = jsonText(preview, "image").trimmed();
    thumb.count = int(kind.style);
    c.out.hits.append({HitKind::embedLink, thumb.rect, youTubeWatchUrl(kind.videoId, kind.shorts, kind.startSeconds)});
    in.y += 6;
    card.wrapped(PieceKind::cardHeading, i18n::tr(QStringLiteral("youtube_play_note")), fontOf(ctx.baseFont, 11), 2);
    card.finish(link, QString());
}

// The X card: nothing once the lookup found nothing; a ring in a plain box while it runs; then
// the author, the post's text and the way out to the site.
void addXCard(Column &c, const std::optional<Json> &preview, bool loading, const QString &link,
              const LayoutContext &ctx, double maxWidth)
{
    // Returning before any piece is added is what lets addLinkCard take back the gap it made.
    if (!loading && !preview)
        return;
    const double width = std::min(maxWidth, ctx.windowWidth * kXCardShare);
    if (loading) {
        LinkCardFrame card(c, LinkCardStyle::x, width, kXLoadingPad, false);
        // Centres the ring: in a 300 px card the content is 268 px wide, so the ring starts 16 +
        // 124 = 140 px from the card's left edge and ends 140 px before the right one.
        card.spinner(kXSpinner, card.inner.x + (card.inner.width - kXSpinner) / 2);
        card.finish(link, QString());
        return;
    }
    // Past the two returns above, preview is sure to hold a value, which the dereferences below
    // rely on.
    LinkCardFrame card(c, LinkCardStyle::x, width);
    Column &in = card.inner;
    const QFont nameFont = fontOf(ctx.baseFont, 14, 700);
    const double row = QFontMetricsF(nameFont).height();
    // The icon is 16 px here and centred on the name's line: a line of 20 px puts it 2 px down,
    // and the name starts 22 px to the right of the column's edge.
    card.icon("at", kSmallIcon + 2, in.x, in.y + (row - kSmallIcon - 2) / 2);
    const double nameX = in.x + kSmallIcon + 2 + 6;
    card.text(PieceKind::cardSiteText, jsonText(*preview, "author_name").trimmed(), nameFont, nameX,
              in.x + in.width - nameX);
    // The row's height comes from the font, not from the name, so the icon keeps its line even
    // when the author is empty.
    in.y += row;
    QString body;
    // The first key with visible text wins; a value of blanks counts as empty and the next key is
    // tried.
    for (const char *key : {"text", "description", "title"}) {
        body = jsonText(*preview, key).trimmed();
        if (!body.isEmpty())
            break;
    }
    if (!body.isEmpty()) {
        in.y += 6;
        card.wrapped(PieceKind::cardBody, body, fontOf(ctx.baseFont, 13), 4);
    }
    in.y += 8;
    in.y += card.text(PieceKind::cardHeading,
                      i18n::trArgs(QStringLiteral("link_card_open_on"),
                                   {{QStringLiteral("site"), linkSiteName(LinkCardStyle::x)}}),
                      fontOf(ctx.baseFont, 11), in.x, in.width)
                .rect.height();
    card.finish(link, link);
}

// The Instagram and Facebook cards: with an author or a title, the author, the text (and
// Instagram's picture) over a footer naming the site and the kind; without, the site's icon with
// its name, the kind and the address, and a ring while the lookup runs.
void addSocialCard(Column &c, const LinkCardKind &kind, const std::optional<Json> &preview, bool loading,
                   const QString &link, const LayoutContext &ctx, double maxWidth)
{
    const bool instagram = kind.style == LinkCardStyle::instagram;
    // An empty object stands in for a missing preview, so the reads below give empty strings and
    // need no check of their own.
    const Json data = preview.value_or(Json::object());
    const QString author = jsonText(data, "author_name").trimmed();
    const QString title = jsonText(data, "title").trimmed();
    // A picture alone does not make a card rich: such a preview gets the plain layout, which shows
    // no picture.
    const bool rich = !loading && preview && (!author.isEmpty() || !title.isEmpty());
    const QString site = linkSiteName(kind.style);
    const QString kindLabel = linkKindLabel(kind.kind);
    LinkCardFrame card(c, kind.style, std::min(maxWidth, rich ? kSocialCardMax : kSocialPlainMax));
    Column &in = card.inner;
    const char *icon = instagram ? "camera" : "facebook";
    if (!rich) {
        const QFont titleFont = fontOf(ctx.baseFont, 14, 700);
        const QFont urlFont = fontOf(ctx.baseFont, 11);
        const double titleHeight = QFontMetricsF(titleFont).height();
        const double urlHeight = QFontMetricsF(urlFont).height();
        // The row fits the taller of the icon and the two lines, and each side is centred in it.
        // Lines of 18 and 14 px make a 32 px row with the icon 4 px down; lines of 12 and 8 px
        // leave the row at 24 px with the text 2 px down.
        const double rowHeight = std::max(kSiteIcon, titleHeight + urlHeight);
        card.icon(icon, kSiteIcon, in.x, in.y + (rowHeight - kSiteIcon) / 2);
        const double textX = in.x + kSiteIcon + 10;
        const double textWidth = in.x + in.width - textX;
        const double textTop = in.y + (rowHeight - titleHeight - urlHeight) / 2;
        // These two lines go through addTextPiece directly because card.text() places a text at
        // in.y, while these have a y of their own beside the icon.
        addTextPiece(c.out, PieceKind::cardSiteText, site + QLatin1Char(' ') + kindLabel, titleFont, textWidth,
                     QPointF(textX, textTop))
            .count = int(kind.style);
        addTextPiece(c.out, PieceKind::cardHeading, linkDisplayUrl(link), urlFont, textWidth,
                     QPointF(textX, textTop + titleHeight));
        in.y += rowHeight + 8;
        if (loading)
            card.spinner(kSpinner, in.x);
        else
            in.y += card.text(PieceKind::cardHeading,
                              i18n::trArgs(QStringLiteral("link_card_open_on"), {{QStringLiteral("site"), site}}),
                              fontOf(ctx.baseFont, 11), in.x, in.width)
                        .rect.height();
        // The link can be opened while the lookup is still running, as the region does not depend
        // on its result.
        card.finish(link, link);
        return;
    }
    if (!author.isEmpty()) {
        const QFont nameFont = fontOf(ctx.baseFont, 13, 700);
        const double row = QFontMetricsF(nameFont).height();
        card.icon(icon, kSmallIcon, in.x, in.y + (row - kSmallIcon) / 2);
        const double nameX = in.x + kSmallIcon + 6;
        card.text(PieceKind::cardName, author, nameFont, nameX, in.x + in.width - nameX);
        in.y += row;
    }
    QString body = title;
    // Facebook falls back to the post's text and then its description when there is no title.
    // Instagram then has no body at all and goes on to its picture.
    if (!instagram && body.isEmpty())
        body = !jsonText(data, "text").trimmed().isEmpty() ? jsonText(data, "text").trimmed()
                                                           : jsonText(data, "description").trimmed();
    if (!body.isEmpty()) {
        // Instagram takes its space above the body, Facebook below it. With the step before the
        // footer, 8 px follow the body in both when there is no picture: 0 + 8 or 4 + 4.
        in.y += instagram ? 6 : 0;
        card.wrapped(PieceKind::cardBody, body, fontOf(ctx.baseFont, 13), 3);
        in.y += instagram ? 0 : 4;
    }
    const QString image = jsonText(data, "image").trimmed();
    if (instagram && !image.isEmpty()) {
        in.y += 8;
        in.add(PieceKind::cardPicture, kCardImageHeight).key = image;
    }
    in.y += instagram ? 8 : 4;
    const QFont footFont = fontOf(ctx.baseFont, 11);
    const double footRow = QFontMetricsF(footFont).height();
    card.icon(icon, kTinyIcon, in.x, in.y + (footRow - kTinyIcon) / 2);
    const double footX = in.x + kTinyIcon + 6;
    card.text(PieceKind::cardHeading, site + QStringLiteral(" \u00B7 ") + kindLabel, footFont, footX,
              in.x + in.width - footX);
    in.y += footRow;
    card.finish(link, link);
}

// The generic link card: site name (with its icon), title, description and picture; nothing while
// the lookup runs, when it found nothing, or when the preview has neither title, description nor
// picture.
void addGenericCard(Column &c, const Json &preview, const LayoutContext &ctx, double maxWidth, const QString &url)
{
    const QString title = jsonText(preview, "title").trimmed();
    const QString description = jsonText(preview, "description").trimmed();
    const QString image = jsonText(preview, "image").trimmed();
    // Tested before the frame is built, on trimmed texts, so a preview of blanks adds nothing and
    // addLinkCard drops the gap. A site name or favicon alone is not enough.
    if (title.isEmpty() && description.isEmpty() && image.isEmpty())
        return;
    QString site = jsonText(preview, "site_name").trimmed();
    if (site.isEmpty()) {
        site = QUrl(url).host();
        if (site.startsWith(QLatin1String("www.")))
            site = site.mid(4);
    }
    const QString favicon = jsonText(preview, "favicon").trimmed();
    LinkCardFrame card(c, LinkCardStyle::generic, std::min(maxWidth, kLinkCardMax));
    Column &inner = card.inner;
    if (!site.isEmpty()) {
        double x = inner.x;
        if (!favicon.isEmpty()) {
            Piece icon{PieceKind::cardPicture, QRectF(x, inner.y + 1, 14, 14), QString(), favicon};
            c.out.pieces.append(icon);
            x += 14 + 6;
        }
        const Piece &name =
            card.text(PieceKind::cardHeading, site, fontOf(ctx.baseFont, 12), x, inner.x + inner.width - x);
        // The favicon reaches from 1 to 15 px below inner.y, so the row is at least 16 px high
        // even when the font's line is lower.
        inner.y += std::max(16.0, name.rect.height());
    }
    if (!title.isEmpty()) {
        // The gap separates title and site row; without a site the title starts right at the
        // padding.
        if (!site.isEmpty())
            inner.y += 4;
        card.wrapped(PieceKind::cardTitle, title, fontOf(ctx.baseFont, 14, 600), 2);
    }
    if (!description.isEmpty()) {
        inner.y += 4;
        card.wrapped(PieceKind::cardBody, description, fontOf(ctx.baseFont, 12), 3);
    }
    if (!image.isEmpty()) {
        inner.y += 8;
        // The height follows from the column's width, not from the picture itself: 382 px of width
        // give 200 px, so the layout does not change once the picture arrives.
        Piece &picture = inner.add(PieceKind::cardPicture, inner.width / 1.91);
        picture.key = image;
    }
    card.finish(url, url);
}

// The card of the message's first link in its site's style.
void addLinkCard(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth)
{
    // A preview's own "url" takes precedence, and linkUrl is not consulted once a preview exists:
    // a preview without that string gives no card.
    const QString link = in.linkPreview ? jsonText(*in.linkPreview, "url") : in.linkUrl;
    if (link.isEmpty())
        return;
    // A preview that has arrived outweighs a linkLoading still set, so the cards never see a
    // preview and loading together.
    const bool loading = !in.linkPreview && in.linkLoading;
    const LinkCardKind kind = linkCardKind(link);
    // A generic link has nothing to show before its preview. The dereference in the generic case
    // below depends on this return.
    if (kind.style == LinkCardStyle::generic && !in.linkPreview)
        return;
    const double before = c.y;
    // A card may decline by adding no piece, as addXCard and addGenericCard can. An unchanged
    // count shows that, and the saved y undoes the gap.
    const qsizetype pieces = c.out.pieces.size();
    c.gap(kCardGap);
    switch (kind.style) {
    case LinkCardStyle::video:
        addVideoCard(c, kind, in.linkPreview.value_or(Json::object()), loading, link, ctx, maxWidth);
        break;
    case LinkCardStyle::x:
        addXCard(c, in.linkPreview, loading, link, ctx, maxWidth);
        break;
    case LinkCardStyle::instagram:
    case LinkCardStyle::facebook:
        addSocialCard(c, kind, in.linkPreview, loading, link, ctx, maxWidth);
        break;
    case LinkCardStyle::generic:
        addGenericCard(c, *in.linkPreview, ctx, maxWidth, link);
        break;
    }
    if (c.out.pieces.size() == pieces)
        c.y = before; // no card: no gap either
}

// The invite card: heading, the server's icon (or initial), name and member count, and a join
// button that opens the invite link.
void addInviteCard(Column &c, const InviteCard &invite, const LayoutContext &ctx, double maxWidth)
{
    // The card is drawn even without a preview: reads from the empty object give empty values, and
    // the slug stands in for the name.
    const Json preview = invite.preview.value_or(Json::object());
    c.gap(kPieceGap);
    const double width = std::min(maxWidth, kInviteCardMax);
    const double top = c.y;
    const double x = c.x + 12;
    const double inner = width - 24;
    const QString heading = i18n::tr(invite.channelName ? QStringLiteral("invite_preview_voice_label")
                                                        : QStringLiteral("invite_preview_label"));
    const Piece &head = addTextPiece(c.out, PieceKind::cardHeading, heading.toUpper(), fontOf(ctx.baseFont, 11, 700),
                                     inner, QPointF(x, top + 10));
    // The heading's rectangle is read here, before the avatar is appended and the reference may go
    // stale.
    const double rowTop = head.rect.bottom() + 8;

    QString name = jsonText(preview, "name");
    if (name.isEmpty())
        name = invite.slug;
    const QString trimmed = name.trimmed();
    // A character outside the basic plane, such as most emoji, takes two QChars in a QString.
    // Taking one would leave half a surrogate pair as the initial.
    const qsizetype first = !trimmed.isEmpty() && trimmed.at(0).isHighSurrogate() ? 2 : 1;
    Piece avatar{PieceKind::cardPicture, QRectF(x, rowTop, kInviteAvatar, kInviteAvatar),
                 trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(first).toUpper(),
                 jsonText(preview, "icon_url")};
    avatar.flags = kRound;
    c.out.pieces.append(avatar);

    const QString joinLabel = i18n::tr(QStringLiteral("invite_preview_join"));
    const QFont joinFont = fontOf(ctx.baseFont, 13, 600);
    const double buttonWidth = QFontMetricsF(joinFont).horizontalAdvance(joinLabel) + 32;
    // Aligned to the content's right edge and centred on the avatar's height. The 32 px added to
    // the label's width make 16 px on either side.
    const QRectF button(x + inner - buttonWidth, rowTop + (kInviteAvatar - 32) / 2, buttonWidth, 32);

    QStringList subtitle;
    if (invite.channelName)
        subtitle << *invite.channelName;
    const Json *members = preview.is_object() ? json::member(preview, "member_count") : nullptr;
    // Loading is tested first, so that a count not yet known is not reported as unresolved. A
    // count that is not an integer, such as a string, does count as unresolved.
    if (invite.loading)
        subtitle << i18n::tr(QStringLiteral("loading"));
    else if (!members || !members->is_number_integer())
        subtitle << i18n::tr(QStringLiteral("invite_preview_unresolved"));
    else
        subtitle << i18n::trArgs(QStringLiteral("members_count"),
                                 {{QStringLiteral("count"), QString::number(members->get<qint64>())}});
    const double textX = avatar.rect.right() + 12;
    // The text runs from 12 px after the avatar to 12 px before the button. On a narrow card that
    // can turn negative, hence the floor of 10 px.
    const double textWidth = std::max(10.0, button.left() - 12 - textX);
    const QFont nameFont = fontOf(ctx.baseFont, 15, 700);
    const QFont subFont = fontOf(ctx.baseFont, 12);
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double subHeight = QFontMetricsF(subFont).height();
    // Centres both lines with their 2 px gap as one block beside the avatar: lines of 20 and 16 px
    // count as 38 px.
    const double textTop = rowTop + (kInviteAvatar - nameHeight - 2 - subHeight) / 2;
    Piece &namePiece = addTextPiece(c.out, PieceKind::cardName, name, nameFont, textWidth, QPointF(textX, textTop));
    // The server's own colour for its name; the default text colour without a valid one.
    if (const std::optional<QColor> color = parseServerNameColor(jsonText(preview, "name_color")))
        namePiece.key = color->name(QColor::HexRgb);
    addTextPiece(c.out, PieceKind::cardHeading, subtitle.join(QStringLiteral("  \u00B7  ")), subFont, textWidth,
                 QPointF(textX, textTop + nameHeight + 2));

    double lw = 0;
    double lh = 0;
    // Laid out at the origin first, because centring needs the measured size: a 68 px label in a
    // 100 px button then starts 16 px from its left edge.
    TextBlock label = labelBlock(joinLabel, joinFont, buttonWidth, QPointF(), &lw, &lh);
    label.origin = QPointF(button.center().x() - lw / 2, button.center().y() - lh / 2);
    label.selectable = false;
    c.out.blocks.append(std::move(label));
    Piece join{PieceKind::joinButton, button, joinLabel, invite.url};
    // The piece refers to its block by index, so the block must be appended first. insertUnder
    // shifts pieces but not blocks, so the index stays right.
    join.block = int(c.out.blocks.size() - 1);
    c.out.pieces.append(join);
    c.out.hits.append({HitKind::invite, button, invite.url});

    const double height = rowTop + kInviteAvatar + 12 - top;
    insertUnder(c.out, Piece{PieceKind::inviteCard, QRectF(c.x, top, width, height), name, invite.url}, top);
    c.y = top + height;
}

// The notice that holds a sealed message's link preview back until the user lets it through: the
// crossed-out link and the notice side by side, the button beside them or, when the box is too
// narrow for both, on a line of its own under the notice.
void addPreviewGate(Column &c, const BubbleInput &in, const LayoutContext &ctx, double maxWidth)
{
    constexpr double kPad = 10;        // px inside the box
    constexpr double kIcon = 16;       // px
    constexpr double kIconGap = 8;     // px between the icon and the notice
    constexpr double kButtonGap = 8;   // px between the notice and the button
    constexpr double kMinNotice = 160; // px: a narrower notice puts the button under it
    c.gap(kPieceGap);
    const double width = std::min(maxWidth, kLinkCardMax);
    const double top = c.y;
    const double x = c.x + kPad;
    // Kept at 1 px or more, so that a very narrow column does not lead to negative widths below.
    const double inner = std::max(1.0, width - 2 * kPad);
    const QString label = i18n::tr(QStringLiteral("e2ee_preview_show"));
    const QFont buttonFont = fontOf(ctx.baseFont, 13, 600);
    const QFontMetricsF buttonMetrics(buttonFont);
    const double buttonWidth = std::min(inner, buttonMetrics.horizontalAdvance(label) + 16);
    const double buttonHeight = buttonMetrics.height() + 8;
    const double textX = x + kIcon + kIconGap;
    // What is left for the notice with the button beside it. With 300 px inside, a 100 px button
    // leaves 168 px and stays there; one of 110 px leaves 158 px, below the minimum, so it moves
    // down and the notice gets 276 px.
    double textWidth = inner - kIcon - kIconGap - kButtonGap - buttonWidth;
    const bool buttonBelow = textWidth < kMinNotice;
    if (buttonBelow)
        textWidth = std::max(1.0, inner - kIcon - kIconGap);

    c.out.pieces.append(Piece{PieceKind::gateIcon, QRectF(x, top + kPad + 1, kIcon, kIcon)});
    const QString notice = i18n::tr(QStringLiteral("e2ee_preview_hidden"));
    double noticeHeight = 0;
    TextBlock block =
        wrappedBlock(notice, fontOf(ctx.baseFont, 12), textWidth, 6, QPointF(textX, top + kPad), &noticeHeight);
    block.selectable = false;
    Piece text{PieceKind::gateNotice, QRectF(textX, top + kPad, textWidth, noticeHeight), notice};
    text.block = c.addBlock(std::move(block));
    c.out.pieces.append(text);

    double bottom = top + kPad + std::max(noticeHeight, kIcon);
    QRectF button;
    if (buttonBelow) {
        // Starts 8 px left of the notice because the label is inset by 8 px in the button: label
        // and notice then share a left edge.
        button = QRectF(textX - 8, bottom + 4, buttonWidth, buttonHeight);
        bottom = button.bottom();
    } else {
        // The tallest of the three sets the row. Icon and notice stay at its top and only the
        // button is centred: beside a 40 px notice, a 26 px button sits 7 px down.
        const double row = std::max({noticeHeight, kIcon, buttonHeight});
        button = QRectF(x + inner - buttonWidth, top + kPad + (row - buttonHeight) / 2, buttonWidth, buttonHeight);
        bottom = top + kPad + row;
    }
    Piece &show = addTextPiece(c.out, PieceKind::revealButton, label, buttonFont, buttonWidth - 16,
                               QPointF(button.left() + 8, button.center().y() - buttonMetrics.height() / 2));
    // addTextPiece sized the piece to its label; widening it to the button leaves the text where
    // it is, since the block has its own origin.
    show.rect = button;
    // Carries the message's id rather than the link, so that the handler knows which message's
    // preview to show.
    c.out.hits.append({HitKind::showPreview, button, in.message.id()});
    const double height = bottom + kPad - top;
    insertUnder(c.out, Piece{PieceKind::previewGate, QRectF(c.x, top, width, height), QString(), in.message.id()}, top);
    c.y = top + height;
}

} // namespace bubbles::layout_kit
