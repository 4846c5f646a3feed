/*
 * Turns a list of emoji sections into rows of cells, paints the rows that meet the dirty area and
 * maps the pointer back to a cell. setSections() or a new width runs relayout(), which fills the
 * row table and the cell size; painting, hit testing and scrolling read that table, so it has to
 * match m_sections. Row tops are content coordinates, and the scroll bar's value is taken off to
 * get viewport ones. A click leaves as cellClicked for locked cells too, so the receiver has to
 * judge them.
 */
#include "features/emoji/emoji_picker_grid.h"

#include <QCursor>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

#include "kit/controls/buttons/glyph.h"
#include "core/base/json.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/emoji/emoji_picker_icons.h"
#include "features/emoji/picker_custom_art.h"

namespace {

constexpr qreal kHoverAlpha = 0.08;      // on-surface tint of the hovered cell
constexpr qreal kHoverRadius = 6;        // px
constexpr qreal kLockedOpacity = 0.35;   // custom emoji of a locked section
constexpr int kHeaderIconSize = 16;      // px
constexpr int kHeaderFontSize = 11;      // px
constexpr int kLockBadgeSize = 12;       // px

// A custom emoji record for a most-used token (the footer's description of it).
CustomEmoji recordForToken(const MostUsedToken &token)
{
    Json json = {{"id", token.id}, {"name", token.name}, {"animated", token.animated}};
    try {
        // A record that fromJson() refuses becomes an empty one, so an odd most-used entry cannot
        // throw out of a mouse event.
        return CustomEmoji::fromJson(json);
    } catch (...) {
        return CustomEmoji();
    }
}

} // namespace

// The art object is kept by reference and not owned, so it has to stay alive for as long as the
// grid can paint.
EmojiPickerGrid::EmojiPickerGrid(PickerCustomArt &art, QWidget *parent) : QAbstractScrollArea(parent), m_art(art)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    // paintEvent() fills no background of its own, so Qt must keep erasing the area first or old
    // pixels would show between the cells.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    viewport()->setCursor(Qt::PointingHandCursor);
    verticalScrollBar()->setSingleStep(24);
    connect(&m_art, &PickerCustomArt::changed, viewport(), qOverload<>(&QWidget::update));
    connect(&m_art.glyphs(), &EmojiGlyphs::glyphsReady, viewport(), qOverload<>(&QWidget::update));
}

EmojiPickerGrid::~EmojiPickerGrid() = default;

void EmojiPickerGrid::setSections(const QList<EmojiSection> &sections, bool keepScroll)
{
    // A running animation still aims at an offset of the old list, so it has to end before the
    // rows change.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    m_sections = sections;
    // Cell references are indices into the old list and mean nothing in the new one. They are
    // cleared directly, so hoverChanged is not sent here.
    m_hovered = {};
    m_pressed = {};
    m_layoutWidth = -1;
    // The rows and the scroll range come first: with keepScroll the old offset stays, and
    // setRange() cuts it back when the new content is shorter.
    relayout();
    if (!keepScroll)
        verticalScrollBar()->setValue(0);
    // Every glyph the list holds is drawn ahead on the worker, in list order; the ones a paint
    // asks for go first.
    QStringList texts;
    for (const EmojiSection &section : m_sections) {
        for (const QString &entry : section.mostUsed)
            if (!entry.startsWith(QLatin1Char('<')))
                texts.append(entry);
        for (const UnicodeEmoji &emoji : section.unicodeEmojis)
            texts.append(emoji.text);
    }
    m_art.glyphs().prefetch(texts, kUnicodeFontSize, viewport()->devicePixelRatioF());
    viewport()->update();
}

void EmojiPickerGrid::setMostUsedBlocked(std::function<bool(const QString &)> blocked)
{
    // The test gets the whole entry text. paintCell() asks it for custom emoji tokens only;
    // without a function no entry counts as blocked.
    m_blocked = std::move(blocked);
    viewport()->update();
}

void EmojiPickerGrid::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

void EmojiPickerGrid::relayout()
{
    const int width = viewport()->width();
    m_layoutWidth = width;
    // The width left after the paddings and the eight gaps is shared by nine columns, rounded
    // down. A viewport of 482 px gives (482 - 16 - 16) / 9 = 50. The floor of 16 keeps the later
    // divisions by cell plus gap valid in a very narrow window.
    m_cell = std::max(16, (width - 2 * kSidePadding - (kColumns - 1) * kCellGap) / kColumns);
    m_rows.clear();
    m_sectionRow.assign(size_t(m_sections.size()), 0);
    int y = 0;
    for (int s = 0; s < int(m_sections.size()); ++s) {
        const EmojiSection &section = m_sections[s];
        m_sectionRow[size_t(s)] = int(m_rows.size());
        m_rows.push_back({RowKind::header, s, 0, y, kHeaderHeight});
        y += kHeaderHeight;
        const int cells = section.cellCount();
        if (cells == 0) {
            m_rows.push_back({RowKind::emptyLine, s, 0, y, kEmptyLineHeight});
            y += kEmptyLineHeight;
        } else {
            // A short last row still takes the full height: 20 cells make three rows, starting at
            // cells 0, 9 and 18.
            for (int first = 0; first < cells; first += kColumns) {
                m_rows.push_back({RowKind::cells, s, first, y, m_cell + kCellGap});
                y += m_cell + kCellGap;
            }
        }
        y += kSectionGap;
    }
    m_contentHeight = y;
    updateScrollRange();
}

void EmojiPickerGrid::updateScrollRange()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content of 1000 px in a viewport of 400 px gives a range of 0 to 600; content that fits
    // gives 0 to 0. A bar that shows up can narrow the viewport, which comes back through
    // resizeEvent() as a new layout.
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
}

int EmojiPickerGrid::firstRowAt(int y) const
{
    // The last row whose top is at or above y.
    auto it = std::upper_bound(m_rows.begin(), m_rows.end(), y, [](int value, const Row &row) { return value < row.top; });
    // A y above the first row, or an empty table, also answers 0, so a caller has to rule out the
    // empty table itself. With tops 0, 30 and 82, a y of 81 finds row 1 and a y of 82 finds row 2.
    if (it == m_rows.begin())
        return 0;
    return int(std::distance(m_rows.begin(), it)) - 1;
}

int EmojiPickerGrid::cellLeft(int column) const
{
    return kSidePadding + column * (m_cell + kCellGap);
}

int EmojiPickerGrid::sectionTop(const QString &sectionId) const
{
    for (int s = 0; s < int(m_sections.size()); ++s)
        if (m_sections[s].id == sectionId)
            return m_rows[size_t(m_sectionRow[size_t(s)])].top;
    return -1;
}

bool EmojiPickerGrid::scrollToSection(const QString &sectionId, bool animate)
{
    const int top = sectionTop(sectionId);
    if (top < 0)
        return false;
    QScrollBar *bar = verticalScrollBar();
    // A section near the end cannot reach the top: with a maximum of 600, a header at 800 scrolls
    // to 600 and the answer is still true. Clamping first keeps the ease-out from hitting the
    // limit early.
    const int target = std::clamp(top, bar->minimum(), bar->maximum());
    // A running animation would go on setting the value and fight the jump or the new animation.
    if (m_scrollAnimation)
        m_scrollAnimation->stop();
    if (!animate) {
        bar->setValue(target);
        return true;
    }
    auto *animation = new QPropertyAnimation(bar, "value", this);
    animation->setDuration(kScrollDurationMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(target);
    m_scrollAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return true;
}

EmojiCellRef EmojiPickerGrid::cellAt(const QPoint &pos) const
{
    if (m_rows.empty())
        return {};
    const int y = pos.y() + verticalScrollBar()->value();
    const Row &row = m_rows[size_t(firstRowAt(y))];
    // firstRowAt() also answers for the space below a row, so the gap under the cells and the
    // section gap are ruled out here.
    if (row.kind != RowKind::cells || y >= row.top + m_cell)
        return {};
    const int x = pos.x() - kSidePadding;
    // Integer division rounds towards zero, so without this test the left padding would count as
    // column 0.
    if (x < 0)
        return {};
    const int column = x / (m_cell + kCellGap);
    // With 50 px cells, x = 51 falls in column 0 but lies in the gap (51 >= 50), while x = 52 is
    // the first pixel of column 1.
    if (column >= kColumns || x - column * (m_cell + kCellGap) >= m_cell)
        return {};
    const int index = row.firstCell + column;
    if (index >= m_sections[row.section].cellCount())
        return {};
    return {row.section, index};
}

QRect EmojiPickerGrid::cellRect(const EmojiCellRef &cell) const
{
    if (!cell.isValid() || cell.section >= int(m_sections.size()))
        return {};
    // The header is skipped and nine cells make a row: index 20 is in the third cell row, column
    // 2. The index has to lie within its section, as the test below covers just the end of the
    // table.
    const int rowIndex = m_sectionRow[size_t(cell.section)] + 1 + cell.index / kColumns;
    if (rowIndex >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(rowIndex)];
    return {cellLeft(cell.index % kColumns), row.top - verticalScrollBar()->value(), m_cell, m_cell};
}

EmojiHoverInfo EmojiPickerGrid::describe(const EmojiCellRef &cell) const
{
    EmojiHoverInfo info;
    if (!cell.isValid() || cell.section >= int(m_sections.size()))
        return info;
    const EmojiSection &section = m_sections[cell.section];
    info.source = section.label;
    // The index runs through the three lists in turn, each list's size taken off before the next.
    // With 3 most-used and 5 custom entries, index 9 becomes 6, then 1: the second Unicode emoji.
    // paintCell() walks the same way, and the two have to stay alike.
    int i = cell.index;
    if (i < section.mostUsed.size()) {
        const QString &entry = section.mostUsed[i];
        if (!entry.startsWith(QLatin1Char('<'))) {
            info.glyph = entry;
            info.name = entry;
        } else if (const auto token = emoji_picker::parseMostUsedToken(entry)) {
            info.emoji = recordForToken(*token);
            info.name = QLatin1Char(':') + token->name + QLatin1Char(':');
        } else {
            info.glyph = QStringLiteral("?");
            info.name = entry;
        }
        return info;
    }
    i -= int(section.mostUsed.size());
    if (i < section.customEmojis.size()) {
        info.emoji = section.customEmojis[i];
        info.name = QLatin1Char(':') + section.customEmojis[i].name() + QLatin1Char(':');
        return info;
    }
    i -= int(section.customEmojis.size());
    if (i < section.unicodeEmojis.size()) {
        info.glyph = section.unicodeEmojis[i].text;
        info.name = section.unicodeEmojis[i].name;
    }
    return info;
}

void EmojiPickerGrid::setHovered(const EmojiCellRef &cell)
{
    if (cell == m_hovered)
        return;
    const EmojiCellRef old = m_hovered;
    m_hovered = cell;
    // Only the two cells concerned are repainted.
    if (old.isValid())
        viewport()->update(cellRect(old));
    if (cell.isValid())
        viewport()->update(cellRect(cell));
    if (cell.isValid())
        Q_EMIT hoverChanged(describe(cell));
    else
        Q_EMIT hoverChanged(std::nullopt);
}

void EmojiPickerGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    if (m_sections.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(13);
        p.setFont(font);
        p.setPen(AppColors::textSecondary());
        p.drawText(viewport()->rect().adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        m_lastPaintedRows = 0;
        return;
    }
    m_missingGlyphs = 0;
    const QRect dirty = event->rect();
    const int offset = verticalScrollBar()->value();
    const int top = dirty.top() + offset;
    const int bottom = dirty.bottom() + offset;
    int painted = 0;
    // bottom is the last dirty pixel, not one past it: a 400 px area at offset 100 covers 100 to
    // 499, so a row at 499 is painted and one at 500 ends the loop. Stopping there relies on the
    // tops rising through the table.
    for (int r = firstRowAt(top); r < int(m_rows.size()); ++r) {
        const Row &row = m_rows[size_t(r)];
        if (row.top > bottom)
            break;
        const int y = row.top - offset;
        switch (row.kind) {
        case RowKind::header:
            paintHeader(p, row, y);
            break;
        case RowKind::emptyLine:
            paintEmptyLine(p, row, y);
            break;
        case RowKind::cells:
            paintCells(p, row, y);
            break;
        }
        ++painted;
    }
    m_lastPaintedRows = painted;
}

void EmojiPickerGrid::paintHeader(QPainter &p, const Row &row, int y) const
{
    const EmojiSection &section = m_sections[row.section];
    const QColor ink = section.locked ? AppColors::onSurface38() : AppColors::textSecondary();
    const QRect box(kSidePadding, y, viewport()->width() - 2 * kSidePadding, kHeaderHeight);
    glyph::paint(&p, QRectF(box.left(), box.top(), kHeaderIconSize + 4, box.height()), picker_icons::of(section.icon),
                 kHeaderIconSize, ink);
    QFont font = p.font();
    font.setPixelSize(kHeaderFontSize);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    p.setFont(font);
    p.setPen(ink);
    const int textLeft = box.left() + kHeaderIconSize + 10;
    QString count;
    if (section.kind != EmojiSectionKind::mostUsed)
        count = QString::number(section.emojiCount());
    const int countWidth = count.isEmpty() ? 0 : p.fontMetrics().horizontalAdvance(count) + 8;
    const QString label = section.label.toUpper();
    // The label gets what the count and the lock leave. In a 482 px viewport box.right() is 473
    // and textLeft is 34, so a locked section with a count 18 px wide has 473 - 34 - 26 - 22 = 391
    // px.
    const int available = box.right() - textLeft - countWidth - (section.locked ? kHeaderIconSize + 6 : 0);
    const QString shown = p.fontMetrics().elidedText(label, Qt::ElideRight, std::max(0, available));
    p.drawText(QRect(textLeft, box.top(), available, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (section.locked) {
        const int lockLeft = textLeft + p.fontMetrics().horizontalAdvance(shown) + 6;
        glyph::paint(&p, QRectF(lockLeft, box.top(), 14, box.height()), picker_icons::lock, 12, ink);
    }
    if (!count.isEmpty()) {
        p.setPen(AppColors::onSurface38());
        p.drawText(box, Qt::AlignVCenter | Qt::AlignRight, count);
    }
}

void EmojiPickerGrid::paintEmptyLine(QPainter &p, const Row &row, int y) const
{
    const EmojiSection &section = m_sections[row.section];
    const QString key = section.kind == EmojiSectionKind::mostUsed ? QStringLiteral("emoji_most_used_empty")
                                                                    : QStringLiteral("emoji_empty");
    // The painter keeps its font from row to row, so the header's weight and letter spacing have
    // to be undone here.
    QFont font = p.font();
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    p.setFont(font);
    p.setPen(AppColors::textTertiary());
    const QRect box(kSidePadding + 4, y, viewport()->width() - 2 * kSidePadding - 8, row.height);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, i18n::tr(key));
}

void EmojiPickerGrid::paintCells(QPainter &p, const Row &row, int y) const
{
    const EmojiSection &section = m_sections[row.section];
    const int end = std::min(section.cellCount(), row.firstCell + kColumns);
    for (int i = row.firstCell; i < end; ++i) {
        const QRectF box(cellLeft(i - row.firstCell), y, m_cell, m_cell);
        paintCell(p, box, section, i, m_hovered == EmojiCellRef{row.section, i});
    }
}

void EmojiPickerGrid::paintCell(QPainter &p, const QRectF &box, const EmojiSection &section, int index,
                                bool hovered) const
{
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurfaceAlpha(kHoverAlpha));
        p.drawRoundedRect(box, kHoverRadius, kHoverRadius);
    }
    // Called once the opacity is back at 1, so the badge keeps full strength on a faded emoji. The
    // disc in the panel colour sets the lock off from the picture.
    const auto paintLockBadge = [&] {
        const QRectF badge(box.right() - kLockBadgeSize - 1, box.bottom() - kLockBadgeSize - 1, kLockBadgeSize,
                           kLockBadgeSize);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::panelBackground());
        p.drawEllipse(badge);
        glyph::paint(&p, badge, picker_icons::lock, 9, AppColors::onSurface70());
    };
    int i = index;
    if (i < section.mostUsed.size()) {
        const QString &entry = section.mostUsed[i];
        if (!entry.startsWith(QLatin1Char('<'))) {
            if (!m_art.glyphs().paint(&p, box, entry, kUnicodeFontSize))
                ++m_missingGlyphs;
            return;
        }
        const std::optional<MostUsedToken> token = emoji_picker::parseMostUsedToken(entry);
        if (!token) {
            p.setPen(AppColors::onSurface70());
            p.drawText(box, Qt::AlignCenter, QStringLiteral("?"));
            return;
        }
        const bool blocked = m_blocked && m_blocked(entry);
        CustomCellSpec spec{token->id, token->name, token->serverId, token->animated, nullptr};
        if (blocked)
            p.setOpacity(kLockedOpacity);
        m_art.paint(p, box, spec, kCustomSize);
        p.setOpacity(1.0);
        if (blocked)
            paintLockBadge();
        return;
    }
    i -= int(section.mostUsed.size());
    if (i < section.customEmojis.size()) {
        const CustomEmoji &emoji = section.customEmojis[i];
        CustomCellSpec spec{emoji.id(), emoji.name(), section.serverId, emoji.animated(), &emoji};
        if (section.locked)
            p.setOpacity(kLockedOpacity);
        m_art.paint(p, box, spec, kCustomSize);
        // The painter is shared by the cells that follow, so the fading has to end here.
        p.setOpacity(1.0);
        if (section.locked)
            paintLockBadge();
        return;
    }
    i -= int(section.customEmojis.size());
    if (i < section.unicodeEmojis.size() &&
        !m_art.glyphs().paint(&p, box, section.unicodeEmojis[i].text, kUnicodeFontSize))
        ++m_missingGlyphs;
}

void EmojiPickerGrid::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The cell size depends on the width alone; a change of height moves just the end of the
    // scroll range.
    if (viewport()->width() != m_layoutWidth)
        relayout();
    else
        updateScrollRange();
}

void EmojiPickerGrid::scrollContentsBy(int, int dy)
{
    // The bar already has its new value here. The pixels are moved first, and setHovered() then
    // finds the old cell's rectangle at its new place.
    viewport()->scroll(0, dy);
    // The cell under a still pointer changes as the content moves.
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    if (viewport()->rect().contains(pos) && viewport()->underMouse())
        setHovered(cellAt(pos));
}

void EmojiPickerGrid::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(cellAt(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void EmojiPickerGrid::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = cellAt(event->position().toPoint());
    QAbstractScrollArea::mousePressEvent(event);
}

void EmojiPickerGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const EmojiCellRef cell = cellAt(event->position().toPoint());
        const EmojiCellRef pressed = m_pressed;
        m_pressed = {};
        // Two invalid references compare equal, so a press and release on gaps would pass as a
        // click without the isValid() test.
        if (cell.isValid() && cell == pressed) {
            Q_EMIT cellClicked(cell);
            return;
        }
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void EmojiPickerGrid::leaveEvent(QEvent *event)
{
    setHovered({});
    QAbstractScrollArea::leaveEvent(event);
}

bool EmojiPickerGrid::viewportEvent(QEvent *event)
{
    // Leaving the viewport is reported here, while leaveEvent() serves the frame. When both come,
    // setHovered() ignores the second.
    if (event->type() == QEvent::Leave)
        setHovered({});
    return QAbstractScrollArea::viewportEvent(event);
}

void EmojiPickerGrid::changeEvent(QEvent *event)
{
    // Colours and the empty-line text are read during each paint, so a repaint renews them.
    // Section labels and m_emptyText are stored and have to be set again by the owner.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        viewport()->update();
    QAbstractScrollArea::changeEvent(event);
}
