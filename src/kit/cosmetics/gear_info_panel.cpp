/*
 * Turns the gear texts of an item into widgets. The panel is filled in its constructor from top to
 * bottom, out of helper widgets that are made without a parent and adopted by the layouts. The
 * button opens a dialog, which wraps such a panel in a scroll area and picks its width from the
 * screen. The bonus chips are painted instead of laid out: one list of chip texts feeds the size
 * hint, the natural width and the painting, so all three have to follow the same spacing.
 */
#include "kit/cosmetics/gear_info_panel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/cosmetics/gear_info.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/glyph.h"

namespace cosmetics {
namespace {

// Code points of the icon font for the names the gear texts use.
Glyph glyphNamed(const QString &name)
{
    // Built on the first call and kept for later ones. A name missing from the table is no error,
    // it falls back to the info sign; a new icon name in the gear texts needs a row here to show
    // its own picture.
    static const QHash<QString, char16_t> codes{
        {QStringLiteral("account_circle_outlined"), 0xe853},
        {QStringLiteral("castle_outlined"), 0xeab1},
        {QStringLiteral("emoji_events_outlined"), 0xea65},
        {QStringLiteral("music_note_outlined"), 0xe405},
        {QStringLiteral("bubble_chart_outlined"), 0xe6dd},
        {QStringLiteral("shield_outlined"), 0xe9e0},
        {QStringLiteral("air"), 0xefd8},
        {QStringLiteral("favorite_border"), 0xe87e},
        {QStringLiteral("healing"), 0xe3f3},
        {QStringLiteral("speed"), 0xe9e4},
        {QStringLiteral("straighten"), 0xe41c},
        {QStringLiteral("bolt"), 0xea0b},
        {QStringLiteral("grass"), 0xf205},
        {QStringLiteral("flash_on"), 0xe3e7},
        {QStringLiteral("fitness_center"), 0xeb43},
    };
    return Glyph{codes.value(name, 0xe88e)}; // info
}

QString css(const QColor &c)
{
    // Keeps the alpha: name() without a format gives only #RRGGBB. Black with an alpha of 128
    // becomes #80000000.
    return c.name(QColor::HexArgb);
}

QLabel *text(const QString &content, const QColor &colour, int px, bool bold = false, bool italic = false)
{
    auto *label = new QLabel(content);
    label->setWordWrap(true);
    // Without this QLabel guesses the format, and content that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(colour)));
    return label;
}

QLabel *capitals(const QString &content, const QColor &colour)
{
    QLabel *label = text(content.toUpper(), colour, 12, true);
    // Starts from the font that text() has set, so that the 12 pixels and the bold weight survive;
    // a fresh QFont would lose them.
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    label->setFont(font);
    return label;
}

// Both widgets come without a parent and the row's layout adopts them. The content gets all the
// spare width, which gives wrapped text its room, and the top alignment keeps the icon beside the
// first line of a longer text.
QWidget *iconRow(QWidget *icon, QWidget *content)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(7);
    h->addWidget(icon, 0, Qt::AlignTop);
    h->addWidget(content, 1);
    return row;
}

} // namespace

GearInfoPanel::GearInfoPanel(const GearRef &ref, const std::optional<QString> &rarityName,
                             const std::optional<QString> &note, int width, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gear_info_") + ref.key());
    setFixedWidth(width);
    // An empty name counts as no name, so the item's own rarity takes over. When that is missing
    // too, m_rarity stays unset and the rarity line is left out.
    if (rarityName && !rarityName->isEmpty())
        m_rarity = rarityName;
    else if (ref.rarity())
        m_rarity = nameOf(*ref.rarity());

    const QColor onSurface = AppColors::onSurface();
    const QColor base = AppColors::textSecondary();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Ties the panel's minimum size to that of its content, so a low dialog scrolls the panel
    // rather than squeezing its rows.
    column->setSizeConstraint(QLayout::SetMinimumSize);

    column->addWidget(text(ref.name(), onSurface, 15, true));
    if (m_rarity) {
        // A name that matches no known rarity is drawn in the colour of common, while its label
        // still looks up the translation under its own name.
        const QColor rarity = QColor::fromRgb(rarityColour(rarityNamed(*m_rarity).value_or(HatRarity::common)));
        column->addWidget(capitals(i18n::tr(QStringLiteral("reward_rarity_") + *m_rarity),
                                   AppColors::isLight() ? AppColors::statusText(rarity) : rarity));
    }
    // A note made of blanks only adds neither its line nor the gap above it.
    if (note && !note->trimmed().isEmpty()) {
        column->addSpacing(4);
        column->addWidget(text(note->trimmed(), base, 12, false, true));
    }
    auto heading = [&](const char *key) {
        column->addSpacing(10);
        column->addWidget(capitals(i18n::tr(QString::fromLatin1(key)), AppColors::textTertiary()));
        column->addSpacing(5);
    };

    heading("gear_used_in");
    for (const GearUseLine &use : gearUseLines(ref)) {
        // Rich text, because the bold, coloured place and the plain rest have to wrap as one
        // label. Both inserted texts are escaped, or a < or & in them would be read as markup.
        // Passing the three strings to a single arg() call fills them in one pass, so a %1 inside
        // a text is not replaced again.
        auto *line =
            new QLabel(QStringLiteral("<span style=\"color:%1; font-weight:bold\">%2&nbsp; </span>%3")
                           .arg(css(onSurface), use.place.toHtmlEscaped(), use.lines.join(u' ').toHtmlEscaped()));
        line->setWordWrap(true);
        QFont font = line->font();
        font.setPixelSize(12);
        line->setFont(font);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(css(base)));
        auto *icon = new GlyphIcon(glyphNamed(use.icon), 15, AppColors::primaryLight());
        icon->setContentsMargins(0, 1, 0, 0);
        column->addWidget(iconRow(icon, line));
        column->addSpacing(5);
    }

    heading("gear_stats");
    const StatPalette palette{!AppColors::isLight(), AppColors::primaryLight()};
    const auto stats = gearStatLines(ref, palette);
    // The stats heading stands even when there is nothing to list, with a sentence in place of the
    // rows. The effects below do the opposite: their heading appears only along with at least one
    // effect.
    if (stats.empty()) {
        column->addWidget(text(i18n::tr(QStringLiteral("gear_no_stats")), base, 12));
    } else {
        column->addWidget(text(i18n::tr(QStringLiteral("hat_bonus_intro")), base, 12));
        column->addSpacing(3);
        for (const GearStatLine &stat : stats) {
            column->addWidget(
                iconRow(new GlyphIcon(glyphNamed(stat.icon), 14, stat.color), text(stat.text, onSurface, 12)));
            column->addSpacing(2);
        }
    }

    const QStringList effects = gearEffectLines(ref);
    if (!effects.isEmpty()) {
        heading("gear_effects");
        const QColor spark = AppColors::isLight() ? QColor(0x6B, 0x4F, 0x14) : QColor(0xE8, 0xC9, 0x8A);
        for (const QString &effect : effects) {
            column->addWidget(iconRow(new SparkIcon(14, spark), text(effect, onSurface, 12)));
            column->addSpacing(2);
        }
    }
}

GearInfoButton::GearInfoButton(const GearRef &ref, const std::optional<QString> &rarityName, QWidget *parent)
    : QPushButton(i18n::tr(QStringLiteral("gear_details")), parent)
{
    setFlat(true);
    setMinimumHeight(30);
    setContentsMargins(6, 0, 6, 0);
    setCursor(Qt::PointingHandCursor);
    // ref and rarityName are captured by value, because what the constructor's references point to
    // may be gone by the time of a click.
    connect(this, &QPushButton::clicked, this, [this, ref, rarityName] { showGearInfo(this, ref, rarityName); });
}

// Returns as soon as the dialog is open, since open() does not wait as exec() would. The pointer
// holds only until the dialog is closed, so a caller that keeps it longer needs a QPointer.
QDialog *showGearInfo(QWidget *parent, const GearRef &ref, const std::optional<QString> &rarityName)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("gear_info_dialog_") + ref.key());
    dialog->setWindowTitle(ref.name());
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 800;
    // Leaves 128 pixels of the screen free, within limits of 200 and 320: a screen 400 wide gives
    // 272, one of 300 gives 200, and the fallback of 800 gives 320.
    const int width = std::clamp(screenWidth - 128, 200, 320);
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the panel, so no parent is passed.
    scroll->setWidget(new GearInfoPanel(ref, rarityName, std::nullopt, width));
    scroll->setMinimumWidth(width + 4);
    auto *buttons = new QDialogButtonBox(dialog);
    // The reject role makes a click emit rejected(), so the button ends the dialog on the same
    // path as Escape.
    QPushButton *close = buttons->addButton(i18n::tr(QStringLiteral("close")), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("gear_info_close"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    dialog->setModal(true);
    dialog->open();
    return dialog;
}

namespace {

struct Chip
{
    HatStatKind kind;
    QString text;
};

// Reach is written as a plus sign and the bare number; the other kinds go through the translated
// hat_stat_pct pattern with the number as v. The list is built anew on each call, so code that
// loops over it by index should fetch it once, as naturalWidth() and paintEvent() do.
std::vector<Chip> chipsOf(const QString &hatId)
{
    std::vector<Chip> chips;
    for (const auto &[kind, value] : hatStatsOf(hatId).entries())
        chips.push_back(
            {kind, kind == HatStatKind::reach
                       ? QStringLiteral("+") + hatStatNumber(value)
                       : i18n::trArgs(QStringLiteral("hat_stat_pct"), {{QStringLiteral("v"), hatStatNumber(value)}})});
    return chips;
}

QFont chipFont(qreal size)
{
    QFont font;
    // A size of 13 gives 11.7 and so 12 pixels. The lower limit of 1 is there because QFont
    // rejects pixel sizes of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(0.9 * size))));
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace

HatBonusChips::HatBonusChips(const QString &hatId, qreal size, QWidget *parent)
    : QWidget(parent), m_hatId(hatId), m_size(size)
{
    setObjectName(QStringLiteral("hat_bonus_") + hatId);
    // A layout may give the row less width than its hint, which paintEvent() answers by scaling;
    // the height stays at the hint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QStringList HatBonusChips::chipTexts() const
{
    QStringList out;
    for (const Chip &chip : chipsOf(m_hatId))
        out << chip.text;
    return out;
}

// Adds up the same steps that paintEvent() takes. With a size of 20 and texts 30 and 40 wide, the
// first chip takes 20 + 3 + 30 = 53 and the second 9 + 20 + 3 + 40 = 72, together 125. A factor
// changed in only one of the two places would put the row off centre or past the edge.
qreal HatBonusChips::naturalWidth() const
{
    const QFontMetricsF metrics(chipFont(m_size));
    qreal width = 0;
    const auto chips = chipsOf(m_hatId);
    for (size_t i = 0; i < chips.size(); ++i)
        width += (i ? 0.45 * m_size : 0) + m_size + 0.15 * m_size + metrics.horizontalAdvance(chips[i].text);
    return width;
}

QSize HatBonusChips::sizeHint() const
{
    if (chipsOf(m_hatId).empty())
        return {0, 0};
    return {int(std::ceil(naturalWidth())), int(std::ceil(m_size * 1.1))};
}

void HatBonusChips::paintEvent(QPaintEvent *)
{
    const auto chips = chipsOf(m_hatId);
    if (chips.empty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal natural = naturalWidth();
    // Shrinks but does not enlarge. A natural width of 125 in a widget of 100 gives 0.8 and fills
    // it exactly; in a widget of 145 the scale stays 1 and the row starts at 10.
    const qreal scale = natural > width() && natural > 0 ? width() / natural : 1.0;
    const qreal height = m_size * 1.1;
    p.translate((width() - natural * scale) / 2, (this->height() - height * scale) / 2);
    p.scale(scale, scale);
    const QFont font = chipFont(m_size);
    const QFontMetricsF metrics(font);
    const StatPalette palette{!AppColors::isLight(), AppColors::primaryLight()};
    qreal x = 0;
    for (size_t i = 0; i < chips.size(); ++i) {
        if (i)
            x += 0.45 * m_size;
        glyph::paint(&p, QRectF(x, (height - m_size) / 2, m_size, m_size), glyphNamed(hatStatIcon(chips[i].kind)),
                     m_size, hatStatColor(chips[i].kind, palette));
        x += m_size + 0.15 * m_size;
        p.setFont(font);
        p.setPen(AppColors::onSurfaceAlpha(0.85));
        const qreal w = metrics.horizontalAdvance(chips[i].text);
        // The spare pixel keeps rounding from clipping the last letter. x moves on by w alone, so
        // the row still ends at naturalWidth().
        p.drawText(QRectF(x, 0, w + 1, height), Qt::AlignVCenter | Qt::AlignLeft, chips[i].text);
        x += w;
    }
}

} // namespace cosmetics
