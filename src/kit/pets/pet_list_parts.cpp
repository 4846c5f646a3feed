/*
 * Supplies the pieces pet lists are built from: a bordered card that stacks rows, the tappable row
 * itself, and small painted parts such as the tile, the check, the dashed border and the speech
 * bubble. The card lays out its rows with thin spacer widgets between them and paints the divider
 * lines itself at those places. Colours are fetched from the theme while painting, so a repaint
 * picks up a changed palette, except where a caller fixes the dashed border's colour. The tile's
 * colour and initial come from its text alone.
 */
#include "kit/pets/pet_list_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <array>

#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_glyphs.h"

namespace {

constexpr qreal kCardRadius = 18;
constexpr qreal kTileRadius = 14;
constexpr int kRowGap = 14;  // px between the row's parts
constexpr int kRowPadV = 10; // px above and below
constexpr int kRowPad = 16;  // px at the sides
constexpr int kRowPadCompact = 14;
constexpr Glyph kCheckGlyph{0xe5ca};

constexpr std::array<QRgb, 10> kTilePalette{0xFF4FC3F7, 0xFFFF8A65, 0xFF81C784, 0xFFBA68C8, 0xFFFFD54F,
                                            0xFF4DB6AC, 0xFFF06292, 0xFFAED581, 0xFF7986CB, 0xFFFFB74D};

} // namespace

namespace PetType {

TextStyleSpec rowTitle()
{
    TextStyleSpec s;
    s.size = 15;
    s.weight = 700;
    return s;
}

TextStyleSpec rowNote()
{
    TextStyleSpec s;
    s.size = 13;
    s.weight = 500;
    s.lineHeight = 1.35;
    return s;
}

QColor strongText()
{
    return AppColors::pick(Qt::white, QColor(0x1E, 0x1F, 0x22));
}

} // namespace PetType

// PetSheetHandle -----------------------------------------------------------------------------

PetSheetHandle::PetSheetHandle(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(5);
}

void PetSheetHandle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::onSurface24());
    p.drawRoundedRect(QRectF((width() - 44) / 2.0, 0, 44, 5), 3, 3);
}

// PetListCard --------------------------------------------------------------------------------

PetListCard::PetListCard(const QList<QWidget *> &rows, QWidget *parent) : QWidget(parent), m_rows(rows)
{
    auto *layout = new QVBoxLayout(this);
    // Keeps the rows off the 1 px border the card paints around its edge.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            // Only reserves a pixel of height and paints nothing itself; three rows get two of
            // these.
            auto *divider = new QWidget(this);
            divider->setObjectName(QStringLiteral("pet_list_divider"));
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(false);
            divider->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_dividers.append(divider);
            layout->addWidget(divider);
        }
        layout->addWidget(rows.at(i));
    }
}

void PetListCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath card;
    card.addRoundedRect(box, kCardRadius, kCardRadius);
    p.fillPath(card, AppColors::cardBackground());
    // The rows' selection tints stay inside the rounded corners.
    p.setClipPath(card);
    // The dividers are direct children, so their geometry is already in the card's coordinates.
    for (QWidget *divider : m_dividers)
        p.fillRect(divider->geometry(), AppColors::divider());
    // The clip edge runs along the middle of the border line, so it has to go first or the outer
    // half of the border would be cut off.
    p.setClipping(false);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(card);
}

// PetListRow ---------------------------------------------------------------------------------

PetListRow::PetListRow(const QString &title, const QString &note, QWidget *leading, QWidget *trailing, bool selected,
                       std::function<void()> onTap, bool compact, QWidget *parent)
    : QAbstractButton(parent), m_selected(selected), m_onTap(std::move(onTap))
{
    setMinimumHeight(kMinHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *row = new QHBoxLayout(this);
    const int side = compact ? kRowPadCompact : kRowPad;
    row->setContentsMargins(side, kRowPadV, side, kRowPadV);
    row->setSpacing(kRowGap);
    if (leading)
        row->addWidget(leading, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = new KitText(title, PetType::rowTitle(), &PetType::strongText, KitText::Mode::elide, this);
    texts->addWidget(m_title);
    if (!note.isEmpty()) {
        m_note = new KitText(note, PetType::rowNote(), &AppColors::textSecondary, KitText::Mode::wrap, this);
        // Room for two lines at the font's own spacing plus 6 px: a spacing of 16 gives 38.
        m_note->setMaximumHeight(QFontMetrics(PetType::rowNote().font()).lineSpacing() * 2 + 6);
        texts->addWidget(m_note);
    }
    auto *middle = new QWidget(this);
    middle->setLayout(texts);
    // Lets presses on the text reach the row, which is the button.
    middle->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(middle, 1, Qt::AlignVCenter);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    // Whether a tap function was given decides if the row is interactive at all; painting checks
    // it again for the hover fill and the focus ring.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        connect(this, &QAbstractButton::clicked, this, [this] { m_onTap(); });
    } else {
        setFocusPolicy(Qt::NoFocus);
        // This also holds for child widgets, so the leading and trailing parts of such a row get
        // no mouse events either.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setAccessibleName(note.isEmpty() ? title : title + QStringLiteral(", ") + note);
    setCheckable(false);
}

void PetListRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QSize PetListRow::sizeHint() const
{
    const QSize hint = layout() ? layout()->sizeHint() : QSize(200, kMinHeight);
    // A lone title can need less than the minimum height, so the layout's height is raised to it
    // here and in minimumSizeHint.
    return {hint.width(), std::max(kMinHeight, hint.height())};
}

QSize PetListRow::minimumSizeHint() const
{
    const QSize hint = layout() ? layout()->minimumSize() : QSize(0, kMinHeight);
    return {hint.width(), std::max(kMinHeight, hint.height())};
}

void PetListRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor fill = Qt::transparent;
    // Selection goes first, so a selected row does not change its fill under the mouse.
    if (m_selected) {
        fill = AppColors::primary();
        fill.setAlphaF(0.2);
    } else if (m_onTap && (isDown() || underMouse())) {
        fill = AppColors::hover();
    }
    if (fill.alpha() > 0)
        p.fillRect(rect(), fill);
    if (hasFocus() && m_onTap) {
        p.setPen(QPen(AppColors::primary(), 2));
        // The 2 px pen is centred on its path; an inset of 1 keeps the whole ring inside the row.
        p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

// PetPickedCheck -----------------------------------------------------------------------------

PetPickedCheck::PetPickedCheck(QWidget *parent) : QWidget(parent)
{
    setFixedSize(22, 22);
}

void PetPickedCheck::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    glyph::paint(&p, QRectF(rect()), kCheckGlyph, 22, AppColors::primaryLight());
}

// PetServerTile ------------------------------------------------------------------------------

QColor petServerTileColor(const QString &text)
{
    // Adds up the UTF-16 units, so a text gets the same colour on every run. "AB" gives 65 + 66 =
    // 131, and 131 % 10 = 1 picks the second entry. Texts with the same letters in another order
    // share a colour, and an empty text takes the first.
    quint64 sum = 0;
    for (QChar unit : text)
        sum += unit.unicode();
    return QColor::fromRgba(kTilePalette[sum % kTilePalette.size()]);
}

QString petServerTileInitial(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("?");
    // Takes the first whole grapheme, so an emoji stored as a surrogate pair or a letter with a
    // combining mark is not cut in half. Upper-casing may lengthen it: "ß" becomes "SS".
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = graphemes.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}

int petServerTileFontPx(int size)
{
    return size >= 44 ? 17 : 16;
}

void paintPetServerTile(QPainter *painter, const QRectF &box, const QString &text)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor fill = petServerTileColor(text);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(box, kTileRadius, kTileRadius);
    QFont font;
    // The width is cut to whole pixels before the size is chosen: 44 gives a 17 px font, 43.5
    // counts as 43 and gives 16.
    font.setPixelSize(petServerTileFontPx(int(box.width())));
    font.setWeight(QFont::Black);
    painter->setFont(font);
    painter->setPen(AppColors::onFill(fill));
    painter->drawText(box, Qt::AlignCenter, petServerTileInitial(text));
    painter->restore();
}

PetServerTile::PetServerTile(const QString &text, int size, QWidget *parent)
    : QWidget(parent), m_text(text), m_size(size)
{
    setFixedSize(size, size);
    setAccessibleName(text);
}

void PetServerTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintPetServerTile(&p, QRectF(rect()), m_text);
}

// PetDashedBorder ----------------------------------------------------------------------------

namespace {

// The outline over the child: it takes no clicks.
class DashedOutline final : public QWidget
{
public:
    explicit DashedOutline(PetDashedBorder *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Radius and colour are asked of the owner on each paint, so the outline keeps no copy
        // that could go stale.
        paintPetDashedRect(&p, QRectF(rect()), m_owner->radius(), m_owner->color());
    }

private:
    // Also this widget's parent, which deletes it, so the pointer stays valid for the outline's
    // lifetime.
    PetDashedBorder *m_owner;
};

} // namespace

PetDashedBorder::PetDashedBorder(QWidget *child, qreal radius, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_radius(radius), m_color(color)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Kept out of the layout so that it can lie over the child instead of taking a place beside
    // it; resizeEvent therefore has to give it its size.
    m_outline = new DashedOutline(this);
    m_outline->raise();
}

QColor PetDashedBorder::color() const
{
    // Without a fixed colour the theme is asked on every call, which happens while painting.
    return m_color.value_or(AppColors::onSurface24());
}

void PetDashedBorder::resizeEvent(QResizeEvent *)
{
    m_outline->setGeometry(rect());
    m_outline->raise();
}

// PetBubble ----------------------------------------------------------------------------------

namespace {

// Used for both measuring and drawing, so that the width worked out in sizeHint fits the text that
// is painted.
QFont bubbleFont()
{
    QFont f;
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    return f;
}

} // namespace

PetBubble::PetBubble(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PetBubble::setText(const QString &text)
{
    m_text = text;
    // The width is fixed to the size hint, so the layout has to be told that the hint changed; a
    // repaint alone would draw the new text in the old width.
    updateGeometry();
    update();
}

QSize PetBubble::sizeHint() const
{
    // A text 40.3 px wide is rounded up to 41 and gives a bubble of 71. Painting takes off half a
    // pixel and then 14 px on both sides, which leaves 42 for the text.
    return {int(std::ceil(QFontMetricsF(bubbleFont()).horizontalAdvance(m_text))) + 28 + 2, kHeight};
}

void PetBubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Corners of 14, the bottom start one 4 (the side the bubble points from).
    const qreal big = 14, small = 4;
    const qreal bl = rtl ? big : small, br = rtl ? small : big;
    QPainterPath path;
    // Runs clockwise from just after the top left corner. Each curve uses the box's corner as its
    // control point and ends as far past it as it began before it.
    path.moveTo(r.left() + big, r.top());
    path.lineTo(r.right() - big, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + big));
    path.lineTo(r.right(), r.bottom() - br);
    path.quadTo(r.bottomRight(), QPointF(r.right() - br, r.bottom()));
    path.lineTo(r.left() + bl, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - bl));
    path.lineTo(r.left(), r.top() + big);
    path.quadTo(r.topLeft(), QPointF(r.left() + big, r.top()));
    path.closeSubpath();
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::cardBackground());
    p.drawPath(path);
    p.setPen(PetType::strongText());
    p.setFont(bubbleFont());
    // The same 14 px sides that sizeHint adds to the text width.
    p.drawText(r.adjusted(14, 0, -14, 0), Qt::AlignCenter, m_text);
}
