/*
 * Draws the two bars beside the picker's grid: the rail that offers the sections as shortcuts and
 * the footer that describes the hovered cell. The rail builds an item table in relayout(), with
 * dividers mixed in, and painting, hit testing and tooltips read it; a click leaves as
 * entryClicked with a section index. The footer holds an optional hover description and a lock
 * notice, and its setters store the value and repaint. Both take pictures from a borrowed art
 * object and repaint when something they show arrives late.
 */
#include "features/emoji/emoji_picker_parts.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/emoji/emoji_picker_icons.h"
#include "features/emoji/picker_custom_art.h"

namespace {

constexpr qreal kLockedRailOpacity = 0.45;
constexpr qreal kRailRadius = 8;      // px, server icons and letter squares
constexpr int kDividerIndent = 10;    // px at both ends of a rail divider
constexpr int kFooterPicture = 28;    // px, a hovered custom emoji
constexpr int kFooterGlyph = 24;      // px, a hovered Unicode emoji
constexpr int kFooterPadding = 12;    // px

} // namespace

// ---- rail ------------------------------------------------------------------------------------

EmojiPickerRail::EmojiPickerRail(PickerCustomArt &art, QWidget *parent) : QAbstractScrollArea(parent), m_art(art)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar stays hidden but still works: its value is the scroll offset that entryRect(),
    // entryAt() and paintEvent() take into account.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedWidth(kWidth);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    m_tooltipTimer.setSingleShot(true);
    m_tooltipTimer.setInterval(kTooltipDelayMs);
    connect(&m_tooltipTimer, &QTimer::timeout, this, [this] {
        // setSections() clears m_hovered without stopping the timer, so a timeout may find no
        // entry.
        if (m_hovered < 0)
            return;
        const QRect box = entryRect(m_hovered);
        // The tip opens at the entry's right edge. Passing the box lets Qt hide it once the
        // pointer leaves that entry.
        QToolTip::showText(viewport()->mapToGlobal(QPoint(box.right(), box.center().y())), tooltipOf(m_hovered),
                           viewport(), box);
    });
}

void EmojiPickerRail::setSections(const QList<EmojiSection> &sections,
                                  std::function<QString(const QString &)> lockedTooltip)
{
    m_sections = sections;
    m_lockedTooltip = std::move(lockedTooltip);
    // The old index may point at another section in the new list, or past its end.
    m_hovered = -1;
    relayout();
    viewport()->update();
}

void EmojiPickerRail::relayout()
{
    m_items.clear();
    int y = 4;
    // The flags make the divider before the locked part and the one before the Unicode part appear
    // once. For most used, one open server, one locked server and two Unicode sections, dividers
    // go before the second, third and fourth entry: 5 entries and 3 dividers, 8 items.
    bool seenLocked = false;
    bool seenUnicode = false;
    const auto divider = [&] {
        m_items.push_back({-1, y, kDividerHeight});
        y += kDividerHeight;
    };
    for (int i = 0; i < int(m_sections.size()); ++i) {
        const EmojiSection &s = m_sections[i];
        if (i > 0) {
            const EmojiSection &previous = m_sections[i - 1];
            if (previous.kind == EmojiSectionKind::mostUsed && s.kind != EmojiSectionKind::mostUsed)
                divider();
            if (s.locked && !seenLocked)
                divider();
            if (s.kind == EmojiSectionKind::unicode && !seenUnicode)
                divider();
        }
        // Updated for the first section too, which gets no divider: a list that starts with
        // Unicode sections then has none before the second one either.
        seenLocked = seenLocked || s.locked;
        seenUnicode = seenUnicode || s.kind == EmojiSectionKind::unicode;
        m_items.push_back({i, y, kEntryHeight});
        y += kEntryHeight;
    }
    m_contentHeight = y + 4;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

int EmojiPickerRail::dividerCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const Item &item) { return item.section < 0; }));
}

QRect EmojiPickerRail::entryRect(int index) const
{
    // Dividers shift the items, so a section's index is not its place in m_items and has to be
    // searched for.
    for (const Item &item : m_items)
        if (item.section == index)
            return {0, item.top - verticalScrollBar()->value(), kWidth, item.height};
    return {};
}

QString EmojiPickerRail::tooltipOf(int index) const
{
    if (index < 0 || index >= int(m_sections.size()))
        return {};
    const EmojiSection &s = m_sections[index];
    return s.locked && m_lockedTooltip ? m_lockedTooltip(s.label) : s.label;
}

int EmojiPickerRail::entryAt(const QPoint &pos) const
{
    const int y = pos.y() + verticalScrollBar()->value();
    // An entry takes in its top pixel but not its bottom edge, so neighbours do not both claim a
    // point. Dividers answer -1, and the x position plays no part.
    for (const Item &item : m_items)
        if (item.section >= 0 && y >= item.top && y < item.top + item.height)
            return item.section;
    return -1;
}

void EmojiPickerRail::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    const int offset = verticalScrollBar()->value();
    for (const Item &item : m_items) {
        const int y = item.top - offset;
        if (y + item.height < 0 || y > viewport()->height())
            continue;
        if (item.section < 0) {
            p.setPen(QPen(AppColors::onSurface12(), 1));
            const int mid = y + item.height / 2;
            // The half pixel puts the 1 px line in the middle of a pixel row, so antialiasing does
            // not smear it over two.
            p.drawLine(QPointF(kDividerIndent, mid + 0.5), QPointF(kWidth - kDividerIndent, mid + 0.5));
            continue;
        }
        paintEntry(p, m_sections[item.section], QRect(0, y, kWidth, item.height));
    }
}

void EmojiPickerRail::paintEntry(QPainter &p, const EmojiSection &section, const QRect &box)
{
    const QRectF picture(box.center().x() - kPictureSize / 2.0 + 0.5, box.top() + (box.height() - kPictureSize) / 2.0,
                         kPictureSize, kPictureSize);
    if (m_hovered >= 0 && m_sections.value(m_hovered).id == section.id) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurfaceAlpha(0.08));
        p.drawRoundedRect(picture.adjusted(-2, -2, 2, 2), kRailRadius, kRailRadius);
    }
    // Fades the picture, letter or glyph of a locked section. The hover tint is already painted
    // and the badge comes after the reset, so both keep full strength.
    p.setOpacity(section.locked ? kLockedRailOpacity : 1.0);
    bool drawn = false;
    if (section.iconUrl) {
        const QString url = m_art.resolvedUrl(*section.iconUrl);
        const QImage icon = m_icons.value(url);
        if (!icon.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(picture, kRailRadius, kRailRadius);
            // Without restore() the rounded clip would stay on the painter and cut off the entries
            // that follow.
            p.save();
            p.setClipPath(clip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(picture, icon);
            p.restore();
            drawn = true;
        } else if (!m_failedIcons.contains(url) && !m_iconRequests.contains(url)) {
            // Painting starts the download, so icons of entries that stay out of view are not
            // asked for. A url that is under way or has failed is skipped, or each repaint would
            // fetch it again. The mark is set before fetch(), so a callback that runs at once can
            // still clear it.
            m_iconRequests.insert(url);
            QPointer<EmojiPickerRail> self(this);
            m_art.images().fetch(QUrl(url), this, [self, url](const QImage &image) {
                if (!self)
                    return;
                self->m_iconRequests.remove(url);
                // A good image is kept at up to twice the drawn size, so that it stays sharp on a
                // screen with a pixel ratio of 2.
                if (image.isNull())
                    self->m_failedIcons.insert(url);
                else
                    self->m_icons.insert(url, image.scaled(kPictureSize * 2, kPictureSize * 2, Qt::KeepAspectRatio,
                                                           Qt::SmoothTransformation));
                self->viewport()->update();
            });
        }
    }
    // Used while the server's icon is loading, after it failed, or when there is none; other kinds
    // of section go on to the glyph below.
    if (!drawn && section.kind == EmojiSectionKind::externalServer) {
        // The label's first character on a rounded square.
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurfaceAlpha(0.10));
        p.drawRoundedRect(picture, kRailRadius, kRailRadius);
        QFont font = p.font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(AppColors::onSurface70());
        const QString letter = section.label.isEmpty() ? QStringLiteral("?") : section.label.left(1).toUpper();
        p.drawText(picture, Qt::AlignCenter, letter);
        drawn = true;
    }
    if (!drawn)
        glyph::paint(&p, picture, picker_icons::of(section.icon), 22, AppColors::onSurface70());
    p.setOpacity(1.0);
    if (section.locked)
        glyph::paint(&p, QRectF(picture.right() - 10, picture.bottom() - 8, 12, 12), picker_icons::lock, 10,
                     AppColors::onSurface70());
}

void EmojiPickerRail::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The items do not depend on the size, but the scroll range does.
    relayout();
}

void EmojiPickerRail::mouseMoveEvent(QMouseEvent *event)
{
    const int entry = entryAt(event->position().toPoint());
    // Moves inside one entry leave the timer alone; a new entry restarts it, so the tip appears
    // once the pointer has stayed on one entry for the delay.
    if (entry != m_hovered) {
        m_hovered = entry;
        QToolTip::hideText();
        if (entry >= 0)
            m_tooltipTimer.start();
        else
            m_tooltipTimer.stop();
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void EmojiPickerRail::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int entry = entryAt(event->position().toPoint());
        if (entry >= 0) {
            Q_EMIT entryClicked(entry);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

bool EmojiPickerRail::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        return true; // shown by our own timer
    case QEvent::Leave:
        m_hovered = -1;
        m_tooltipTimer.stop();
        viewport()->update();
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- footer ----------------------------------------------------------------------------------

EmojiPickerFooter::EmojiPickerFooter(PickerCustomArt &art, bool unicodeOnly, QWidget *parent)
    : QWidget(parent), m_art(art), m_unicodeOnly(unicodeOnly)
{
    setFixedHeight(kHeight);
    connect(&m_art, &PickerCustomArt::changed, this, [this] {
        // The signal also concerns pictures that the grid asked for, so the footer repaints just
        // when it shows a custom emoji itself.
        if (m_hover && m_hover->emoji)
            update();
    });
    connect(&m_art.glyphs(), &EmojiGlyphs::glyphsReady, this, [this] {
        if (m_hover && !m_hover->glyph.isEmpty())
            update();
    });
}

void EmojiPickerFooter::setHover(std::optional<EmojiHoverInfo> info)
{
    m_hover = std::move(info);
    update();
}

void EmojiPickerFooter::setLockNotice(const QString &notice)
{
    // An empty notice takes the lock away and gives its room back to the text.
    m_lockNotice = notice;
    update();
}

QString EmojiPickerFooter::titleText() const
{
    if (m_hover)
        return m_hover->name;
    return i18n::tr(m_unicodeOnly ? QStringLiteral("emoji_picker_hint_standard") : QStringLiteral("emoji_picker_hint"));
}

QString EmojiPickerFooter::subtitleText() const
{
    if (!m_hover)
        return {};
    return i18n::trArgs(QStringLiteral("emoji_from"), {{QStringLiteral("source"), m_hover->source}});
}

QRect EmojiPickerFooter::lockRect() const
{
    // Painting and the tooltip test share this square. In a footer 540 px wide it starts at 540 -
    // 12 - 20 = 508.
    return {width() - kFooterPadding - 20, (height() - 20) / 2, 20, 20};
}

void EmojiPickerFooter::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::divider(), 1));
    p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
    const QRectF picture(kFooterPadding, (height() - 32) / 2.0, 32, 32);
    if (m_hover && m_hover->emoji) {
        const CustomEmoji &emoji = *m_hover->emoji;
        // The record goes along when it has a url; otherwise the art gets a null record and has
        // the id, the name and the animated flag to work from.
        CustomCellSpec spec{emoji.id(), emoji.name(), std::nullopt, emoji.animated(),
                            emoji.url().isEmpty() ? nullptr : &emoji};
        m_art.paint(p, picture, spec, kFooterPicture);
    } else if (m_hover && !m_hover->glyph.isEmpty()) {
        m_art.glyphs().paint(&p, picture, m_hover->glyph, kFooterGlyph);
    } else {
        glyph::paint(&p, picture, picker_icons::insertEmoticon, 26, AppColors::onSurface24());
    }
    const int textLeft = int(picture.right()) + 10;
    // The text ends 8 px before the lock, or at the padding. At 540 px with a notice that is 500,
    // which leaves 446 px from textLeft = 54; without one it is 474 px.
    const int textRight = (m_lockNotice.isEmpty() ? width() - kFooterPadding : lockRect().left() - 8);
    const int textWidth = std::max(0, textRight - textLeft);
    QFont font = p.font();
    if (m_hover) {
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(AppColors::textBright());
        // Server texts (names) are drawn as plain text.
        p.drawText(QRect(textLeft, 6, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(titleText(), Qt::ElideRight, textWidth));
        font.setPixelSize(11);
        font.setWeight(QFont::Normal);
        p.setFont(font);
        p.setPen(AppColors::textSecondary());
        p.drawText(QRect(textLeft, 24, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(subtitleText(), Qt::ElideRight, textWidth));
    } else {
        // The hint is one line centred over the whole height, while a hover has two lines, at y 6
        // and y 24.
        font.setPixelSize(12);
        p.setFont(font);
        p.setPen(AppColors::textSecondary());
        p.drawText(QRect(textLeft, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(titleText(), Qt::ElideRight, textWidth));
    }
    if (!m_lockNotice.isEmpty())
        glyph::paint(&p, lockRect(), picker_icons::lock, 16, AppColors::onSurface54());
}

bool EmojiPickerFooter::event(QEvent *event)
{
    // Qt sends this after its own hover delay. The notice shows over the lock, any other place
    // hides the tip, and the event counts as handled either way.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (!m_lockNotice.isEmpty() && lockRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_lockNotice, this, lockRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}
