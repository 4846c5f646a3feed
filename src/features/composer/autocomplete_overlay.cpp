#include "features/composer/autocomplete_overlay.h"

#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

#include "core/composer/emoji_objects.h"
#include "core/context/ui_services.h"
#include "core/theme/app_colors.h"

namespace {

constexpr int kAutocompleteOverlayRadius = 6;
constexpr int kPadding = 12;
constexpr int kLeadPixelSize = 18;

bool isOneEmoji(const QString &text)
{
    const QList<composer::EmojiSpan> spans = composer::emojiSpans(text);
    return spans.size() == 1 && spans.front().start == 0 && spans.front().length == text.size();
}

} // namespace

AutocompleteOverlay::AutocompleteOverlay(QString objectName, int headerHeight, int rowHeight, int maxVisible)
    : m_headerHeight(headerHeight), m_rowHeight(rowHeight), m_maxVisible(maxVisible)
{
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    hide();
}

void AutocompleteOverlay::showRows(QWidget *anchor, const QString &header, const QList<OverlayRow> &rows, int selected)
{
    if (!anchor || !anchor->window())
        return;
    m_anchor = anchor;
    if (parentWidget() != anchor->window())
        setParent(anchor->window());
    m_header = header;
    m_rows = rows;
    m_emojiLeads.clear();
    m_emojiLeads.reserve(rows.size());
    for (const OverlayRow &row : rows)
        m_emojiLeads.append(m_glyphs && isOneEmoji(row.lead));
    m_selected = std::clamp(selected, 0, std::max(0, int(rows.size()) - 1));
    scrollSelectedIntoView();
    place();
    show();
    raise();
    update();
}

void AutocompleteOverlay::setGlyphs(std::shared_ptr<EmojiGlyphs> glyphs)
{
    if (glyphs == m_glyphs)
        return;
    disconnect(m_glyphsReady);
    m_glyphs = std::move(glyphs);
    if (m_glyphs)
        m_glyphsReady = connect(m_glyphs.get(), &EmojiGlyphs::glyphsReady, this, [this] {
            if (isVisible())
                update();
        });
    m_emojiLeads.clear();
    for (const OverlayRow &row : std::as_const(m_rows))
        m_emojiLeads.append(m_glyphs && isOneEmoji(row.lead));
}

void AutocompleteOverlay::dismiss()
{
    hide();
    m_rows.clear();
    m_selected = 0;
    m_scroll = 0;
}

void AutocompleteOverlay::setSelected(int index)
{
    if (m_rows.isEmpty())
        return;
    m_selected = std::clamp(index, 0, int(m_rows.size()) - 1);
    scrollSelectedIntoView();
    update();
}

void AutocompleteOverlay::scrollSelectedIntoView()
{
    const int visible = m_maxVisible * m_rowHeight;
    const int top = m_selected * m_rowHeight;
    if (top < m_scroll)
        m_scroll = top;
    else if (top + m_rowHeight > m_scroll + visible)
        m_scroll = top + m_rowHeight - visible;
    const int maxScroll = std::max(0, int(m_rows.size()) * m_rowHeight - visible);
    m_scroll = std::clamp(m_scroll, 0, maxScroll);
}

void AutocompleteOverlay::place()
{
    if (!m_anchor || !parentWidget())
        return;
    const QPoint topLeft = m_anchor->mapTo(parentWidget(), QPoint(0, 0));
    const int visibleRows = std::clamp(int(m_rows.size()), 1, m_maxVisible);
    const int height = (m_header.isEmpty() ? 0 : m_headerHeight) + visibleRows * m_rowHeight;
    setGeometry(topLeft.x(), std::max(0, topLeft.y() - kGap - height), m_anchor->width(), height);
}

int AutocompleteOverlay::rowAt(int y) const
{
    const int top = m_header.isEmpty() ? 0 : m_headerHeight;
    if (y < top)
        return -1;
    const int index = (y - top + m_scroll) / m_rowHeight;
    return index < m_rows.size() ? index : -1;
}

void AutocompleteOverlay::mousePressEvent(QMouseEvent *event)
{
    const int index = rowAt(int(event->position().y()));
    if (index >= 0 && event->button() == Qt::LeftButton)
        Q_EMIT rowActivated(index);
    event->accept();
}

void AutocompleteOverlay::mouseMoveEvent(QMouseEvent *event)
{
    const int index = rowAt(int(event->position().y()));
    if (index >= 0 && index != m_selected) {
        m_selected = index;
        update();
    }
}

void AutocompleteOverlay::wheelEvent(QWheelEvent *event)
{
    const int visible = m_maxVisible * m_rowHeight;
    const int maxScroll = std::max(0, int(m_rows.size()) * m_rowHeight - visible);
    m_scroll = std::clamp(m_scroll - event->angleDelta().y() / 3, 0, maxScroll);
    update();
    event->accept();
}

void AutocompleteOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kAutocompleteOverlayRadius, kAutocompleteOverlayRadius);
    p.fillPath(card, AppColors::cardBackground());
    p.setPen(AppColors::divider());
    p.drawPath(card);
    p.setClipPath(card);

    int y = 0;
    if (!m_header.isEmpty()) {
        QFont font = p.font();
        font.setPixelSize(11);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.setPen(AppColors::textSecondary());
        p.drawText(QRect(kPadding, 0, width() - 2 * kPadding, m_headerHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   m_header);
        y = m_headerHeight;
    }
    p.setClipRect(QRect(0, y, width(), height() - y));
    const QFont base = font();
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRect row(0, y + i * m_rowHeight - m_scroll, width(), m_rowHeight);
        if (row.bottom() < y || row.top() > height())
            continue;
        const OverlayRow &r = m_rows[i];
        if (i == m_selected)
            p.fillRect(row, AppColors::selected());
        int x = kPadding;
        if (!r.lead.isEmpty()) {
            const QRect box(x, row.top(), 28, row.height());
            // A ready picture of the emoji is copied; drawing it from the colour font decodes and
            // scales a bitmap at every paint.
            if (!m_emojiLeads.value(i) || !m_glyphs->paint(&p, box, r.lead, kLeadPixelSize)) {
                QFont lead = base;
                lead.setPixelSize(kLeadPixelSize);
                p.setFont(lead);
                p.setPen(AppColors::textSecondary());
                p.drawText(box, Qt::AlignCenter, r.lead);
            }
            x += 36;
        }
        int usageWidth = 0;
        if (!r.usage.isEmpty() && r.usage != r.title && width() >= 520) {
            p.setFont(mono);
            usageWidth = std::min(p.fontMetrics().horizontalAdvance(r.usage), width() / 2);
            p.setPen(AppColors::textTertiary());
            p.drawText(QRect(width() - kPadding - usageWidth, row.top(), usageWidth, row.height()),
                       Qt::AlignVCenter | Qt::AlignRight,
                       p.fontMetrics().elidedText(r.usage, Qt::ElideRight, usageWidth));
        }
        const int textWidth = width() - x - kPadding - (usageWidth ? usageWidth + 8 : 0);
        QFont title = base;
        title.setPixelSize(14);
        title.setWeight(r.accent ? QFont::DemiBold : QFont::Medium);
        p.setFont(title);
        p.setPen(r.accent ? AppColors::primary() : AppColors::onSurface());
        const bool twoLines = !r.subtitle.isEmpty();
        const QRect titleRect(x, row.top() + (twoLines ? 6 : 0), textWidth,
                              twoLines ? row.height() / 2 - 4 : row.height());
        p.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(r.title, Qt::ElideRight, textWidth));
        if (twoLines) {
            QFont sub = base;
            sub.setPixelSize(12);
            p.setFont(sub);
            p.setPen(AppColors::textSecondary());
            p.drawText(QRect(x, row.center().y(), textWidth, row.height() / 2 - 4), Qt::AlignVCenter | Qt::AlignLeft,
                       p.fontMetrics().elidedText(r.subtitle, Qt::ElideRight, textWidth));
        }
    }
}
