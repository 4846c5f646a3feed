/*
 * Builds a bordered banner with a glyph, two lines of text and two buttons, and keeps it in step
 * with a health notifier. A new state goes through apply, which stores it and enables or disables
 * retry, and then through retranslate, which sets the texts and label colours. Language and style
 * changes enter at retranslate and reuse the stored state. The buttons only run the caller's
 * callbacks; the banner itself changes when the notifier reports a state.
 */
#include "kit/banners/core_unreachable_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/banners/app_mode_toggle.h"
#include "kit/banners/banner_icons.h"
#include "kit/theme/decoration_painter.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"
#include "core/theme/color_math.h"

using namespace banners;

namespace {
constexpr QRgb kOrange = 0xFFFF9800;
constexpr double kFillAlpha = 0.10;
constexpr double kBorderAlpha = 0.45;
constexpr qreal kRadius = 12;
constexpr int kIconSize = 20;

// Labels draw their text with WindowText and buttons with ButtonText, so setting both lets the
// helper serve either. It edits a copy of the widget's palette and so leaves the other roles as
// they were.
void setBannerInk(QWidget *w, const QColor &color)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::ButtonText, color);
    w->setPalette(pal);
}
} // namespace

QString coreUnreachableMessage(const CoreHealthState &state)
{
    // Only a host that is present but empty counts as unconfigured; a host that is not set gets
    // the unreachable text.
    if (state.host && state.host->isEmpty())
        return i18n::tr(QStringLiteral("core_unconfigured"));
    return i18n::tr(QStringLiteral("core_unreachable_short"));
}

CoreUnreachableBanner::CoreUnreachableBanner(reactive::ValueNotifier<CoreHealthState> &state,
                                             std::function<void()> retry, std::function<void()> ownServer,
                                             QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 8);
    column->setSpacing(6);

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    m_icon = new BannerGlyphView(
        BannerGlyph::cloudOff, [] { return AppColors::statusText(QColor::fromRgba(kOrange)); }, kIconSize, this);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_message = new QLabel(this);
    m_message->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    column->addLayout(top);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_retry = new InkButton(
        BannerGlyph::refresh, [] { return AppColors::textSecondary(); }, this);
    m_ownServer = new InkButton(
        BannerGlyph::server, [] { return AppColors::statusText(QColor::fromRgba(ModeSwitch::kAmber)); }, this);
    buttons->addWidget(m_retry);
    buttons->addWidget(m_ownServer);
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The callback moves into the connection and lives as long as it does. Calling an empty
    // std::function throws, hence the test.
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    connect(m_ownServer, &QPushButton::clicked, this, [ownServer = std::move(ownServer)] {
        if (ownServer)
            ownServer();
    });

    // Both the listener and the direct call reach apply, which uses the labels and buttons, so
    // this must stay after they are built. The direct call fills the banner from the state held at
    // construction.
    m_sub = state.listen(this, [this](const CoreHealthState &s) { apply(s); });
    apply(state.value());
}

void CoreUnreachableBanner::apply(const CoreHealthState &state)
{
    m_state = state;
    // Retry is off while a check is under way, so a click cannot ask for another one.
    m_retry->setEnabled(state.reachability != CoreReachability::checking);
    retranslate();
}

void CoreUnreachableBanner::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("core_unreachable")));
    m_message->setText(coreUnreachableMessage(m_state));
    m_retry->setText(i18n::tr(QStringLiteral("retry")));
    m_ownServer->setText(i18n::tr(QStringLiteral("core_unreachable_use_offgrid")));
    // The label palettes hold fixed colours, so they are computed again on each call; the glyph
    // and the buttons ask their callbacks when they paint.
    const QColor orangeInk = AppColors::statusText(QColor::fromRgba(kOrange));
    setBannerInk(m_title, orangeInk);
    setBannerInk(m_message, AppColors::textSecondary());
}

void CoreUnreachableBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the box edges on pixel centres: at a width of 300 they lie at 0.5
    // and 299.5.
    decoration::paintBox(&painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius,
                         colors::scaleAlpha(colors::argb(kOrange), kFillAlpha),
                         BorderSide{colors::scaleAlpha(colors::argb(kOrange), kBorderAlpha), 1});
}

void CoreUnreachableBanner::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::StyleChange)
        retranslate();
    QWidget::changeEvent(event);
}
