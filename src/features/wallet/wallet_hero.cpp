/*
 * Builds the card at the top of a server's wallet and the dialog that confirms stopping a plan.
 * makeHero lets heroFor choose the situation, fills a Content with texts and unparented widgets,
 * and moves it into WalletGoalHero, which adopts the widgets and lays them out. The buttons only
 * call the caller's callbacks, so nothing here changes the wallet. WalletGoalHero and
 * WalletSegments have no setters: a changed wallet needs a new hero. showStopPlanDialog reports
 * the answer and leaves the stopping to its caller.
 */
#include "features/wallet/wallet_hero.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/wallet/wallet_rules.h"
#include "features/sparks/wallet_views.h"
#include "features/wallet/wallet_glyphs.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/dialogs/dialog_wait.h"

namespace {

constexpr int kCardRadius = 22;
constexpr int kBoltPx = 150;

// The colour is written as #AARRGGBB so that the alpha survives the style sheet: 0.92 becomes
// #ebffffff.
QLabel *whiteLabel(const QString &text, int px, QFont::Weight weight, QWidget *parent, double alpha = 1.0)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    label->setFont(f);
    label->setWordWrap(true);
    QColor white(Qt::white);
    white.setAlphaF(alpha);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent").arg(white.name(QColor::HexArgb)));
    return label;
}

// The translation key is put together at run time, so each plan name needs an entry called
// "sparks_plan_" plus that name.
QString planLabel(const QString &plan)
{
    return i18n::tr(QStringLiteral("sparks_plan_") + plan);
}

// The lambda holds its own copy of the action, and an empty action makes the click do nothing. The
// bolt goes into the text as a single QChar, which works because its code, 0xea0b, fits in 16
// bits.
QPushButton *heroButton(const QString &label, bool enabled, std::function<void()> action, QWidget *parent)
{
    auto *button = new QPushButton(QString(QChar(wallet::glyphs::bolt.code)) + QStringLiteral("  ") + label, parent);
    const QColor ink = AppColors::primaryDark();
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: white; color: %1; border-radius: 12px; padding: 8px 16px;"
                       " font-weight: 700 } QPushButton:disabled { color: %2 }")
            .arg(ink.name(), AppColors::onSurface38().name()));
    button->setEnabled(enabled);
    QObject::connect(button, &QPushButton::clicked, button, [action] {
        if (action)
            action();
    });
    return button;
}

} // namespace

WalletSegments::WalletSegments(qint64 have, qint64 goal, QWidget *parent)
    : QWidget(parent), m_filled(wallet::filledSegments(have, goal))
{
    setObjectName(QStringLiteral("sparks_segments"));
    setAccessibleName(QStringLiteral("%1 / %2").arg(have).arg(goal));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize WalletSegments::sizeHint() const
{
    // A preferred width of 210 px only; the Expanding policy lets the layout stretch the bar, and
    // paintEvent divides whatever width it gets.
    return {7 * 30, kHeight};
}

void WalletSegments::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The gaps between segments come off first and the rest is shared equally. With seven segments
    // in 240 px that is (240 - 6 * 5) / 7 = 30 px each, starting at 0, 35, 70 and so on up to 210.
    const qreal w = (width() - (wallet::kSegments - 1) * kGap) / qreal(wallet::kSegments);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < wallet::kSegments; ++i) {
        // Right to left, segment 0 takes the last slot, so the bar fills from the right.
        const int slot = rtl ? wallet::kSegments - 1 - i : i;
        p.setBrush(i < m_filled ? QColor(Qt::white) : QColor(0, 0, 0, 66));
        p.drawRoundedRect(QRectF(slot * (w + kGap), 0, w, kHeight), 5, 5);
    }
}

// Body and action may each be null. The ones given arrive without a parent and belong to this card
// from here on, so the caller must not delete them or put them in a second hero.
WalletGoalHero::WalletGoalHero(Content content, QWidget *parent) : QWidget(parent), m_content(std::move(content))
{
    setObjectName(QStringLiteral("sparks_goal_hero"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(8);
    auto *pill = whiteLabel(m_content.pill, 12, QFont::Bold, this);
    pill->setObjectName(QStringLiteral("sparks_hero_pill"));
    pill->setWordWrap(false);
    // Maximum keeps the pill as narrow as its text instead of letting it grow across the card.
    pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    const QColor pillFill = m_content.highlight ? QColor(0xE8, 0xC9, 0x8A, 89) : QColor(0, 0, 0, 56);
    // This replaces the whole style sheet set by whiteLabel, which is why the text colour is given
    // again.
    pill->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 9px; padding: 3px 10px")
                            .arg(pillFill.name(QColor::HexArgb)));
    column->addWidget(pill, 0, Qt::AlignLeading);
    auto *title = whiteLabel(m_content.title, 36, QFont::Black, this);
    title->setObjectName(QStringLiteral("sparks_hero_title"));
    title->setContentsMargins(0, 0, kBoltPx / 2, 0); // clear of the bolt on the end side
    column->addWidget(title);
    column->addWidget(whiteLabel(m_content.subtitle, 17, QFont::Bold, this));
    if (m_content.body) {
        m_content.body->setParent(this);
        column->addWidget(m_content.body);
    }
    // An action without a note still gets the row: the empty label takes the stretch and pushes
    // the button to the end side.
    if (!m_content.note.isEmpty() || m_content.action) {
        auto *row = new QHBoxLayout;
        auto *note = whiteLabel(m_content.note, 13, QFont::Normal, this, 0.92);
        note->setObjectName(QStringLiteral("sparks_hero_note"));
        row->addWidget(note, 1);
        if (m_content.action) {
            m_content.action->setParent(this);
            row->addWidget(m_content.action, 0, Qt::AlignVCenter);
        }
        column->addLayout(row);
    }
    // Spare height collects below the content, so the texts stay together at the top of a tall
    // card.
    column->addStretch(1);
}

void WalletGoalHero::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g = AppDecorations::featuredGradient().toGradient();
    // ObjectMode reads the gradient's points as fractions of the filled shape, so it spans the
    // card at any size.
    g.setCoordinateMode(QGradient::ObjectMode);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    p.fillPath(card, g);
    // The clip must be set before the bolt is drawn, since the bolt's box hangs 10 px over the top
    // and the end edge. On a card 400 px wide it runs from x = 260 to 410, and the clip cuts it
    // along the rounded corner.
    p.setClipPath(card);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF bolt(rtl ? -10 : width() - kBoltPx + 10, -10, kBoltPx, kBoltPx);
    glyph::paint(&p, bolt, wallet::glyphs::bolt, kBoltPx, QColor(255, 255, 255, 36));
}

namespace wallet {

// The wallet pointer must not be null. A live hero also reads the wallet's plan and a goal hero
// reads the offer, both without a test, so heroFor may return those kinds only when the value is
// there.
QWidget *makeHero(const HeroInput &in, QWidget *parent)
{
    const ServerWallet &w = *in.wallet;
    const Hero hero = heroFor(w, in.offer);
    if (hero.kind == HeroKind::plain)
        return new SparksHero(w.balance, i18n::tr(QStringLiteral("sparks_explainer")),
                              i18n::tr(QStringLiteral("sparks_tab")), in.motion, parent);
    WalletGoalHero::Content c;
    if (hero.kind == HeroKind::live) {
        const SparksPlan &plan = *w.plan;
        const bool grace = plan.state == u"grace";
        const QString days = QString::number(w.daysLeft.value_or(0));
        c.pill = i18n::tr(grace ? QStringLiteral("sparks_state_grace") : QStringLiteral("sparks_brazled_pill"));
        c.highlight = grace;
        c.title = i18n::trArgs(QStringLiteral("sparks_days_in_wallet"), {{QStringLiteral("days"), days}});
        c.subtitle = QString::number(w.balance) + QStringLiteral(" · ") +
                     i18n::trArgs(QStringLiteral("sparks_plan_cost"),
                                  {{QStringLiteral("cost"), QString::number(plan.dailyCost)}});
        // The clamp comes before the narrowing to int: 5000000000 days become 100000 instead of
        // wrapping, and -3 becomes 0. The texts use the unclamped number; a missing count reads as
        // 0 in both.
        c.body = new FuelGauge(int(std::clamp<qint64>(w.daysLeft.value_or(0), 0, 100000)), 30, 7,
                               i18n::trArgs(QStringLiteral("sparks_days_left"), {{QStringLiteral("days"), days}}),
                               in.motion);
        if (grace)
            c.note = i18n::trArgs(QStringLiteral("sparks_plan_grace"),
                                  {{QStringLiteral("plan"), planLabel(plan.plan)},
                                   {QStringLiteral("days"), QString::number(w.graceDays)}});
        if (in.isOwner) {
            auto *stop = new QPushButton(i18n::tr(QStringLiteral("sparks_plan_stop")));
            stop->setObjectName(QStringLiteral("sparks_plan_stop"));
            stop->setFlat(true);
            stop->setStyleSheet(QStringLiteral("color: white; font-weight: 700"));
            stop->setEnabled(!in.planBusy);
            // Copies the callback alone. Capturing the input by reference would leave the click
            // with a dangling reference once the caller's HeroInput is gone.
            QObject::connect(stop, &QPushButton::clicked, stop, [f = in.stop] {
                if (f)
                    f();
            });
            c.action = stop;
        }
        return new WalletGoalHero(std::move(c), parent);
    }
    const QString offerName = in.offer->name;
    c.pill = i18n::tr(hero.lapsed ? QStringLiteral("sparks_paused_pill") : QStringLiteral("sparks_goal_pill"));
    c.highlight = hero.lapsed;
    c.title = hero.lapsed ? planLabel(offerName) : i18n::tr(QStringLiteral("sparks_unlock_title"));
    // A reached goal takes precedence over a paused plan here. The note below uses the other
    // order, so a paused plan whose goal is reached can say so in the subtitle and still explain
    // its debt in the note.
    if (hero.reached)
        c.subtitle = i18n::tr(QStringLiteral("sparks_goal_reached"));
    else if (hero.lapsed)
        c.subtitle =
            i18n::trArgs(QStringLiteral("sparks_bring_back"), {{QStringLiteral("n"), QString::number(hero.goal)}});
    else
        c.subtitle = i18n::trArgs(QStringLiteral("sparks_to_go"), {{QStringLiteral("n"), QString::number(hero.toGo)}});
    // The balance is capped at the goal, so 90 Sparks towards 70 give a full bar that reads "70 /
    // 70".
    c.body = new WalletSegments(std::min(w.balance, hero.goal), hero.goal);
    if (hero.lapsed && hero.debt > 0)
        c.note = i18n::trArgs(QStringLiteral("sparks_bring_back_why"),
                              {{QStringLiteral("debt"), QString::number(hero.debt)},
                               {QStringLiteral("week"), QString::number(hero.week)}});
    else if (hero.reached)
        c.note = i18n::tr(in.isOwner ? QStringLiteral("sparks_ready_owner") : QStringLiteral("sparks_ready_member"));
    else if (!in.isOwner)
        c.note = i18n::tr(QStringLiteral("sparks_owner_turns_on"));
    // Members who are not the owner see the reached goal but get no button. The offer's name is
    // captured by value because the click comes long after this function has returned.
    if (in.isOwner && hero.reached) {
        auto *start = heroButton(
            i18n::tr(QStringLiteral("sparks_plan_start")), !in.planBusy,
            [f = in.start, offerName] {
                if (f)
                    f(offerName);
            },
            nullptr);
        start->setObjectName(QStringLiteral("sparks_start_") + offerName);
        c.action = start;
    }
    return new WalletGoalHero(std::move(c), parent);
}

// The anchor is used only before the wait and the name is a copy, so neither has to outlive the
// open dialog for this coroutine's sake.
QCoro::Task<bool> showStopPlanDialog(QWidget *anchor, QString planName)
{
    const QString label = planLabel(planName);
    QPointer<QDialog> dialog = new QDialog(anchor);
    // The dialog deletes itself on closing, so the code after the wait may use only the returned
    // result and not the dialog or its children.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("sparks_stop_dialog"));
    dialog->setWindowTitle(i18n::trArgs(QStringLiteral("sparks_stop_title"), {{QStringLiteral("plan"), label}}));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(dialog->windowTitle(), dialog);
    QFont tf = title->font();
    tf.setBold(true);
    tf.setPixelSize(18);
    title->setFont(tf);
    column->addWidget(title);
    auto *body =
        new QLabel(i18n::trArgs(QStringLiteral("sparks_stop_body_hosting"), {{QStringLiteral("plan"), label}}), dialog);
    body->setWordWrap(true);
    column->addWidget(body);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), dialog);
    cancel->setObjectName(QStringLiteral("sparks_plan_stop_cancel"));
    auto *confirm = new QPushButton(i18n::tr(QStringLiteral("sparks_plan_stop")), dialog);
    confirm->setObjectName(QStringLiteral("sparks_plan_stop_confirm"));
    const QColor danger = AppColors::isLight() ? QColor(0xB4, 0x23, 0x18) : QColor(0xF4, 0x43, 0x36);
    confirm->setStyleSheet(
        QStringLiteral("background: %1; color: white; padding: 6px 14px; border-radius: 8px").arg(danger.name()));
    // Escape and the window's close button also end in reject, so they count as keeping the plan.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    row->addWidget(cancel);
    row->addWidget(confirm);
    column->addLayout(row);
    const int result = co_await dialogs::openAndWait(dialog);
    co_return result == QDialog::Accepted;
}

} // namespace wallet
