/*
 * Builds the dialog that announces one unlocked reward: a column with the title, the art on its
 * glow, the name, the rarity and how it was earned, then the buttons. The constructor lays
 * everything out once from m_grant, and the lines that depend on the grant or on the count of
 * further rewards are added just when they apply. UnlockHero paints the art from its own copy of
 * the grant. The dialog does not put a hat on itself; it reports the choice through its result,
 * accepted for wearing and rejected for closing.
 */
#include "features/rewards/reward_unlock_dialog.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/theme/app_colors.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr Glyph kUnlockTrophy{0xea23};
constexpr Glyph kUnlockVoucher{0xe8f6};

// The art of the grant over a circular glow in its rarity's colour (148 x 148).
class UnlockHero : public QWidget
{
public:
    explicit UnlockHero(RewardGrant grant) : m_grant(std::move(grant))
    {
        setObjectName(QStringLiteral("reward_unlock_hero"));
        setFixedSize(148, 148);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor rarity = rewards::rewardRarityColor(m_grant.rarity());
        const QRectF box(rect());
        QRadialGradient glow(box.center(), box.width() / 2);
        QColor c = rarity;
        // The glow fades in steps of alpha over one colour: 0.3 at the centre, 0.08 at 62% of the
        // 74 px radius (about 46 px out) and 0 at the rim, so the disc shows no hard edge.
        c.setAlphaF(0.3f);
        glow.setColorAt(0, c);
        c.setAlphaF(0.08f);
        glow.setColorAt(0.62, c);
        c.setAlphaF(0);
        glow.setColorAt(1, c);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(box);

        // A square of the given size around the middle of the hero: 96 in a 148 px box starts at
        // 74 - 48 = 26.
        auto centred = [&box](qreal size) {
            return QRectF(box.center().x() - size / 2, box.center().y() - size / 2, size, size);
        };
        // The kinds are tried in order and the first that paints ends the method. A hat returns
        // either way, so an unknown one shows the bare glow and not the trophy.
        if (m_grant.kind() == u"hat") {
            // An id the catalogue does not know draws nothing in its square.
            if (const auto hat = hat_art::hatById(m_grant.ref()))
                hat_art::paintHat(&p, centred(96), *hat, hat_art::effectiveTint(std::nullopt));
            return;
        }
        // paintWeapon's result decides: when it returns false, the grant falls through to the
        // glyphs below.
        if (m_grant.isWeapon() && hat_art::paintWeapon(&p, centred(96), m_grant.ref(), false))
            return;
        if (RewardUnlockDialog::isBannerVoucher(m_grant)) {
            glyph::paint(&p, centred(92), kUnlockVoucher, 92, rarity);
            return;
        }
        // The fallback for whatever was not painted above, so a kind without art of its own still
        // gets a picture in its rarity's colour.
        glyph::paint(&p, centred(68), kUnlockTrophy, 68, rarity);
    }

private:
    RewardGrant m_grant;
};

// Makes one wrapped, centred line of the column. The label has no parent yet; adding it to the
// dialog's layout gives it one, so each result must go into a layout or be deleted by the caller.
QLabel *centredLine(const QString &text, const QString &objectName, int size, int weight, QColor colour,
                    bool italic = false)
{
    auto *label = new QLabel(text);
    label->setObjectName(objectName);
    // Names and notes come from the grant, so any markup in them is shown as typed and not
    // rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    QFont font = label->font();
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// A voucher gets its translated name whatever the grant says. Other grants use their own name, or
// their ref when that is empty, so the line is blank only if both are.
QString RewardUnlockDialog::displayName(const RewardGrant &grant)
{
    if (isBannerVoucher(grant))
        return i18n::tr(QStringLiteral("banner_voucher_name"));
    return grant.name().isEmpty() ? grant.ref() : grant.name();
}

// The grant is moved into m_grant first, so the body must read m_grant and not the emptied
// parameter.
RewardUnlockDialog::RewardUnlockDialog(RewardGrant grant, int more, QWidget *parent)
    : QDialog(parent), m_grant(std::move(grant))
{
    setObjectName(QStringLiteral("reward_unlock_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("reward_unlocked_title")));
    setMaximumWidth(360);
    setMinimumWidth(300);
    const QColor rarity = rewards::rewardRarityColor(m_grant.rarity());
    const QColor secondary = AppColors::textSecondary();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 28, 24, 20);
    // The layout adds no spacing of its own. Each optional line below brings its gap along, so
    // leaving one out leaves no hole.
    column->setSpacing(0);
    column->addWidget(centredLine(i18n::tr(QStringLiteral("reward_unlocked_title")),
                                  QStringLiteral("reward_unlock_title"), 13, 600, secondary));
    column->addSpacing(18);
    column->addWidget(new UnlockHero(m_grant), 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addWidget(
        centredLine(displayName(m_grant), QStringLiteral("reward_unlock_name"), 22, 700, AppColors::onSurface()));
    column->addSpacing(4);
    column->addWidget(centredLine(rewards::rewardRarityLabel(m_grant.rarity()).toUpper(),
                                  QStringLiteral("reward_unlock_rarity"), 12, 700, rarity));
    // The reason is shown for every grant, while the story is optional and gets its own italic
    // line.
    const rewards::RewardStory story = rewards::rewardStoryForOwner(m_grant.source(), m_grant.note());
    column->addSpacing(12);
    column->addWidget(centredLine(story.reason, QStringLiteral("reward_unlock_reason"), 14, 400, secondary));
    if (story.story) {
        column->addSpacing(8);
        column->addWidget(
            centredLine(*story.story, QStringLiteral("reward_unlock_note"), 14, 400, AppColors::onSurface(), true));
    }
    if (isBannerVoucher(m_grant)) {
        column->addSpacing(10);
        column->addWidget(centredLine(i18n::tr(QStringLiteral("banner_voucher_unlocked_hint")),
                                      QStringLiteral("reward_unlock_voucher_hint"), 13, 400, secondary));
    }
    // Counts the rewards beyond this one: 2 adds the line with n = 2, while 0 or less adds
    // nothing.
    if (more > 0) {
        column->addSpacing(8);
        column->addWidget(centredLine(
            i18n::trArgs(QStringLiteral("reward_unlocked_more"), {{QStringLiteral("n"), QString::number(more)}}),
            QStringLiteral("reward_unlock_more"), 13, 400, secondary));
    }
    column->addSpacing(22);
    const bool hat = m_grant.kind() == u"hat";
    // Wearing is offered for hats alone, so for other kinds no button here accepts the dialog.
    if (hat) {
        auto *wear = new QPushButton(i18n::tr(QStringLiteral("reward_unlocked_wear")));
        wear->setObjectName(QStringLiteral("reward_unlock_wear"));
        setButtonVariant(wear, ButtonVariant::filled);
        connect(wear, &QPushButton::clicked, this, &QDialog::accept);
        column->addWidget(wear);
        column->addSpacing(6);
    }
    auto *close = new QPushButton(i18n::tr(hat ? QStringLiteral("reward_unlocked_later") : QStringLiteral("close")));
    close->setObjectName(QStringLiteral("reward_unlock_close"));
    setButtonVariant(close, ButtonVariant::text);
    // Escape also rejects a QDialog, so the caller sees the same result for both ways of leaving.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(close);
}

void RewardUnlockDialog::paintEvent(QPaintEvent *)
{
    // Built from the current palette at each paint, so the box takes on a changed palette at its
    // next repaint.
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(rect()), 0, theme.dialog.fill, theme.dialog.border);
}
