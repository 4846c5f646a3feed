/*
 * Builds the hat cards, lays them out in a flow and reports a tap through the caller's callback.
 * The hat cards are made once, in the grid's constructor, and keep one fixed size; afterwards only
 * their ring and check badge change. A tap does not move the mark by itself: the caller answers it
 * with setSelected, which stores the id and re-marks the cards. A card holds just the hat's id and
 * looks the hat up in the catalogue when it needs its name or art.
 */
#include "features/cosmetics/hat_select_grid.h"

#include <QPainter>

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "features/server_settings/flow_layout.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/cosmetics/gear_info_tooltip.h"
#include "kit/cosmetics/item_card_style.h"
#include "kit/cosmetics/worn_painter.h"
#include "kit/theme/app_theme.h"

namespace cosmetics {

namespace {
constexpr Glyph kNoHatCross{0xe5cd};
constexpr double kNoHatRing = 36; // px
constexpr double kNoHatStroke = 1.4;
constexpr double kNoHatCrossPx = 18;
constexpr int kSideMargin = 4; // px inside the card, left and right
constexpr int kTopMargin = 8;  // px, top and bottom
constexpr int kNameGap = 4;    // px between the glyph and the name
constexpr double kNamePx = 12;
constexpr double kLabelPx = 11;

// The hat's preview in `box`: its art, else the older painted shape on a head-sized box.
void paintHatGlyph(QPainter &p, const QRectF &box, const Hat &hat)
{
    if (paintHatPicture(&p, box, hat, HatLayer::preview, AppColors::primary(), AppColors::secondary()))
        return;
    if (const std::optional<hat_art::Hat> painted = hat_art::hatById(hat.id)) {
        // The head's box starts 55% down and runs past the bottom: for a 48 px box at 0 it spans
        // 26.4 to 74.4. The clip ends 4 px outside the box, which is where the name starts, so the
        // overhang cannot cover the text.
        const QRectF head(box.left(), box.top() + box.height() * 0.55, box.width(), box.height());
        p.save();
        p.setClipRect(box.adjusted(-4, -4, 4, 4));
        hat_art::paintHat(&p, head, *painted, hat_art::effectiveTint(std::nullopt), 1, 0, painted->legendary);
        p.restore();
    }
}

// The ring and the cross have fixed sizes around the centre of the box; they do not shrink with it
// as a hat's art does.
void paintNoHat(QPainter &p, const QRectF &box)
{
    const QRectF ring(box.center().x() - kNoHatRing / 2, box.center().y() - kNoHatRing / 2, kNoHatRing, kNoHatRing);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ItemCardStyle::muted(), kNoHatStroke));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    glyph::paint(&p, ring, kNoHatCross, kNoHatCrossPx, ItemCardStyle::muted());
    p.restore();
}
} // namespace

// ---- HatSelectCard

HatSelectCard::HatSelectCard(std::optional<QString> hatId, int width, QWidget *parent)
    : QAbstractButton(parent), m_hatId(std::move(hatId)), m_width(width)
{
    setObjectName(m_hatId ? QStringLiteral("hat_card_") + *m_hatId : QStringLiteral("hat_card_none"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setAccessibleName(name());
}

// An id the catalogue lacks reads as "No hat", the same as a card without an id. The grid filters
// such ids out before it makes a card.
QString HatSelectCard::name() const
{
    if (const Hat *hat = hatById(m_hatId))
        return hatDisplayName(*hat);
    return i18n::tr(QStringLiteral("reward_no_hat"));
}

// A width of 92 gives 92 / 0.76 = 121.05, so the card is 121 px high.
QSize HatSelectCard::sizeHint() const
{
    return QSize(m_width, int(std::lround(m_width / kAspect)));
}

// The grid calls this on all its hat cards at every change of selection; the early return keeps
// the repaint to those whose state flips.
void HatSelectCard::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    update();
}

void HatSelectCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card(rect());
    ItemCardStyle::paintDecoration(p, card);

    const QRectF inner = card.adjusted(kSideMargin, kTopMargin, -kSideMargin, -kTopMargin);
    const QFont nameFont = TextStyleSpec{kNamePx, 700}.font();
    const double nameHeight = QFontMetricsF(nameFont).height();
    const double labelHeight = QFontMetricsF(TextStyleSpec{kLabelPx, 700}.font()).height();
    // The two text lines take their height first and the glyph gets what is left, from 0 up to 48
    // px. With 105 px inside and lines of 15 and 14 px, 72 px are left, the glyph stays at 48, and
    // the spare 24 px are split evenly above and below by the line that follows.
    const double glyphSide =
        std::max(0.0, std::min<double>(kGlyph, inner.height() - kNameGap - nameHeight - labelHeight));
    const double top = inner.top() + (inner.height() - glyphSide - kNameGap - nameHeight - labelHeight) / 2;
    const QRectF glyphBox(inner.center().x() - glyphSide / 2, top, glyphSide, glyphSide);
    const Hat *hat = hatById(m_hatId);
    if (hat)
        paintHatGlyph(p, glyphBox, *hat);
    else
        paintNoHat(p, glyphBox);

    const QRectF nameBox(inner.left(), glyphBox.bottom() + kNameGap, inner.width(), nameHeight);
    p.setFont(nameFont);
    p.setPen(AppColors::onSurface());
    p.drawText(nameBox, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(nameFont).elidedText(name(), Qt::ElideRight, nameBox.width()));
    // "No hat" keeps an empty line where a hat has its rarity, so both are as tall.
    if (hat) {
        const QString rarity = i18n::tr(QStringLiteral("reward_rarity_") + nameOf(hat->rarity)).toUpper();
        ItemCardStyle::paintRarityLabel(p, QRectF(inner.left(), nameBox.bottom(), inner.width(), labelHeight), rarity,
                                        AppColors::statusText(QColor::fromRgba(rarityColour(hat->rarity))));
    }
    // The ring and the badge come last so that they lie over the art and the text.
    ItemCardStyle::paintRing(p, card, m_marked);
    if (m_marked)
        ItemCardStyle::paintCheckBadge(p, card, layoutDirection() == Qt::RightToLeft);
}

// ---- HatSelectGrid

HatSelectGrid::HatSelectGrid(const QStringList &hatIds, std::optional<QString> selected, OnSelect onSelect,
                             Options options, QWidget *parent)
    : QWidget(parent), m_onSelect(std::move(onSelect)), m_selected(std::move(selected)),
      m_flow(new FlowLayout(this, kGap)), m_cellWidth(std::max(1, options.maxCellWidth))
{
    setObjectName(QStringLiteral("hat_select_grid"));
    m_flow->setContentsMargins(0, 0, 0, 0);
    if (options.noHatCard) {
        m_none = new HatSelectCard(std::nullopt, m_cellWidth, this);
        addCard(m_none, std::nullopt);
    }
    for (const QString &id : hatIds) {
        // m_cards doubles as the set of ids already placed: for a, b, a the second a is skipped,
        // so m_hats becomes a, b and each id has one card.
        if (!hatById(id) || m_cards.contains(id))
            continue;
        auto *card = new HatSelectCard(id, m_cellWidth, this);
        m_cards.insert(id, card);
        m_hats << id;
        addCard(card, options.notes.contains(id) ? std::optional<QString>(options.notes.value(id)) : std::nullopt);
    }
    // Reparenting hands these widgets to the grid, which deletes them with itself. They get no tap
    // handler here and mark() leaves them alone.
    for (QWidget *extra : options.extra) {
        extra->setParent(this);
        m_flow->addWidget(extra);
    }
    // The initial selection can be shown only now that the cards exist.
    mark();
}

void HatSelectGrid::addCard(HatSelectCard *card, const std::optional<QString> &note)
{
    m_flow->addWidget(card);
    const std::optional<QString> id = card->hatId();
    // The lambda keeps its own copy of the id and reads m_onSelect at the time of the tap; with an
    // empty callback a tap does nothing.
    const auto choose = [this, id] {
        if (m_onSelect)
            m_onSelect(id);
    };
    connect(card, &QAbstractButton::clicked, this, choose);
    // A hat explains itself on hover or tap; its panel takes the tap, so it reports the choice.
    if (id)
        new GearInfoTooltip(card, GearRef::of(QStringLiteral("hat"), *id), std::nullopt, note, true, choose);
}

HatSelectCard *HatSelectGrid::card(const std::optional<QString> &hatId) const
{
    return hatId ? m_cards.value(*hatId) : m_none;
}

void HatSelectGrid::setSelected(const std::optional<QString> &hatId)
{
    m_selected = hatId;
    mark();
}

// Without a selection "No hat" is marked, if it is shown. A selected id that has no card here
// marks nothing, as an empty m_selected equals no key and "No hat" needs it empty.
void HatSelectGrid::mark()
{
    if (m_none)
        m_none->setMarked(!m_selected);
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it)
        it.value()->setMarked(m_selected == it.key());
}

int HatSelectGrid::heightForWidth(int width) const
{
    return m_flow->heightForWidth(width);
}

QSize HatSelectGrid::sizeHint() const
{
    // The preferred width assumes three cells in a row: 3 * 92 + 2 * 10 = 296 px at the default
    // cell width. The height is what the flow needs at that width, so it follows the number of
    // rows.
    const int columns = 3;
    const int width = columns * m_cellWidth + (columns - 1) * kGap;
    return QSize(width, heightForWidth(width));
}

} // namespace cosmetics
