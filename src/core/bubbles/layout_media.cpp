/*
 * Turns a message's attachments and embeds into pieces to draw and regions to tap, stacked down
 * the column from c.y. Attachments are gathered into one list, then split into pictures and
 * videos, which share a grid, and rows for audio and files below it. An embed is laid out in an
 * inner column that writes to the same layout, and its bar and panel are slipped underneath once
 * its height is known. Callers can go on placing pieces from c.y afterwards, since it is left
 * under whatever was added.
 */
#include "core/bubbles/layout_kit.h"

#include "core/bubbles/bubble_rules.h"
#include "core/bubbles/media_gate.h"
#include "core/bubbles/media_safety.h"
#include "core/l10n/translations.h"
#include "core/utils/media/attachment_kinds.h"

namespace bubbles::layout_kit {

namespace {

// The picture or video of one attachment at (x, y) in a box of `size`.
bool waitsForRequest(const BubbleInput &in, const QString &url)
{
    // An empty list of trusted bases turns the question off altogether. Otherwise an address waits
    // until the user has asked for it or loadsWithoutAsking lets it through.
    return !in.trustedBases.isEmpty() && !in.loadRequested.contains(url) && !loadsWithoutAsking(url, in.trustedBases);
}

// A sealed picture this device can open is drawn from its opened bytes (flag kSealed); a sealed
// object without a key stays a locked box.
void addAttachmentBox(BubbleLayout &out, const BubbleInput &in, const QString &url, const QString &content,
                      const Json &preview, QRectF rect, int index, bool sealed = false)
{
    // This comes before the load question, so a sealed picture never turns into an ask-to-load
    // box. Here `url` is the key made by sealedPictureKey, and piece and hit carry the same one.
    if (sealed) {
        Piece p{PieceKind::image, rect, QString(), url, jsonText(preview, "thumbhash")};
        p.flags |= kSealed;
        out.pieces.append(p);
        out.hits.append({HitKind::image, rect, url, index});
        return;
    }
    // The question takes the very rectangle the picture would have, so the row keeps its height
    // when the answer comes. Returning here leaves loadRequest as the only hit on the box.
    if (waitsForRequest(in, url)) {
        Piece ask{PieceKind::askToLoad, rect, QUrl(url).host(), url, jsonText(preview, "thumbhash")};
        out.pieces.append(ask);
        out.hits.append({HitKind::loadRequest, rect, url, index});
        return;
    }
    PieceKind kind = PieceKind::image;
    HitKind hit = HitKind::image;
    // An encrypted address is settled before its kind is looked up, so it becomes a locked box
    // whatever the file is.
    if (media::isEncryptedObjectUrl(url)) {
        kind = PieceKind::lockedBox;
    } else {
        const AttachmentKind k = media::attachmentKindFor(nullptr, url, content);
        if (k == AttachmentKind::video) {
            kind = PieceKind::videoBox;
            hit = HitKind::video;
        }
    }
    Piece p{kind, rect, QString(), url, jsonText(preview, "thumbhash")};
    if (media::isGifUrl(url))
        p.flags |= kGif;
    out.pieces.append(p);
    // A locked box gets no hit: there is nothing to open behind it.
    if (kind != PieceKind::lockedBox)
        out.hits.append({hit, rect, url, index});
}

// The card before a sealed audio or video: its stage is drawn from the list's state.
void addMediaGate(Column &c, const AttachmentRef &ref, const QString &key, int index, double mediaWidth)
{
    // The reference points into out.pieces, so it holds only until the next piece is appended.
    // Adding the hit below is fine because hits are a separate list.
    Piece &p = c.add(PieceKind::mediaGate, kGateHeight, mediaWidth);
    const bool audio = gateIsAudio(ref, QString());
    p.key = key;
    p.text = gateTitle(ref, audio);
    p.count = audio ? 1 : 0;
    p.value = double(ref.s());
    c.out.hits.append({HitKind::sealedMedia, p.rect, key, index});
}

} // namespace

void addAttachments(Column &c, const BubbleInput &in, const LayoutContext &ctx, double mediaWidth)
{
    // One attachment before it is placed. At most one of the two pointers is set; both are
    // borrowed and used only during this call. When one is set, `url` holds a storage key, not a
    // plain address.
    struct Entry
    {
        QString url;
        QString content;
        Json preview;
        const AttachmentRef *sealed = nullptr; // an openable sealed picture
        const AttachmentRef *gated = nullptr;  // openable sealed audio or video, behind its card
    };
    // The message's own attachment is entry 0 in all three branches and the grouped ones follow,
    // so entry i above 0 is groupedAttachments[i - 1]. This position is the index the hits report.
    QList<Entry> entries;
    const QString address = in.message.attachmentUrl().value_or(QString());
    if (const AttachmentRef *sealed = sealedPictureOf(in))
        entries.append(
            {sealedPictureKey(*sealed, address), in.message.content(), in.message.attachmentPreview(), sealed});
    else if (const AttachmentRef *gated = sealedMediaOf(in))
        entries.append(
            {sealedPictureKey(*gated, address), in.message.content(), in.message.attachmentPreview(), nullptr, gated});
    else
        entries.append({address, in.message.content(), in.message.attachmentPreview()});
    for (const GroupedAttachment &grouped : in.groupedAttachments)
        entries.append({grouped.url, grouped.content, grouped.preview});
    const double maxHeight = mediaMaxHeight(ctx.windowHeight);

    // Decides grid or row, not what the file really is: a gated video counts as audio so that it
    // lands among the rows, and sealed or encrypted files count as images so that they land in the
    // grid.
    const auto kindOf = [](const Entry &e) {
        if (e.gated)
            return AttachmentKind::audio; // laid out as a row
        if (e.sealed || media::isEncryptedObjectUrl(e.url))
            return AttachmentKind::image;
        return media::attachmentKindFor(nullptr, e.url, e.content);
    };
    // Places one full-width row and moves c.y past it. A gated entry gets its card instead, with
    // its own height and hit kind.
    const auto listed = [&](const Entry &e, int index) {
        if (e.gated) {
            addMediaGate(c, *e.gated, e.url, index, mediaWidth);
            return;
        }
        const AttachmentKind k = kindOf(e);
        const bool audio = k == AttachmentKind::audio;
        const double h = audio ? kAudioRowHeight : kFileRowHeight;
        Piece &p = c.add(audio ? PieceKind::audioRow : PieceKind::fileRow, h, mediaWidth);
        p.key = e.url;
        p.text = QUrl(e.url).fileName();
        c.out.hits.append({HitKind::file, p.rect, e.url, index});
    };
    // Places one attachment at its own proportions; audio and files are handed on to a row.
    const auto single = [&](const Entry &e, int index) {
        const AttachmentKind k = kindOf(e);
        if (k == AttachmentKind::audio || k == AttachmentKind::file) {
            listed(e, index);
            return;
        }
        // The preview is loose JSON, so each dimension is taken only when it is there and is a
        // number. A missing one stays empty for placeholderBox to deal with.
        auto w = e.preview.is_object() && e.preview.contains("width") && e.preview["width"].is_number()
                     ? std::optional<double>(e.preview["width"].get<double>())
                     : std::nullopt;
        auto h = e.preview.is_object() && e.preview.contains("height") && e.preview["height"].is_number()
                     ? std::optional<double>(e.preview["height"].get<double>())
                     : std::nullopt;
        // A sealed file's own dimensions come first.
        if (e.sealed && e.sealed->w())
            w = double(*e.sealed->w());
        if (e.sealed && e.sealed->h())
            h = double(*e.sealed->h());
        QSizeF size = placeholderBox(w, h, mediaWidth, maxHeight).value_or(QSizeF(mediaWidth, kPlaceholderHeight));
        // A video of unknown width gets a 16:9 box across the column: 400 px wide gives 225 px
        // high, unless maxHeight is lower.
        if (k == AttachmentKind::video && !w)
            size = QSizeF(mediaWidth, std::min(maxHeight, mediaWidth * 9 / 16));
        addAttachmentBox(c.out, in, e.url, e.content, e.preview, QRectF(QPointF(c.x, c.y), size), index,
                         e.sealed != nullptr);
        // addAttachmentBox leaves the column alone because the grid uses it too, so the caller
        // moves c.y.
        c.y += size.height();
    };

    if (entries.size() == 1) {
        single(entries.first(), 0);
        return;
    }
    // These hold positions in `entries`, not copies. For a picture, a file and a picture, visual
    // is 0, 2 and rows is 1, so the second grid cell still reports index 2 in its hit.
    QList<int> visual;
    QList<int> rows;
    for (int i = 0; i < entries.size(); ++i) {
        const AttachmentKind k = kindOf(entries[i]);
        (k == AttachmentKind::audio || k == AttachmentKind::file ? rows : visual).append(i);
    }
    bool first = true;
    // A lone picture above some rows keeps its own shape instead of being cropped to a grid cell.
    if (visual.size() == 1) {
        single(entries[visual.first()], visual.first());
        first = false;
    } else if (visual.size() > 1) {
        const int n = int(visual.size());
        const QSizeF cell = gridCellSize(mediaWidth, n);
        for (int i = 0; i < n; ++i) {
            const QPointF at = QPointF(c.x, c.y) + gridCellOrigin(mediaWidth, n, i);
            const Entry &e = entries[visual[i]];
            addAttachmentBox(c.out, in, e.url, e.content, e.preview, QRectF(at, cell), visual[i], e.sealed != nullptr);
            // Each path through addAttachmentBox appends exactly one piece, so the last one is
            // this cell's.
            c.out.pieces.last().flags |= kGridCell;
        }
        // Cell origins are offsets from the grid's top left corner, so c.y must stay put until all
        // cells are placed.
        c.y += gridSize(mediaWidth, n).height();
        first = false;
    }
    for (const int i : rows) {
        // The gap goes only between things: without pictures the first row starts right at c.y.
        if (!first)
            c.y += kGridGap;
        listed(entries[i], i);
        first = false;
    }
}

void addEmbed(Column &c, const MessageEmbed &embed, const LayoutContext &ctx, double maxWidth)
{
    if (embed.isEmpty())
        return;
    // An embed that is just a picture gets neither bar nor panel, and its hit shows a hand cursor.
    if (embedIsImageOnly(embed)) {
        c.y += 4;
        Piece &p =
            c.add(PieceKind::embedImage, std::min(kEmbedImageMax * 0.75, 300.0), std::min(kEmbedImageMax, maxWidth));
        p.key = *embed.imageUrl();
        c.out.hits.append({HitKind::image, p.rect, p.key, -1, {}, Qt::PointingHandCursor});
        return;
    }
    const double top = c.y;
    const double innerX = c.x + kEmbedBar + kEmbedPadX;
    // Room kept to the right of the text for the thumbnail and the 8 px before it.
    const double thumb = embed.thumbnailUrl() ? kEmbedThumb + 8 : 0;
    const double innerW = std::max(10.0, maxWidth - kEmbedBar - 2 * kEmbedPadX);
    Column inner{c.out, innerX, innerW - thumb, top + kEmbedPadY};
    const double startY = inner.y;
    // Adds space only once something has been placed, so whichever part comes first sits directly
    // under the padding.
    const auto gap = [&] {
        if (inner.y > startY)
            inner.y += kEmbedGap;
    };
    if (embed.author() && !embed.author()->name().isEmpty()) {
        addLabel(inner, PieceKind::forwardedLabel, embed.author()->name(), fontOf(ctx.baseFont, 12, 600));
    }
    if (embed.title()) {
        gap();
        double h = 0;
        TextBlock t =
            wrappedBlock(*embed.title(), fontOf(ctx.baseFont, 15, 600), inner.width, 3, QPointF(inner.x, inner.y), &h);
        // The hit needs the title's height and its top, so it is added after wrapping and before
        // inner.y moves on.
        if (embed.url() && QUrl(*embed.url()).isValid())
            c.out.hits.append({HitKind::embedLink, QRectF(inner.x, inner.y, inner.width, h), *embed.url()});
        inner.addBlock(std::move(t));
        inner.y += h;
    }
    if (embed.description()) {
        gap();
        BlockBuilder builder(ctx.baseFont, 14, 1.35);
        addRuns(builder, markup::parseMentionsAndLinks(*embed.description(), {14.0}), ctx.baseFont);
        double h = 0;
        // finish also appends the link regions, already shifted to this origin.
        inner.addBlock(builder.finish(inner.width, QPointF(inner.x, inner.y), &c.out.hits, &h));
        inner.y += h;
    }
    if (!embed.fields().isEmpty()) {
        const QList<FieldRow> rows = embedFieldRows(embed.fields());
        for (int r = 0; r < rows.size(); ++r) {
            gap();
            const FieldRow &row = rows[r];
            const int n = int(row.fields.size());
            // Fields in a row share the width equally, and inline ones give up 12 px as a gutter.
            // Three inline fields in 300 px start at 0, 100 and 200 and are 88 px wide each.
            const double share = inner.width / n;
            double rowHeight = 0;
            for (int i = 0; i < n; ++i) {
                const double fx = inner.x + i * share;
                const double fw = std::max(1.0, share - (row.inlineRow ? 12 : 0));
                double nh = 0;
                TextBlock name =
                    wrappedBlock(row.fields[i].name, fontOf(ctx.baseFont, 12, 700), fw, 2, QPointF(fx, inner.y), &nh);
                inner.addBlock(std::move(name));
                BlockBuilder value(ctx.baseFont, 13, 1.3);
                addRuns(value, markup::parseMentionsAndLinks(row.fields[i].value, {13.0}), ctx.baseFont);
                double vh = 0;
                inner.addBlock(value.finish(fw, QPointF(fx, inner.y + nh), &c.out.hits, &vh));
                // The tallest field sets the row's height, so the next row clears them all.
                rowHeight = std::max(rowHeight, nh + vh);
            }
            inner.y += rowHeight;
        }
    }
    if (embed.imageUrl()) {
        gap();
        Piece &p = inner.add(PieceKind::embedImage, std::min(300.0, std::min(kEmbedImageMax, inner.width) * 0.6),
                             std::min(kEmbedImageMax, inner.width));
        p.key = *embed.imageUrl();
        c.out.hits.append({HitKind::image, p.rect, p.key});
    }
    const QString footer = embed.footerText().value_or(QString());
    if (!footer.isEmpty() || embed.timestamp()) {
        gap();
        QString text = footer;
        // The dot appears only between a footer and a time; either one alone stands without it.
        if (embed.timestamp())
            text += (text.isEmpty() ? QString() : QStringLiteral(" \u00B7 ")) +
                    embedShortTime(*embed.timestamp(), QDateTime::currentDateTime());
        addLabel(inner, PieceKind::time, text, fontOf(ctx.baseFont, 11));
    }
    double bottom = inner.y;
    if (embed.thumbnailUrl()) {
        // The text column was narrowed by the thumbnail and 8 px, so starting 8 px after it puts
        // the picture's right edge on the inner edge of the padding.
        Piece p{PieceKind::embedThumb,
                QRectF(innerX + inner.width + 8, startY, kEmbedThumb, kEmbedThumb),
                {},
                *embed.thumbnailUrl()};
        c.out.pieces.append(p);
        bottom = std::max(bottom, startY + kEmbedThumb);
    }
    // The top padding is already inside `bottom`, so only the lower one is added.
    const double height = bottom - top + kEmbedPadY;
    // The colour travels as decimal text of its low 24 bits: 0xFF0000 becomes "16711680". It is
    // empty when the embed has none.
    const QString color = embed.color() ? QString::number(*embed.color() & 0xFFFFFF) : QString();
    // Bar and panel go under the text: insert them before the embed's own pieces.
    Piece bar{PieceKind::embedBar, QRectF(c.x, top, kEmbedBar, height), color};
    Piece panel{PieceKind::embedPanel, QRectF(c.x + kEmbedBar, top, maxWidth - kEmbedBar, height)};
    // Walks back over the pieces at or below the embed's top and stops at the first one above it,
    // which gives the place where the embed's own pieces begin.
    qsizetype firstOwn = c.out.pieces.size();
    while (firstOwn > 0 && c.out.pieces[firstOwn - 1].rect.top() >= top)
        --firstOwn;
    // Both go in at the same index, so the one inserted last is drawn first: bar, panel, then
    // contents. Inserting shifts the pieces, so references taken from add earlier must not be used
    // after this.
    c.out.pieces.insert(firstOwn, panel);
    c.out.pieces.insert(firstOwn, bar);
    c.y = top + height;
}

} // namespace bubbles::layout_kit
