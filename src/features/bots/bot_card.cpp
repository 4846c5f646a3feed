/*
 * Builds and paints the card of one bot, its add button and the skeleton with the same outline.
 * The card's constructor parses the JSON and does nearly all the work for one fixed width: it
 * picks the button form, shortens the texts and decides which chips exist, so a new width or
 * install state needs a new card. Labels, picture and chips let the mouse through, which makes a
 * click on them land on the card and run the open action, while the add and staff buttons take
 * their own clicks. The actions are callbacks, and an empty one is skipped.
 */
#include "features/bots/bot_card.h"

#include "features/bots/bot_text.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/servers/server_tint.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "features/people/people_layouts.h"
#include "kit/controls/avatar/bot_avatar.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/tips/loaders.h"

namespace bots_ui {

namespace {

constexpr qreal kAvatarRadius = 12; // px
constexpr int kNameGap = 12;        // px after the avatar
constexpr int kButtonGap = 8;       // px before the add button
constexpr int kChipGap = 8;         // px between chips, both ways
constexpr int kDescriptionLines = 3;
constexpr Glyph kTerminalGlyph{0xeb8e};
constexpr Glyph kGroupsGlyph{0xf233};
constexpr Glyph kShieldGlyph{0xe9e0};

// Shared by the card and the skeleton, so the outlines of the two match.
QColor cardBorderColor()
{
    return AppColors::divider();
}

QLabel *cardText(const QString &text, int px, int weight, ToneLabel::ColorRole color)
{
    QLabel *label = toneLabel(text, px, weight, std::move(color));
    // Without this the label would be the target of the click instead of the card below it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The text reads in its own direction and stands at the card's start side.
void placeOwnText(QLabel *label, const QString &text, Qt::LayoutDirection cardDirection, Qt::Alignment vertical)
{
    label->setLayoutDirection(bot_rules::guessDirection(text));
    // AlignAbsolute stops Qt from mirroring the side by the label's own direction. A right-to-left
    // name in a left-to-right card gets a right-to-left label, where a plain AlignLeft would move
    // it to the right edge.
    label->setAlignment((cardDirection == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                        vertical);
}

// A count with its icon on a pill.
class MetaChip : public QWidget
{
public:
    MetaChip(Glyph icon, const QString &label, QWidget *parent = nullptr)
        : QWidget(parent), m_icon(icon), m_label(label)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("bot_meta_chip"));
        setAccessibleName(label);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(chipFont());
        // Margin, icon, gap, text and margin, as paintEvent() lays them out: a label 60 px wide
        // gives 8 + 13 + 5 + 60 + 10 = 96. The height follows the taller of icon and text, plus 3
        // px above and below.
        return {8 + 13 + 5 + fm.horizontalAdvance(m_label) + 10, std::max(13, fm.height()) + 6};
    }
    QString label() const { return m_label; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::onSurfaceAlpha(0.06));
        const QRectF box(rect());
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The icon leads, so it moves to the right end in a right-to-left layout. In a chip 96 px
        // wide it covers 8 to 21, or 75 to 88 when mirrored; the text keeps 60 px either way.
        const QRectF icon(rtl ? box.right() - 8 - 13 : box.left() + 8, box.center().y() - 6.5, 13, 13);
        glyph::paint(&p, icon, m_icon, 13, AppColors::textSecondary());
        p.setFont(chipFont());
        p.setPen(AppColors::textSecondary());
        const QRectF text =
            rtl ? QRectF(box.left() + 10, box.top(), icon.left() - 5 - box.left() - 10, box.height())
                : QRectF(icon.right() + 5, box.top(), box.right() - 10 - icon.right() - 5, box.height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, m_label);
    }

private:
    // Measuring and painting both take the font from here; a difference between them would cut the
    // label or leave a gap.
    QFont chipFont() const
    {
        QFont f = font();
        f.setPixelSize(12);
        return f;
    }
    Glyph m_icon;
    QString m_label;
};

} // namespace

// Lays the text out at `width` and returns it unchanged when it needs no more than `lines` lines,
// or when the input is empty or a limit is not positive. Otherwise the first lines keep their
// breaks as newlines and the last one takes all the rest, shortened with an ellipsis. With a limit
// of 3 and a text of 5 lines, the third line is cut from everything after the second.
QString elideToLines(const QString &text, const QFont &font, int width, int lines)
{
    if (text.isEmpty() || width <= 0 || lines <= 0)
        return text;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what breaks the line, so it has to come before the start and length
        // are read. The loop ends when createLine() finds no text left.
        line.setLineWidth(width);
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (spans.size() <= lines)
        return text;
    QStringList out;
    for (int i = 0; i < lines - 1; ++i)
        out << text.mid(spans[i].first, spans[i].second).trimmed();
    // The rest can span several lines of the source; simplified() turns its line breaks and runs
    // of spaces into single spaces, so it stays one line.
    const QString rest = text.mid(spans[lines - 1].first).simplified();
    out << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    return out.join(QLatin1Char('\n'));
}

// ---- the add button

BotAddButton::BotAddButton(const QString &label, double cardWidth, QWidget *parent) : QAbstractButton(parent)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    // The form is chosen once, from the card's width and the measured label, and stays for the
    // button's lifetime. sizeHint() and paintEvent() both follow it.
    m_compact = bot_rules::addButtonCompact(cardWidth, labelWidth(font(), label));
    // The compact form paints no label, so the name is also given to assistive tools here.
    setAccessibleName(label);
}

QFont BotAddButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(kLabelPx);
    f.setBold(true);
    return f;
}

// Static and given its base font, so the constructor can measure the label before the form is
// known. It sets the same size and weight as labelFont(); the two have to stay alike.
int BotAddButton::labelWidth(const QFont &base, const QString &label)
{
    QFont f = base;
    f.setPixelSize(kLabelPx);
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(label);
}

QSize BotAddButton::sizeHint() const
{
    if (m_compact)
        return {8 + kIconSize + 8, kHeight};
    // These paddings are repeated in paintEvent() and must change together with it. A label 40 px
    // wide needs 68 px plus the icon.
    return {10 + kIconSize + 4 + QFontMetrics(labelFont()).horizontalAdvance(text()) + 14, kHeight};
}

void BotAddButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QLinearGradient fill = AppDecorations::primaryButtonGradient().toGradient();
    // Object mode scales the gradient to the shape being filled, so the compact and the wide
    // button both show its full range.
    fill.setCoordinateMode(QGradient::ObjectMode);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, AppDecorations::buttonRadius, AppDecorations::buttonRadius);
    if (isDown() || underMouse())
        p.fillRect(box, QColor(255, 255, 255, isDown() ? 40 : 20));
    const QColor ink = AppColors::onFill(AppColors::primary());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const qreal start = m_compact ? 8 : 10;
    const QRectF icon(rtl ? box.right() - start - kIconSize : box.left() + start, box.center().y() - kIconSize / 2.0,
                      kIconSize, kIconSize);
    glyph::paint(&p, icon, glyphs::add, kIconSize, ink);
    if (m_compact)
        return;
    p.setFont(labelFont());
    p.setPen(ink);
    // The label gets what lies between the icon's 4 px gap and the 14 px end margin; in a
    // right-to-left layout the icon is at the right and the label ends before it.
    const QRectF label = rtl ? QRectF(box.left() + 14, box.top(), icon.left() - 4 - box.left() - 14, box.height())
                             : QRectF(icon.right() + 4, box.top(), box.right() - 14 - icon.right() - 4, box.height());
    p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text());
}

// ---- the card

BotCard::BotCard(RemoteImages &images, const Json &bot, int width, bool inRow, bool installing, BotCardActions actions,
                 QWidget *parent)
    : QWidget(parent), m_bot(bot_rules::BotCardData::fromJson(bot)), m_actions(std::move(actions)),
      m_installing(installing)
{
    setObjectName(QStringLiteral("bot_row_") + m_bot.id);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The texts below are shortened for this very width, so the layout must not change it. The
    // height stays free, which lets a row stretch the card.
    setFixedWidth(width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    // Top row: picture, name, add button.
    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    m_avatar = new BotAvatar(images, bot_rules::kCardAvatar, kAvatarRadius, true, this);
    m_avatar->setObjectName(QStringLiteral("bot_avatar"));
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    const servers::ServerTint tint = servers::ServerTint::of(m_bot.tintKey());
    m_avatar->setColors(bot_avatar::Colors{tint.avatarBackground(), tint.avatarForeground()});
    m_avatar->setUrl(m_bot.iconUrl);
    top->addWidget(m_avatar, 0, Qt::AlignVCenter);
    top->addSpacing(kNameGap);

    QWidget *action = nullptr;
    const QString labelKey = bot_rules::addLabelKey(width);
    // While an install runs, a loader in a square box as high as the button takes its place, and
    // no add button is created, so this card cannot start a second one.
    if (m_installing) {
        auto *box = new QWidget(this);
        box->setObjectName(QStringLiteral("bot_installing"));
        box->setFixedSize(BotAddButton::kHeight, BotAddButton::kHeight);
        auto *centre = new QVBoxLayout(box);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new CustomLoader(18, std::nullopt, box), 0, Qt::AlignCenter);
        action = box;
    } else {
        m_add = new BotAddButton(i18n::tr(labelKey), width, this);
        m_add->setObjectName(QStringLiteral("bot_add_") + m_bot.id);
        if (bot_rules::addButtonHasTooltip(width, m_add->isCompact()))
            m_add->setToolTip(i18n::tr(QStringLiteral("add_bot_to_server")));
        connect(m_add, &QAbstractButton::clicked, this, [this] {
            if (m_actions.add)
                m_actions.add();
        });
        action = m_add;
    }
    // What is left for the name after both paddings, the picture, the two gaps and the action,
    // which therefore has to exist by now. On a very narrow card this can fall below zero; it is
    // clamped before use.
    const int nameWidth =
        width - 2 * kPadding - bot_rules::kCardAvatar - kNameGap - kButtonGap - action->sizeHint().width();
    m_name = cardText(QString(), 16, QFont::Bold, AppColors::onSurface);
    m_name->setObjectName(QStringLiteral("bot_card_name"));
    // Shortened with the label's own font metrics, hence after the label was created with its size
    // and weight. The tooltip holds the full name.
    m_name->setText(m_name->fontMetrics().elidedText(m_bot.name, Qt::ElideRight, std::max(0, nameWidth)));
    m_name->setToolTip(m_bot.name);
    placeOwnText(m_name, m_bot.name, layoutDirection(), Qt::AlignVCenter);
    top->addWidget(m_name, 1);
    top->addSpacing(kButtonGap);
    top->addWidget(action, 0, Qt::AlignVCenter);
    column->addLayout(top);

    // The description.
    column->addSpacing(10);
    const int textWidth = width - 2 * kPadding;
    if (m_bot.description.isEmpty()) {
        m_description =
            cardText(i18n::tr(QStringLiteral("bot_card_no_description")), 13, QFont::Normal, AppColors::textTertiary);
    } else {
        // Created empty first, because the shortening needs the label's font.
        m_description = cardText(QString(), 13, QFont::Normal, AppColors::textSecondary);
        m_description->setText(elideToLines(m_bot.description, m_description->font(), textWidth, kDescriptionLines));
        placeOwnText(m_description, m_bot.description, layoutDirection(), Qt::AlignTop);
    }
    m_description->setObjectName(QStringLiteral("bot_card_description"));
    m_description->setWordWrap(false);
    column->addWidget(m_description);

    // The counts and the staff button.
    QList<QWidget *> chips;
    // A count of zero gets no chip, here and for the communities below.
    if (m_bot.commandCount > 0)
        chips << new MetaChip(kTerminalGlyph,
                              i18n::trArgs(QStringLiteral("bot_card_commands"),
                                           {{QStringLiteral("count"), QString::number(m_bot.commandCount)}}));
    if (m_bot.serverCount > 0)
        chips << new MetaChip(kGroupsGlyph,
                              i18n::trArgs(QStringLiteral("bot_card_communities"),
                                           {{QStringLiteral("count"), QString::number(m_bot.serverCount)}}));
    // With neither a chip nor a staff action, the row and the space above it are left out
    // altogether.
    if (!chips.isEmpty() || m_actions.staff) {
        column->addSpacing(12);
        if (inRow)
            column->addStretch(1); // the chips go to the bottom of a stretched card
        m_chips = new QWidget(this);
        m_chips->setObjectName(QStringLiteral("bot_card_chips"));
        auto *wrap = new people_ui::WrapLayout(kChipGap, kChipGap, m_chips);
        for (QWidget *chip : std::as_const(chips)) {
            // The chips were created without a parent, before it was clear that a container was
            // needed; from here on the container owns them.
            chip->setParent(m_chips);
            wrap->addWidget(chip);
        }
        if (m_actions.staff) {
            auto *staff = new GlyphButton(QString(), kShieldGlyph, 16, ButtonVariant::text, m_chips);
            staff->setObjectName(QStringLiteral("staff_bot_listing_button"));
            staff->setToolTip(i18n::tr(QStringLiteral("staff_bot_listing_tooltip")));
            staff->setMinimumSize(28, 28);
            connect(staff, &QAbstractButton::clicked, this, [this] {
                if (m_actions.staff)
                    m_actions.staff();
            });
            wrap->addWidget(staff);
        }
        column->addWidget(m_chips);
    } else if (inRow) {
        // Without chips the spare height of a stretched card goes to the end, which keeps the name
        // and description at the top.
        column->addStretch(1);
    }
}

void BotCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on whole pixels: a pen centred on 0.5 covers 0 to
    // 1. On the widget's bare edge half of it would be clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(cardBorderColor(), 1));
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(box, kRadius, kRadius);
    // The hover tint is a second pass over the same shape without a pen, so it follows the rounded
    // corners.
    if (m_hovered) {
        QColor tint = AppColors::primary();
        tint.setAlphaF(0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(box, kRadius, kRadius);
    }
}

void BotCard::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // The release has to happen inside the card, so a press that is dragged off it opens nothing.
    // The callback runs last, and no member is touched after it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.open)
        m_actions.open();
}

void BotCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Qt sends the card no leave event when the pointer moves onto a child, so the tint stays
    // while the add button is hovered.
    m_hovered = true;
    update();
}

void BotCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

// ---- the skeleton

BotCardSkeleton::BotCardSkeleton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bot_card_skeleton"));
}

QSize BotCardSkeleton::sizeHint() const
{
    // The height is what paintEvent() uses: picture 44, gap 14, and two bars of 10 with 8 between
    // them, 86 px plus the paddings. The width is a hint; painting follows the real one.
    return {300, 2 * bot_rules::kCardPadding + 44 + 14 + 10 + 8 + 10};
}

void BotCardSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(cardBorderColor(), 1));
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(box, BotCard::kRadius, BotCard::kRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::onSurfaceAlpha(0.06));
    const qreal pad = bot_rules::kCardPadding;
    const qreal inner = width() - 2 * pad;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Mirrors a block in a right-to-left layout: at a width of 300, a block 44 wide at x 20 moves
    // to 236.
    const auto at = [&](qreal x, qreal w) { return rtl ? width() - x - w : x; };
    p.drawRoundedRect(QRectF(at(pad, 44), pad, 44, 44), 12, 12);
    // The offsets centre the blocks on the 44 px picture: 15 + 14 + 15 for the name, 6 + 32 + 6
    // for the button.
    p.drawRoundedRect(QRectF(at(pad + 44 + 12, 120), pad + 15, 120, 14), 4, 4);
    p.drawRoundedRect(QRectF(at(width() - pad - 64, 64), pad + 6, 64, 32), 4, 4);
    const qreal y = pad + 44 + 14;
    p.drawRoundedRect(QRectF(pad, y, inner, 10), 4, 4);
    // Inset by 15 % on both sides, so this bar, like the full one above, looks the same in both
    // directions and needs no mirroring.
    p.drawRoundedRect(QRectF(pad + inner * 0.15, y + 18, inner * 0.7, 10), 4, 4);
}

} // namespace bots_ui
