/*
 * Shows the selected item on a figure with the action that fits it, above a row of shelf tabs. The
 * owner pushes state in through setPreview and setShelves; presses go out as signals and change no
 * preview here. The constructor builds every widget once, and later calls only show, hide, fill or
 * turn them. The block keeps a copy of the preview because paintEvent takes the panel's colours
 * from it, and the figure keeps its own for drawing.
 */
#include "features/forge/forge_pinned.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "features/forge/forge_art.h"

namespace {

// From this width the figure and the actions stand side by side.
constexpr int kSideBySide = 520;
// Holds the panel's height up when only the short prompt is visible.
constexpr int kPanelMinH = 220;

QString number(qint64 n)
{
    return QLocale().toString(n);
}

// Translation keys of the tab captions. They are separate from shelfName, which serves the object
// names.
const char *shelfTitleKey(forge::Shelf shelf)
{
    switch (shelf) {
    case forge::Shelf::hats:
        return "forge_shelf_hats";
    case forge::Shelf::weapons:
        return "forge_shelf_weapons";
    case forge::Shelf::vehicles:
        return "forge_shelf_vehicles";
    }
    return "";
}

} // namespace

namespace forge {

PreviewFigure::PreviewFigure(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(200, 200);
}

void PreviewFigure::setPreview(const Preview &preview)
{
    m_preview = preview;
    // The object name follows what is drawn, so a lookup by name can tell the vehicle view from
    // the avatar. With nothing selected it is the avatar.
    setObjectName(preview.selected && preview.selected->isVehicle() ? QStringLiteral("forge_preview_vehicle")
                                                                    : QStringLiteral("forge_preview_avatar"));
    update();
}

void PreviewFigure::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The offsets below are fixed pixels around the centre and count on the minimum size of 200 by
    // 200; the figures don't grow with the widget.
    const QPointF c = rect().center();
    if (m_preview.selected && m_preview.selected->isVehicle()) {
        // The vehicle under a small rider.
        paintKindArt(p, QStringLiteral("vehicle"), m_preview.selected->ref(), QRectF(c.x() - 80, c.y() - 30, 160, 110));
        // Drawn after the vehicle so that the rider lies on top: its box ends 26 above the centre,
        // 4 px into the vehicle's box. The rider keeps the hat but is given no weapon.
        paintFigure(p, QRectF(c.x() - 26, c.y() - 78, 52, 52), m_preview.myName, m_preview.hatId, std::nullopt);
        return;
    }
    // The avatar of radius 58 with room for the hat above and the weapon beside it.
    paintFigure(p, QRectF(c.x() - 58, c.y() - 40, 116, 116), m_preview.myName, m_preview.hatId, m_preview.weaponId);
}

PinnedBlock::PinnedBlock(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("forge_pinned"));
    // The background is filled in paintEvent instead.
    setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 8);
    outer->setSpacing(12);
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("forge_preview"));
    m_panel->setMinimumHeight(kPanelMinH);
    m_panelLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_panel);
    m_panelLayout->setContentsMargins(20, 16, 20, 16);
    m_panelLayout->setSpacing(24);
    m_figure = new PreviewFigure(m_panel);
    // The figure has stretch 0 and the actions 1, so extra width goes to the text and buttons.
    m_panelLayout->addWidget(m_figure, 0, Qt::AlignCenter);
    auto *actions = new QVBoxLayout;
    actions->setSpacing(6);
    m_pick = new QLabel(i18n::tr(QStringLiteral("forge_pick_something")), m_panel);
    m_pick->setWordWrap(true);
    m_rarity = new QLabel(m_panel);
    m_name = new QLabel(m_panel);
    m_name->setObjectName(QStringLiteral("forge_preview_name"));
    QFont big = m_name->font();
    big.setPixelSize(36);
    big.setWeight(QFont::Black);
    m_name->setFont(big);
    m_name->setWordWrap(true);
    m_wearing = new QLabel(i18n::tr(QStringLiteral("forge_wearing")), m_panel);
    m_wearing->setObjectName(QStringLiteral("forge_preview_wearing"));
    m_buy = new QPushButton(m_panel);
    m_buy->setObjectName(QStringLiteral("forge_buy"));
    m_buy->setMinimumHeight(52);
    m_wear = new QPushButton(i18n::tr(QStringLiteral("forge_wear")), m_panel);
    m_wear->setObjectName(QStringLiteral("forge_wear"));
    m_note = new QLabel(m_panel);
    m_note->setObjectName(QStringLiteral("forge_preview_note"));
    // Signals joined to signals: the block only passes the press on, and what follows is up to its
    // listener.
    connect(m_buy, &QPushButton::clicked, this, &PinnedBlock::buyPressed);
    connect(m_wear, &QPushButton::clicked, this, &PinnedBlock::wearPressed);
    actions->addWidget(m_pick);
    actions->addWidget(m_rarity, 0, Qt::AlignLeading);
    actions->addWidget(m_name);
    actions->addSpacing(16);
    // Label, buttons and note share one row. Hidden ones take no room, so setPreview changes the
    // row just by visibility.
    m_actionRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_actionRow->setSpacing(14);
    m_actionRow->addWidget(m_wearing);
    m_actionRow->addWidget(m_buy);
    m_actionRow->addWidget(m_wear);
    m_actionRow->addWidget(m_note);
    m_actionRow->addStretch(1);
    actions->addLayout(m_actionRow);
    actions->addStretch(1);
    m_panelLayout->addLayout(actions, 1);
    outer->addWidget(m_panel);

    m_tabs = new QHBoxLayout;
    m_tabs->setSpacing(8);
    // The shelf's enum value is the index into m_shelfButtons, so a new shelf needs a larger array
    // as well as an entry in kShelves.
    for (Shelf shelf : kShelves) {
        auto *tab = new QPushButton(i18n::tr(QString::fromLatin1(shelfTitleKey(shelf))), this);
        tab->setObjectName(QStringLiteral("forge_shelf_") + shelfName(shelf));
        tab->setCheckable(true);
        // The shelf is captured by value because the loop variable is gone by the time of a click.
        connect(tab, &QPushButton::clicked, this, [this, shelf] { emit shelfPicked(shelf); });
        m_shelfButtons[int(shelf)] = tab;
        m_tabs->addWidget(tab);
    }
    m_tabs->addStretch(1);
    outer->addLayout(m_tabs);
    // Puts the block in its nothing-selected state. It must come last, since it touches the
    // figure, the labels and the buttons made above.
    setPreview({});
}

void PinnedBlock::setShelves(Shelf current, bool vehicles)
{
    for (Shelf shelf : kShelves) {
        QPushButton *tab = m_shelfButtons[int(shelf)];
        // A click toggles a checkable button by itself; this sets every tab's mark again from the
        // current shelf.
        tab->setChecked(shelf == current);
        // The current tab is filled; the others sit on the card background with an outline.
        tab->setStyleSheet(shelf == current
                               ? QString()
                               : QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                                "border-radius: 10px; padding: 6px 14px; }")
                                     .arg(AppColors::cardBackground().name(), AppColors::textBright().name(),
                                          AppColors::divider().name()));
        // Only the vehicles tab can be hidden.
        tab->setVisible(shelf != Shelf::vehicles || vehicles);
    }
}

void PinnedBlock::setPreview(const Preview &preview)
{
    m_preview = preview;
    m_figure->setPreview(preview);
    const bool any = preview.selected.has_value();
    m_pick->setVisible(!any);
    m_rarity->setVisible(any);
    m_name->setVisible(any);
    // Owned and worn choose one of three states: not owned shows the buy button with its note,
    // owned but not worn the wear button, owned and worn the label alone.
    m_wearing->setVisible(any && preview.owned && preview.worn);
    m_buy->setVisible(any && !preview.owned);
    m_note->setVisible(any && !preview.owned);
    m_wear->setVisible(any && preview.owned && !preview.worn);
    // Must return before the selected item is read below, as there is none. The hidden labels keep
    // their old text until the next selection.
    if (!any) {
        update();
        return;
    }
    const RewardItem &item = *preview.selected;
    const QColor rarity = rarityColor(item.rarity());
    m_rarity->setText(rarityLabel(item.rarity()));
    QColor pill = rarity;
    pill.setAlphaF(0.18f);
    // The pill's colour is written with its alpha; the plain name() form would drop it and give a
    // solid background.
    m_rarity->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; padding: 2px 8px; }")
            .arg(pill.name(QColor::HexArgb), AppColors::statusText(rarity).name()));
    m_name->setText(nameOf(item));
    const qint64 price = priceOf(item);
    m_buy->setText(i18n::trArgs(QStringLiteral("forge_buy_for"), {{QStringLiteral("price"), number(price)}}));
    // Busy stops both actions, blocked only the buying. A balance below the price does not disable
    // the button.
    m_buy->setEnabled(!preview.busy && !preview.blocked);
    m_wear->setEnabled(!preview.busy);
    // With price 500, a balance of 120 notes 380 to go and one of 800 notes 300 left. An exact
    // match counts as enough and notes 0 left.
    if (preview.balance < price)
        m_note->setText(
            i18n::trArgs(QStringLiteral("forge_to_go"), {{QStringLiteral("n"), number(price - preview.balance)}}));
    else
        m_note->setText(i18n::trArgs(QStringLiteral("forge_left_after"),
                                     {{QStringLiteral("left"), number(preview.balance - price)}}));
    update();
}

void PinnedBlock::resizeEvent(QResizeEvent *)
{
    // At 520 and wider the parts stand in a row, at 519 they stack. The panel and the action row
    // turn together, and only directions and spacing change, so no widget is made again.
    const bool wide = width() >= kSideBySide;
    m_panelLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_panelLayout->setSpacing(wide ? 24 : 14);
    m_actionRow->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void PinnedBlock::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::panelBackground());
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = m_preview.selected ? rarityColor(m_preview.selected->rarity()) : AppColors::primary();
    // The panel's frame is painted here, on the block behind the panel widget, using its geometry.
    // The inset of 0.75 is half the pen's width and keeps the whole stroke inside that rectangle.
    const QRectF panel = QRectF(m_panel->geometry()).adjusted(0.75, 0.75, -0.75, -0.75);
    QLinearGradient glow(panel.topLeft(), panel.topRight());
    QColor soft = border;
    soft.setAlphaF(0.14f);
    glow.setColorAt(0, soft);
    // The same colour at alpha 0, so the glow thins out toward 60% of the width without changing
    // hue.
    soft.setAlphaF(0);
    glow.setColorAt(0.6, soft);
    p.setBrush(glow);
    border.setAlphaF(0.45f);
    p.setPen(QPen(border, 1.5));
    p.drawRoundedRect(panel, 22, 22);
}

} // namespace forge
