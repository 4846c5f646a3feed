/*
 * Turns a round's result into a fixed column of widgets, built once in the constructor and not
 * updated later. Badge, headline and two tiles come first, then the player's gains and the clan's
 * gains, each gain added through addLine; the column scrolls while the two buttons stay below it.
 * The buttons do nothing but accept or reject the dialog. showRoundResultCard waits for that
 * answer, turns it into a bool and deletes the card.
 */
#include "features/voice/activities/quorin_world/round_result_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"

namespace quorin_world_view {

namespace {

// Private Use Area characters have no standard picture, so what they show depends on the font. The
// badge and addLine set glyph::iconFont on the labels that hold them.
constexpr char16_t kTrophy = 0xea23;
constexpr char16_t kCrown = 0xe8e8;
constexpr char16_t kFlag = 0xe153;
constexpr char16_t kMedal = 0xea65;
constexpr char16_t kHourglass = 0xea5b;
constexpr char16_t kLeaderboard = 0xf20c;
constexpr char16_t kSparkle = 0xe65f;
constexpr char16_t kFort = 0xeaa9;
constexpr char16_t kGift = 0xe8f6;
constexpr char16_t kGlobe = 0xe80b;

// Darker in the light theme so that text in this colour stays readable on a light background.
QColor gold()
{
    return AppColors::isLight() ? QColor(0x6B, 0x4F, 0x14) : QColor(0xE8, 0xC9, 0x8A);
}

QColor frameInk()
{
    return QColor(0xC9, 0xA6, 0x6B);
}

// Only the four listed reasons have their own text; any other value, an empty one included, falls
// back to the quest text. An unlisted reason thus never yields a translation key made from it.
QString reasonKey(const QString &reason)
{
    for (const char *known : {"victor", "usurper", "regalia", "broken_crown"})
        if (reason == QLatin1String(known))
            return QStringLiteral("qk_results_reason_") + reason;
    return QStringLiteral("qk_results_reason_quest");
}

// The item's picture: its hat or weapon at 30 px, else none (the line shows a gift).
QWidget *itemArt(const home::RoundRewardItem &item, QWidget *parent)
{
    const QString kind = item.kind();
    const auto hat = kind == QLatin1String("hat") ? hat_art::hatById(item.ref()) : std::nullopt;
    // The pixmap has 60 x 60 real pixels but is painted in 30 x 30 logical units, which keeps it
    // sharp on high-density screens. It must be cleared first, as a new pixmap's content is
    // undefined.
    QPixmap pixmap(QSize(30, 30) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    bool drawn = false;
    // In logical units: 18 wide and 18 high from (6, 10), so the box ends at 24 across and 28
    // down, inside the 30 x 30 picture. It sits below the middle, which leaves more room above it.
    const QRectF box(6, 10, 18, 18);
    if (hat) {
        // No tint is passed on from the item, so the hat gets whatever effectiveTint gives for
        // none.
        hat_art::paintHat(&p, box, *hat, hat_art::effectiveTint(std::nullopt));
        drawn = true;
    } else if (kind == QLatin1String("weapon")) {
        drawn = hat_art::paintWeapon(&p, box, item.ref(), false);
    }
    // Painting has to end before the pixmap is shared with the label.
    p.end();
    // Reached with nothing drawn for an unknown hat id, a weapon that paintWeapon could not draw,
    // or any other kind. The null tells addLine to use its icon instead.
    if (!drawn)
        return nullptr;
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    return label;
}

QLabel *heading(const QString &key, QWidget *parent)
{
    auto *label = new QLabel(i18n::tr(key).toUpper(), parent);
    label->setStyleSheet(QStringLiteral("color: %1; letter-spacing: 1px; font-size: 11px; font-weight: 600;")
                             .arg(AppColors::textSecondary().name()));
    return label;
}

} // namespace

// The result is only read here, so nothing of it has to outlive the constructor. The order of the
// blocks below is the order on the card.
RoundResultCard::RoundResultCard(home::RoundResult result, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("round_result_card"));
    setWindowTitle(i18n::tr(QStringLiteral("qk_results_title")));
    setMaximumWidth(380);
    resize(380, 620);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Has no parent until setWidget near the end gives it to the scroll area. Its layout is
    // installed at once, which addLine relies on to find the host widget.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(10);

    auto *title = new QLabel(i18n::tr(QStringLiteral("qk_results_title")).toUpper(), body);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("letter-spacing: 2px; font-size: 11px;"));
    column->addWidget(title);

    // The badge's ink is the only part of it that depends on winning; picture and ring stay the
    // same.
    const QColor badgeInk = result.won ? gold() : AppColors::primaryLight();
    auto *badge = new QLabel(QString(QChar(kTrophy)), body);
    badge->setObjectName(QStringLiteral("round_result_badge"));
    badge->setFont(glyph::iconFont(40));
    badge->setFixedSize(72, 72);
    badge->setAlignment(Qt::AlignCenter);
    // Both colours are translucent, so they are written as HexArgb below; plain name() would drop
    // the alpha and give solid colours. A radius of 36 on the 72 pixel square makes a circle.
    QColor tint = badgeInk;
    tint.setAlphaF(0.16);
    QColor ring = frameInk();
    ring.setAlphaF(0.8);
    badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 2.5px solid %3; border-radius: 36px;")
                             .arg(badgeInk.name(), tint.name(QColor::HexArgb), ring.name(QColor::HexArgb)));
    column->addWidget(badge, 0, Qt::AlignHCenter);

    auto *headline = new QLabel(home::roundResultHeadline(result), body);
    headline->setObjectName(QStringLiteral("round_result_headline"));
    headline->setAlignment(Qt::AlignCenter);
    headline->setWordWrap(true);
    headline->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold;"));
    column->addWidget(headline);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(10);
    // Adds one tile to the row. The key serves as object name and as the style's selector, so it
    // must be unique on the card and valid after a '#'. Every tile has stretch 1, so the two share
    // the width equally.
    const auto tile = [&](const char *key, const QString &label, const QString &value) {
        auto *box = new QWidget(body);
        box->setObjectName(QLatin1String(key));
        // A plain QWidget paints a style sheet background only with this attribute. The '#'
        // selector below keeps that background off the two labels inside.
        box->setAttribute(Qt::WA_StyledBackground);
        QColor fill = frameInk();
        fill.setAlphaF(0.12);
        box->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 10px; }")
                               .arg(QLatin1String(key), fill.name(QColor::HexArgb)));
        auto *inside = new QVBoxLayout(box);
        auto *v = new QLabel(value, box);
        v->setAlignment(Qt::AlignCenter);
        v->setStyleSheet(QStringLiteral("color: %1; font-size: 22pt; font-weight: bold;").arg(gold().name()));
        auto *l = new QLabel(label, box);
        l->setAlignment(Qt::AlignCenter);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::textSecondary().name()));
        inside->addWidget(v);
        inside->addWidget(l);
        tiles->addWidget(box, 1);
    };
    tile("round_result_score", i18n::tr(QStringLiteral("qk_results_score")), QString::number(result.score));
    tile("round_result_rank", i18n::tr(QStringLiteral("qk_results_rank")),
         i18n::trArgs(QStringLiteral("qk_results_rank_value"),
                      {{QStringLiteral("rank"), QString::number(result.rank)},
                       {QStringLiteral("players"), QString::number(result.players)}}));
    column->addLayout(tiles);

    // What the player got.
    column->addWidget(heading(QStringLiteral("qk_results_you_got"), body));
    const home::RoundRewards &rewards = result.rewards;
    // Counts the lines in the player's part; if it is still zero at the end, a "nothing" line
    // fills the part. A new kind of gain has to raise it too, or both would show.
    int personal = 0;
    // The streak is named from 2 on: a streak of 1 gets the plain text, a streak of 3 gets the
    // text with n = 3.
    if (rewards.usurper) {
        addLine(column, QStringLiteral("round_result_usurper"), QChar(kCrown), gold(),
                rewards.usurperStreak < 2
                    ? i18n::tr(QStringLiteral("qk_results_usurper"))
                    : i18n::trArgs(QStringLiteral("qk_results_usurper_streak"),
                                   {{QStringLiteral("n"), QString::number(rewards.usurperStreak)}}));
        ++personal;
    }
    // Remembers whether some item was given for the victory, since its line already says so.
    bool victorItem = false;
    for (const home::RoundRewardItem &item : rewards.items) {
        victorItem = victorItem || item.reason == QLatin1String("victor");
        // The ref stands in for a missing name. itemArt may return null, and then the gift icon is
        // shown.
        addLine(column, QStringLiteral("round_result_item_") + item.itemId, QChar(kGift), AppColors::primaryLight(),
                item.name.isEmpty() ? item.ref() : item.name, i18n::tr(reasonKey(item.reason)), itemArt(item, body));
        ++personal;
    }
    // The separate victory line appears only if no item carried that reason; otherwise the same
    // win would be listed twice.
    if (rewards.victor && !victorItem) {
        addLine(column, QStringLiteral("round_result_victor"), QChar(kFlag), frameInk(),
                i18n::tr(QStringLiteral("qk_results_victor")));
        ++personal;
    }
    if (rewards.gameWonCounted) {
        addLine(column, QStringLiteral("round_result_game_won"), QChar(kMedal), AppColors::primaryLight(),
                i18n::tr(QStringLiteral("qk_results_game_won_counted")));
        ++personal;
    }
    if (personal == 0)
        addLine(column, QStringLiteral("round_result_nothing"), QChar(kHourglass), AppColors::textSecondary(),
                i18n::tr(QStringLiteral("qk_results_nothing")));

    // What the clan got.
    column->addWidget(heading(QStringLiteral("qk_results_clan_got"), body));
    // Unlike the prize and the style, this line is always there, so the clan's part is never
    // empty: 0 points give the "no points" text, 5 give the text with n = 5.
    addLine(column, QStringLiteral("round_result_points"), QChar(kLeaderboard), AppColors::primaryLight(),
            result.points < 1 ? i18n::tr(QStringLiteral("qk_results_no_points"))
                              : i18n::trArgs(QStringLiteral("qk_results_points"),
                                             {{QStringLiteral("n"), QString::number(result.points)}}));
    if (result.prize > 0)
        addLine(
            column, QStringLiteral("round_result_prize"), QChar(kSparkle), gold(),
            i18n::trArgs(QStringLiteral("qk_results_prize"), {{QStringLiteral("n"), QString::number(result.prize)}}));
    // The style's value becomes the end of a translation key, so each style needs a matching text.
    if (rewards.fortressStyle)
        addLine(column, QStringLiteral("round_result_fortress_style"), QChar(kFort), gold(),
                i18n::trArgs(QStringLiteral("qk_results_fortress_style"),
                             {{QStringLiteral("style"),
                               i18n::tr(QStringLiteral("quorin_fortress_style_") + *rewards.fortressStyle)}}));
    column->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    auto *open = new QPushButton(
        QString(QChar(kGlobe)) + QStringLiteral("  ") + i18n::tr(QStringLiteral("qk_results_open")), this);
    open->setObjectName(QStringLiteral("round_result_open"));
    open->setDefault(true);
    connect(open, &QPushButton::clicked, this, &QDialog::accept);
    outer->addWidget(open);
    auto *close = new QPushButton(i18n::tr(QStringLiteral("close")), this);
    close->setObjectName(QStringLiteral("round_result_close"));
    close->setFlat(true);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    outer->addWidget(close);
}

// Appends one row: picture on the left, text and an optional smaller second text on the right. If
// `art` is given, the row takes ownership of it and `icon` and `ink` go unused. The key names the
// row, and with "_text" added its main label.
void RoundResultCard::addLine(QVBoxLayout *to, const QString &key, QChar icon, const QColor &ink, const QString &text,
                              const QString &below, QWidget *art)
{
    // This is the widget the layout is installed on, so `to` must already belong to one.
    QWidget *host = to->parentWidget();
    auto *line = new QWidget(host);
    line->setObjectName(key);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    QWidget *box = art;
    if (!box) {
        auto *glyphLabel = new QLabel(QString(icon), line);
        glyphLabel->setFont(glyph::iconFont(icon == QChar(kGift) ? 24 : 20));
        glyphLabel->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
        box = glyphLabel;
    } else {
        box->setParent(line);
    }
    box->setFixedSize(36, 36);
    QColor fill = frameInk();
    fill.setAlphaF(0.14);
    // Appended rather than set, because replacing the style would lose the icon's colour from
    // above. The earlier rule ends with a semicolon, so the two join into one valid list; for art
    // the earlier part is empty.
    box->setStyleSheet(box->styleSheet() +
                       QStringLiteral(" background: %1; border-radius: 8px;").arg(fill.name(QColor::HexArgb)));
    // Centres the picture, 30 logical pixels wide when it comes from itemArt, in the 36 pixel box.
    if (auto *label = qobject_cast<QLabel *>(box))
        label->setAlignment(Qt::AlignCenter);
    row->addWidget(box);
    auto *texts = new QVBoxLayout;
    auto *main = new QLabel(text, line);
    main->setObjectName(key + QStringLiteral("_text"));
    main->setWordWrap(true);
    main->setStyleSheet(QStringLiteral("font-size: 14px;"));
    texts->addWidget(main);
    if (!below.isEmpty()) {
        auto *second = new QLabel(below, line);
        second->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(AppColors::textSecondary().name()));
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    to->addWidget(line);
}

QCoro::Task<bool> showRoundResultCard(QWidget *anchor, home::RoundResult result)
{
    if (!anchor)
        co_return false;
    // The card is owned by the anchor's window, which may destroy it during the wait; hence the
    // guard before deleteLater.
    auto *card = new RoundResultCard(std::move(result), anchor->window());
    QPointer<RoundResultCard> guard(card);
    const int answer = co_await dialogs::openAndWait(card);
    if (guard)
        guard->deleteLater();
    // Uses only the stored answer, so the card need not exist any more. Rejecting, by the close
    // button or by Escape, gives false.
    co_return answer == QDialog::Accepted;
}

} // namespace quorin_world_view
