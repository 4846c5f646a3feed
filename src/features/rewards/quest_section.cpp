/*
 * Draws the quests as a section: a title with a count, an overall bar and one foldable block per
 * category with a card for each quest. QuestSection holds the quests and the folded keys, and
 * rebuild() makes the whole body anew when the quests are replaced or a category is toggled, so
 * headers, cards, trophies and bars are built for one state and not updated later. A tap on a
 * header goes back to toggleCategory(), while a tap on a card runs the action that the section's
 * m_actionFor gave for its trigger.
 */
#include "features/rewards/quest_section.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/theme/app_colors.h"
#include "features/forge/forge_art.h"
#include "features/rewards/rewards_parts.h"
#include "features/server_settings/clan_panels.h"
#include "features/server_settings/flow_layout.h"
#include "kit/controls/badges/badges.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/cosmetics/gear_info_tooltip.h"

namespace {

// In logical pixels. The art boxes in picture() are sized for it: a 34 px box around the centre at
// 26 spans 9 to 43, so a smaller trophy would need smaller boxes.
constexpr int kTrophy = 52;
// Matched against the item's id both in picture() and in rewardName(), so the picture and the name
// stay in step.
constexpr char kBannerVoucher[] = "token:banner_choice";
constexpr Glyph kVoucherGlyph{0xe8f6};
constexpr Glyph kCastleGlyph{0xeab1};
constexpr Glyph kGlobeGlyph{0xe80b};
constexpr Glyph kQueueMusicGlyph{0xe03d};
constexpr Glyph kAppGameGlyph{0xe65f};
constexpr Glyph kLockGlyph{0xe897};
constexpr Glyph kCheckGlyph{0xe5ca};
constexpr Glyph kCheckCircleGlyph{0xe86c};
constexpr Glyph kExpandMore{0xe5cf};
constexpr Glyph kExpandLess{0xe5ce};

// Replaces the alpha of a copy. It does not multiply, so a colour that was already translucent
// loses its former alpha.
QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(alpha));
    return c;
}

KitText *questText(const QString &value, qreal size, int weight, KitText::ColorRole color, QWidget *parent,
                   KitText::Mode mode = KitText::Mode::wrap)
{
    return new KitText(value, TextStyleSpec{size, weight}, std::move(color), mode, parent);
}

// A glyph at a fixed size.
class GlyphMark : public QWidget
{
public:
    GlyphMark(Glyph g, int size, std::function<QColor()> color, QWidget *parent = nullptr)
        : QWidget(parent), m_glyph(g), m_color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The widget is a fixed square, so its width serves as the glyph's size.
        glyph::paint(&p, rect(), m_glyph, width(), m_color());
    }

private:
    Glyph m_glyph;
    // Called at each paint, so a change of theme shows with the next repaint and needs no new
    // widget. What the function captures must live as long as the mark.
    std::function<QColor()> m_color;
};

// A rounded tinted box holding a row of small parts.
class Pill : public QWidget
{
public:
    Pill(std::function<QColor()> fill, QWidget *parent = nullptr) : QWidget(parent), m_fill(std::move(fill))
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 8, 3);
        row->setSpacing(4);
    }
    // The cast holds because the constructor installs a QHBoxLayout; giving a pill another kind of
    // layout would break it.
    QHBoxLayout *row() const { return static_cast<QHBoxLayout *>(layout()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill());
        // A radius of half the height makes both ends half circles: a pill 20 px high has corners
        // of 10.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }

private:
    std::function<QColor()> m_fill;
};

Pill *textPill(const QString &value, QWidget *parent)
{
    auto *pill = new Pill([] { return withAlpha(AppColors::primary(), 0.16); }, parent);
    pill->row()->addWidget(questText(
        value, 12, 600, [] { return AppColors::primaryLight(); }, pill));
    return pill;
}

Pill *gameChip(const QString &game, QWidget *parent)
{
    auto *pill = new Pill([] { return AppColors::onSurfaceAlpha(0.06); }, parent);
    // Made without a parent: adding it to the pill's installed layout makes the pill its parent
    // and owner.
    pill->row()->addWidget(
        new GlyphMark(rewards_ui::questGameIcon(game), 13, [] { return AppColors::textSecondary(); }));
    pill->row()->addWidget(questText(
        rewards_ui::questGameLabel(game), 11, 500, [] { return AppColors::textSecondary(); }, pill,
        KitText::Mode::elide));
    return pill;
}

QWidget *sparksChip(qint64 sparks, bool offgrid, QWidget *parent)
{
    // An empty widget of no size and not nullptr, because the card names the result and adds it to
    // its layout without a null check.
    if (offgrid) {
        auto *none = new QWidget(parent);
        none->setFixedSize(0, 0);
        return none;
    }
    auto *pill = new Pill([] { return AppColors::primary(); }, parent);
    pill->row()->addWidget(new SparkIcon(12, QColor(Qt::white), pill));
    pill->row()->addWidget(questText(
        QString::number(sparks), 11, 700, [] { return QColor(Qt::white); }, pill));
    return pill;
}

QWidget *doneBadge(QWidget *parent)
{
    auto *badge = new QWidget(parent);
    badge->setObjectName(QStringLiteral("quest_done_badge"));
    auto *column = new QVBoxLayout(badge);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new GlyphMark(kCheckCircleGlyph, 22, &rewards_ui::questSuccessColor), 0, Qt::AlignHCenter);
    column->addWidget(questText(i18n::tr(QStringLiteral("quest_done")), 11, 700, &rewards_ui::questSuccessColor, badge),
                      0, Qt::AlignHCenter);
    return badge;
}

// The header of a category: its game's icon, label and count, the all-done check and the arrow.
class CategoryHeader : public QWidget
{
public:
    CategoryHeader(const rewards::QuestCategory &category, bool collapsed, std::function<void()> onTap,
                   QWidget *parent = nullptr)
        : QWidget(parent), m_onTap(std::move(onTap))
    {
        // The category is read only while the header is being built, so the reference need not
        // outlive the constructor. The arrow's direction is fixed here too; folding makes a new
        // header.
        setObjectName(QStringLiteral("quest_category_") + category.key);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(rewards_ui::questCategoryLabel(category.key));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(12);
        auto *tile = new Pill([] { return withAlpha(AppColors::primary(), 0.16); }, this);
        // Replaces the pill's 8 and 3 px margins with equal ones, which gives a preferred size of
        // 7 + 20 + 7 = 34 px each way.
        tile->row()->setContentsMargins(7, 7, 7, 7);
        tile->row()->addWidget(
            new GlyphMark(rewards_ui::questGameIcon(category.game), 20, [] { return AppColors::primaryLight(); }));
        row->addWidget(tile);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(questText(
            rewards_ui::questCategoryLabel(category.key), 14, 700, [] { return AppColors::onSurface(); }, this));
        column->addWidget(questText(
            i18n::trArgs(QStringLiteral("quest_category_count"),
                         {{QStringLiteral("game"), rewards_ui::questGameLabel(category.game)},
                          {QStringLiteral("n"), QString::number(category.done())},
                          {QStringLiteral("total"), QString::number(category.quests.size())}}),
            12, 400, [] { return AppColors::textSecondary(); }, this));
        row->addLayout(column, 1);
        if (category.allDone()) {
            auto *check = new GlyphMark(kCheckCircleGlyph, 20, &rewards_ui::questSuccessColor, this);
            check->setObjectName(QStringLiteral("quest_category_done"));
            row->addWidget(check);
        }
        row->addWidget(new GlyphMark(
            collapsed ? kExpandMore : kExpandLess, 22, [] { return AppColors::textSecondary(); }, this));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing the button outside the header cancels the tap. The callback rebuilds the
        // section while this handler is still running, which works because rebuild() deletes the
        // old body later and not at once.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return, the keypad's Enter and Space act like a tap. Other keys go to the base class,
        // which passes them on to the parent.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
            m_onTap)
            m_onTap();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

QString rewards_ui::questCategoryLabel(const QString &key)
{
    // Only known keys are joined to the prefix, so an unknown category gets the general label and
    // not a raw translation key.
    if (rewards::questCategoryIds().contains(key))
        return i18n::tr(QStringLiteral("quest_category_") + key);
    return i18n::tr(QStringLiteral("quest_category_other"));
}

QString rewards_ui::questGameLabel(const QString &game)
{
    // An unknown game falls back to the label of "vebrin", in line with the default icon in
    // questGameIcon().
    if (rewards::questGameIds().contains(game))
        return i18n::tr(QStringLiteral("quest_game_") + game);
    return i18n::tr(QStringLiteral("quest_game_vebrin"));
}

Glyph rewards_ui::questGameIcon(const QString &game)
{
    // The comparisons are exact, so "quorin_kingdom_global" does not match here although it begins
    // with the same words.
    if (game == u"quorin_kingdom" || game == u"chess")
        return kCastleGlyph;
    if (game == u"quorin_kingdom_global")
        return kGlobeGlyph;
    if (game == u"tivro_dash")
        return kQueueMusicGlyph;
    return kAppGameGlyph;
}

QString rewards_ui::questProgressLabel(const QString &trigger, const QuestProgress &progress)
{
    // Built on the first call and kept. It holds translation keys, not translated text, so a
    // change of language still takes effect. No trigger stands in two rows, so the order of the
    // rows does not matter.
    static const QList<std::pair<QStringList, const char *>> keys{
        {{QStringLiteral("server_growth")}, "quest_members_progress"},
        {{QStringLiteral("quorin_battle_won")}, "quest_battles_progress"},
        {{QStringLiteral("quorin_cities_5"), QStringLiteral("quorin_world_conquests_10"),
          QStringLiteral("quorin_world_conquests_50")},
         "quest_cities_progress"},
        {{QStringLiteral("quorin_game_won"), QStringLiteral("quorin_games_5"), QStringLiteral("quorin_games_25"),
          QStringLiteral("chess_game")},
         "quest_games_progress"},
        {{QStringLiteral("quorin_world_reinforce_10")}, "quest_reinforce_progress"},
        {{QStringLiteral("friends_3")}, "quest_friends_progress"},
        {{QStringLiteral("crowd_ride"), QStringLiteral("all_clean")}, "quest_riders_progress"},
        {{QStringLiteral("chess_full_house")}, "chess_quest_watchers_progress"},
    };
    // The wording for a trigger that neither the table nor the streak test below knows.
    QString key = QStringLiteral("quest_count_progress");
    bool found = false;
    for (const auto &[triggers, name] : keys)
        if (triggers.contains(trigger)) {
            key = QString::fromLatin1(name);
            found = true;
            break;
        }
    // The prefix covers streaks of any length, so "streak_7" gets the streak wording without a row
    // of its own.
    if (!found && (trigger.startsWith(u"streak_") || trigger == u"anniversary_1y"))
        key = QStringLiteral("reward_streak_progress");
    const qint64 total = progress.target;
    // The count shown stays between 0 and the target: 12 of 10 reads as 10 of 10. The inner max
    // keeps the upper bound from dropping below 0, since std::clamp is undefined when its bounds
    // are reversed; a target of -1 gives n = 0.
    const qint64 n = std::clamp<qint64>(progress.current, 0, std::max<qint64>(total, 0));
    return i18n::trArgs(key,
                        {{QStringLiteral("n"), QString::number(n)}, {QStringLiteral("total"), QString::number(total)}});
}

// Passed as a function to the marks and labels, so they ask for it when they need it and follow
// the light or dark theme.
QColor rewards_ui::questSuccessColor()
{
    return AppColors::isLight() ? QColor(0x03, 0x5E, 0x44) : QColor(0x10, 0xB9, 0x81);
}

// ---- bar

rewards_ui::QuestBar::QuestBar(double value, int height, QWidget *parent)
    : QWidget(parent), m_value(std::clamp(value, 0.0, 1.0))
{
    // The value has been clamped to 0..1 above, so paintEvent() can multiply the width by it
    // without running past the track. 1.3 is drawn as a full bar.
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(24);
}

void rewards_ui::QuestBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const qreal r = height() / 2.0;
    p.setBrush(AppColors::onSurfaceAlpha(0.08));
    p.drawRoundedRect(QRectF(rect()), r, r);
    // At zero only the track is drawn. Without this return the minimum width below would show a
    // dot of progress.
    if (m_value <= 0)
        return;
    // At least as wide as it is high, so that the rounded ends still form a circle. On a bar of
    // 200 by 5 px a value of 0.01 would give 2 px and is widened to 5.
    const qreal w = std::max(qreal(height()), width() * m_value);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In right-to-left layouts the fill grows from the right edge: a quarter of 200 px starts at x
    // = 150. The gradient is turned as well, so its first colour stays at the starting end.
    const QRectF fill(rtl ? width() - w : 0, 0, w, height());
    QLinearGradient g(rtl ? fill.topRight() : fill.topLeft(), rtl ? fill.topLeft() : fill.topRight());
    g.setColorAt(0, AppColors::primary());
    g.setColorAt(1, AppColors::primaryLight());
    p.setBrush(g);
    p.drawRoundedRect(fill, r, r);
}

// ---- trophy

rewards_ui::QuestTrophy::QuestTrophy(const RewardItem &item, bool done, QWidget *parent)
    : QWidget(parent), m_item(item), m_done(done)
{
    setObjectName(QStringLiteral("quest_trophy"));
    setFixedSize(kTrophy, kTrophy);
    const std::optional<cosmetics::GearRef> ref = cosmetics::GearRef::of(item.kind(), item.ref());
    // Only an item whose kind and ref make a GearRef gets the tooltip.
    if (ref)
        new cosmetics::GearInfoTooltip(this, ref, rewards::rewardRarityLabel(item.rarity()));
}

QImage rewards_ui::QuestTrophy::picture(qreal dpr) const
{
    // The image is sized in device pixels: at a ratio of 2 it is 104 by 104. The ratio set on the
    // next line, before a painter opens, lets all the drawing below keep to 52 by 52 logical
    // units.
    QImage image(QSize(kTrophy, kTrophy) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor rarity = rewards::rewardRarityColor(m_item.rarity());
    // 48 px across, which leaves a 2 px rim for the halo of a finished quest.
    const QRectF disc(2, 2, kTrophy - 4, kTrophy - 4);
    if (m_done) {
        // The glow: a soft halo of the rarity colour around the disc, painted once.
        QRadialGradient halo(disc.center(), kTrophy / 2.0);
        // The halo's radius is 26, so it keeps its full strength up to 19.5 px from the centre and
        // fades out at 26. The disc ends at 24 and is translucent, so the halo shows around it and
        // also through it.
        halo.setColorAt(0.75, withAlpha(rarity, 0.35));
        halo.setColorAt(1, withAlpha(rarity, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(QRectF(0, 0, kTrophy, kTrophy));
    }
    QRadialGradient fill(disc.center(), disc.width() / 2);
    fill.setColorAt(0, withAlpha(rarity, m_done ? 0.3 : 0.1));
    fill.setColorAt(1, withAlpha(rarity, m_done ? 0.08 : 0.02));
    p.setBrush(fill);
    p.setPen(QPen(withAlpha(rarity, m_done ? 0.7 : 0.25), 1.5));
    // Moved in by half the 1.5 px pen, so the ring's outer edge meets the disc's edge and does not
    // spill over it.
    p.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));

    // The art on a layer of its own, turned grey and faded while the quest is open.
    QImage art(QSize(kTrophy, kTrophy) * dpr, QImage::Format_ARGB32_Premultiplied);
    // Painted straight onto the first image, the art could not be turned grey without greying the
    // coloured disc and ring too.
    art.setDevicePixelRatio(dpr);
    art.fill(Qt::transparent);
    {
        // The inner block ends this painter before the loop below reads and writes the pixels
        // directly.
        QPainter a(&art);
        a.setRenderHint(QPainter::Antialiasing);
        const QPointF c(kTrophy / 2.0, kTrophy / 2.0);
        // The id is tested before the kind, so the voucher gets its glyph whatever its kind is. An
        // item that is neither voucher, banner nor weapon is drawn as a hat.
        if (m_item.id() == QLatin1String(kBannerVoucher))
            glyph::paint(&a, QRectF(c.x() - 17, c.y() - 17, 34, 34), kVoucherGlyph, 34, rarity);
        else if (m_item.kind() == u"banner")
            server_settings::paintClanBanner(a, QRectF(c.x() - 17, c.y() - 11, 34, 22), m_item.ref());
        else if (m_item.isWeapon())
            rewards_ui::paintItemArt(a, m_item.kind(), m_item.ref(), QRectF(c.x() - 17, c.y() - 17, 34, 34));
        else
            forge::paintKindArt(a, QStringLiteral("hat"), m_item.ref(), QRectF(c.x() - 18, c.y() - 18, 36, 36));
    }
    if (!m_done) {
        for (int y = 0; y < art.height(); ++y) {
            // The format stores 32 bits per pixel, which is what makes reading a row as QRgb
            // valid.
            auto *line = reinterpret_cast<QRgb *>(art.scanLine(y));
            for (int x = 0; x < art.width(); ++x) {
                const QRgb px = line[x];
                // Weighted brightness: red 200, green 100, blue 50 give 42.5 + 71.5 + 3.6, rounded
                // to 118. The weights add up to 1, so the grey does not exceed the largest channel
                // and, with premultiplied colours, not the alpha either; the pixel stays valid.
                const int l = qRound(0.2126 * qRed(px) + 0.7152 * qGreen(px) + 0.0722 * qBlue(px));
                line[x] = qRgba(l, l, l, qAlpha(px));
            }
        }
        // Set after the disc and ring have been drawn, so it fades only the art drawn next.
        p.setOpacity(0.45);
    }
    p.drawImage(QPointF(0, 0), art);
    return image;
}

void rewards_ui::QuestTrophy::paintEvent(QPaintEvent *)
{
    const qreal dpr = devicePixelRatioF();
    // Painted on first use and again only when the pixel ratio changes, as when the window moves
    // to another screen. Item and done state come from the constructor, so a different state needs
    // a new trophy.
    if (m_cache.isNull() || !qFuzzyCompare(m_cache.devicePixelRatio(), dpr))
        m_cache = picture(dpr);
    QPainter(this).drawImage(QPointF(0, 0), m_cache);
}

// ---- card

QString rewards_ui::QuestCard::rewardName(const RewardItem &item)
{
    // A lookup that finds nothing falls through to the end, so an item the catalogue does not hold
    // is shown under its own name().
    if (item.isHat())
        if (const cosmetics::Hat *hat = cosmetics::hatById(item.ref()))
            return cosmetics::hatDisplayName(*hat);
    if (item.isWeapon())
        if (const cosmetics::Weapon *weapon = cosmetics::weaponById(item.ref()))
            return cosmetics::weaponDisplayName(*weapon);
    // Comes before the banner lookup for the same reason as in picture(): the id decides, whatever
    // the kind.
    if (item.id() == QLatin1String(kBannerVoucher))
        return i18n::tr(QStringLiteral("banner_voucher_name"));
    if (item.kind() == u"banner")
        if (const cosmetics::BannerItem *banner = cosmetics::bannerById(item.ref()))
            return cosmetics::bannerDisplayName(*banner);
    return item.name();
}

rewards_ui::QuestCard::QuestCard(const rewards::Quest &quest, QuestAction action, bool offgrid, QWidget *parent)
    : QWidget(parent), m_action(quest.done ? QuestAction() : std::move(action)), m_done(quest.done),
      m_mark(quest.done ? EndMark::done
             : m_action ? EndMark::chevron
                        : EndMark::lock)
{
    // The mark above is worked out from m_action and not from the parameter, which has been moved
    // from by then, so the class must declare m_action before m_mark. A finished quest drops its
    // action and shows done, an open one shows the chevron with an action and the lock without.
    setObjectName(QStringLiteral("quest_") + quest.trigger);
    // A card without an action takes no keyboard focus and keeps the normal cursor.
    if (m_action) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    row->addWidget(new QuestTrophy(quest.item, quest.done, this), 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    // Copied for the colour functions below, as the rarity is further down: they outlive the
    // constructor, while the quest reference may not.
    const bool done = quest.done;
    auto *title = questText(
        rewards::rewardReasonForOwner(quest.trigger), 14, 700,
        [done] { return done ? AppColors::onSurface70() : AppColors::onSurface(); }, this);
    title->setObjectName(QStringLiteral("quest_title"));
    column->addWidget(title);
    auto *chipsBox = new QWidget(this);
    auto *chips = new FlowLayout(chipsBox, 6);
    chips->setContentsMargins(0, 0, 0, 0);
    auto *game = gameChip(quest.game, chipsBox);
    game->setObjectName(QStringLiteral("quest_game_chip_") + quest.trigger);
    chips->addWidget(game);
    if (quest.isCommunity) {
        auto *community = textPill(i18n::tr(QStringLiteral("quest_community_badge")), chipsBox);
        community->setObjectName(QStringLiteral("quest_community_") + quest.trigger);
        chips->addWidget(community);
    }
    auto *name = questText(
        rewardName(quest.item), 12, 500, [] { return AppColors::textSecondary(); }, chipsBox, KitText::Mode::elide);
    name->setObjectName(QStringLiteral("quest_reward_name"));
    chips->addWidget(name);
    const QString rarity = quest.item.rarity();
    chips->addWidget(questText(
        rewards::rewardRarityLabel(rarity).toUpper(), 11, 700,
        [rarity, done] { return withAlpha(rewards::rewardRarityColor(rarity), done ? 0.9 : 0.7); }, chipsBox,
        KitText::Mode::elide));
    if (quest.sparks > 0) {
        QWidget *sparks = sparksChip(quest.sparks, offgrid, chipsBox);
        sparks->setObjectName(QStringLiteral("quest_sparks_") + quest.trigger);
        chips->addWidget(sparks);
    }
    column->addWidget(chipsBox);
    // A bar says something only when there are steps between start and end: a target of 10 gets
    // one, a target of 1 does not, nor does a quest that is done or has no progress.
    if (!quest.done && quest.progress && quest.progress->target > 1) {
        auto *progress = new QHBoxLayout;
        progress->setSpacing(10);
        auto *bar = new QuestBar(quest.progress->fraction(), 5, this);
        bar->setObjectName(QStringLiteral("quest_bar_") + quest.trigger);
        progress->addWidget(bar, 1);
        TextStyleSpec figures{12, 600};
        auto *label = new KitText(
            questProgressLabel(quest.trigger, *quest.progress), figures, [] { return AppColors::primaryLight(); },
            KitText::Mode::elide, this);
        label->setObjectName(QStringLiteral("quest_progress_") + quest.trigger);
        progress->addWidget(label);
        column->addLayout(progress);
    }
    row->addLayout(column, 1);
    QWidget *end = nullptr;
    if (m_mark == EndMark::done)
        end = doneBadge(this);
    else if (m_mark == EndMark::lock)
        end = new GlyphMark(
            kLockGlyph, 20, [] { return AppColors::textSecondary(); }, this);
    else
        end = new GlyphMark(
            glyph::chevronToEnd(layoutDirection()), 22, [] { return AppColors::textSecondary(); }, this);
    // The name tells which of the three marks the card ended up with.
    end->setObjectName(m_mark == EndMark::done   ? QStringLiteral("quest_end_done")
                       : m_mark == EndMark::lock ? QStringLiteral("quest_end_lock")
                                                 : QStringLiteral("quest_end_chevron"));
    row->addWidget(end, 0, Qt::AlignVCenter);
}

void rewards_ui::QuestCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px border lies wholly inside the widget and is not
    // cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_done) {
        const QColor success = questSuccessColor();
        // A finished card is painted twice. The opaque background goes first without a border,
        // because the green tint over it has an alpha of only 0.07 and would let the page show
        // through.
        p.setBrush(AppColors::cardBackground());
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, 14, 14);
        p.setBrush(withAlpha(success, 0.07));
        p.setPen(QPen(withAlpha(success, 0.45), 1));
    } else {
        p.setBrush(AppColors::cardBackground());
        p.setPen(QPen(AppColors::divider(), 1));
    }
    // Shared by both branches, with the brush and pen each of them left set.
    p.drawRoundedRect(box, 14, 14);
}

void rewards_ui::QuestCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_action && rect().contains(event->position().toPoint())) {
        // The action may replace the page holding this card: run a copy.
        QuestAction action = m_action;
        action();
        // Nothing of the card is touched after the action, since the card may be gone by then.
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void rewards_ui::QuestCard::keyPressEvent(QKeyEvent *event)
{
    if (m_action &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        // A copy here too, for the same reason as in mouseReleaseEvent().
        QuestAction action = m_action;
        action();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- section

rewards_ui::QuestSection::QuestSection(QList<rewards::Quest> quests, QuestActionFor actionFor, bool offgrid,
                                       QWidget *parent)
    : QWidget(parent), m_quests(std::move(quests)), m_actionFor(std::move(actionFor)), m_offgrid(offgrid),
      m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("quest_section"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // Needs m_column, to which rebuild() adds the body.
    rebuild();
}

// The folded keys are left alone, so a category the user closed stays closed when fresh quests
// arrive.
void rewards_ui::QuestSection::setQuests(QList<rewards::Quest> quests)
{
    m_quests = std::move(quests);
    rebuild();
}

void rewards_ui::QuestSection::toggleCategory(const QString &key)
{
    // remove() returns true when the key was there, which means the category was folded and is now
    // open. Otherwise it was open, and inserting the key folds it.
    if (!m_collapsed.remove(key))
        m_collapsed.insert(key);
    rebuild();
}

void rewards_ui::QuestSection::rebuild()
{
    // rebuild() can be running inside a click on a header of this very body, so the old one must
    // not be deleted at once. Hiding it first keeps the old and new bodies from showing together
    // until the event loop deletes it.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Counted over all quests, those in folded categories included.
    m_done = int(std::count_if(m_quests.cbegin(), m_quests.cend(), [](const rewards::Quest &q) { return q.done; }));
    const int total = int(m_quests.size());

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(questText(
        i18n::tr(QStringLiteral("quests_section")), 16, 700, [] { return AppColors::onSurface(); }, m_body));
    Pill *count =
        textPill(i18n::trArgs(QStringLiteral("quests_done_count"), {{QStringLiteral("n"), QString::number(m_done)},
                                                                    {QStringLiteral("total"), QString::number(total)}}),
                 m_body);
    count->setObjectName(QStringLiteral("quests_done_count"));
    titleRow->addWidget(count, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);
    column->addWidget(questText(
        i18n::tr(QStringLiteral("quests_hint")), 13, 400, [] { return AppColors::textSecondary(); }, m_body));
    // Without quests the bar stays empty instead of dividing by zero; 3 of 12 gives 0.25.
    auto *overall = new QuestBar(total > 0 ? double(m_done) / total : 0.0, 6, m_body);
    overall->setObjectName(QStringLiteral("quests_overall_bar"));
    column->addWidget(overall);

    auto *group = new SettingsGroup({}, QMargins(12, 8, 12, 8), m_body);
    for (const rewards::QuestCategory &category : rewards::buildQuestCategories(m_quests)) {
        // The header's callback keeps this copy, because it is called long after the loop's
        // category is gone.
        const QString key = category.key;
        const bool closed = m_collapsed.contains(key);
        auto *block = new QWidget(group);
        auto *blockColumn = new QVBoxLayout(block);
        blockColumn->setContentsMargins(0, 0, 0, 0);
        blockColumn->setSpacing(8);
        blockColumn->addWidget(new CategoryHeader(
            category, closed, [this, key] { toggleCategory(key); }, block));
        // Cards of a folded category are not built at all. An open quest without an m_actionFor
        // gets an empty action, which the card shows as the lock.
        if (!closed)
            for (const rewards::Quest &quest : category.quests)
                blockColumn->addWidget(new QuestCard(
                    quest, quest.done || !m_actionFor ? QuestAction() : m_actionFor(quest.trigger), m_offgrid, block));
        group->addChild(block);
    }
    column->addWidget(group);
    // Added to the section only once its contents are complete.
    m_column->addWidget(m_body);
}
