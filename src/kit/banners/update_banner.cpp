/*
 * Turns the update controller's state into a strip with a glyph, a label, buttons and a progress
 * bar. The constructor builds the children and subscribes; from then on a state goes through
 * apply, which stores it, picks the visible children and starts or stops the sweep animation,
 * while retranslate sets the texts and colours. paintEvent draws the background and the bar from
 * the stored state. Clicks go to the controller or the link opener and leave the banner as it is
 * until another state arrives.
 */
#include "kit/banners/update_banner.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "kit/banners/banner_icons.h"
#include "kit/theme/style_roles.h"
#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

using namespace banners;

namespace {
constexpr int kUpdateBannerIconSize = 20;
constexpr int kSpinnerSize = 16;
constexpr int kSweepMs = 1200;
constexpr double kContainerAlpha = 0.18;

// Holds one opener for the whole process, created on first use. It is returned by reference so
// that setUrlOpener can replace it for banners that already exist, since the store button looks it
// up at each click.
std::function<bool(const QUrl &)> &urlOpener()
{
    static std::function<bool(const QUrl &)> opener = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    return opener;
}

bool isStalled(const UpdateUiState &s)
{
    return s.status == UpdateStatus::stalled;
}

// The tone of the strip: error container while stalled, secondary container otherwise.
QColor toneOf(const UpdateUiState &s)
{
    return isStalled(s) ? AppColors::danger() : AppColors::secondary();
}

// Mixes the tone into the panel background channel by channel and returns an opaque colour. With a
// background channel of 0.10 and a tone of 0.90 the result is 0.10 * 0.82 + 0.90 * 0.18 = 0.244.
QColor containerFill(const QColor &tone)
{
    QColor base = AppColors::panelBackground();
    const double a = kContainerAlpha;
    return QColor::fromRgbF(float(base.redF() * (1 - a) + tone.redF() * a),
                            float(base.greenF() * (1 - a) + tone.greenF() * a),
                            float(base.blueF() * (1 - a) + tone.blueF() * a));
}

BannerGlyph glyphFor(UpdateStatus status)
{
    switch (status) {
    case UpdateStatus::ready:
        return BannerGlyph::systemUpdate;
    case UpdateStatus::installing:
        return BannerGlyph::restore;
    case UpdateStatus::stalled:
        return BannerGlyph::warning;
    case UpdateStatus::idle:
    case UpdateStatus::downloading:
    case UpdateStatus::available:
        break;
    }
    return BannerGlyph::cloudDownload;
}

// A one-line label that ends in an ellipsis when it does not fit.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // QLabel would ask for room for its text; a minimum width of 0 lets the row squeeze the label
    // until the ellipsis appears.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        // The text is shortened only for drawing, at the current width, so text() still returns
        // all of it and a wider banner shows more.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), int(Qt::AlignVCenter | Qt::AlignLeading | Qt::TextSingleLine), shown);
    }
};
} // namespace

void UpdateBanner::setUrlOpener(std::function<bool(const QUrl &)> opener)
{
    // An empty opener brings the default back, so the stored function can be called without a
    // test.
    urlOpener() = opener ? std::move(opener) : [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

int UpdateBanner::percentOf(double progress)
{
    // Clamping comes before rounding, so 1.7 gives 100 and -0.2 gives 0, while 0.456 becomes 45.6
    // and rounds to 46.
    return int(std::lround(std::clamp(progress * 100.0, 0.0, 100.0)));
}

QString UpdateBanner::labelFor(const UpdateUiState &state)
{
    if (!state.showBanner())
        return {};
    switch (state.status) {
    case UpdateStatus::downloading:
        // Zero progress means that the amount is unknown, so the label leaves the percentage out.
        // barFraction and apply draw the same line at zero, which keeps the text and the sweeping
        // bar in agreement.
        if (state.progress > 0)
            return i18n::trArgs(QStringLiteral("update_downloading_percent"),
                                {{QStringLiteral("percent"), QString::number(percentOf(state.progress))}});
        return i18n::tr(QStringLiteral("update_downloading"));
    case UpdateStatus::ready:
        return i18n::tr(QStringLiteral("update_ready"));
    case UpdateStatus::installing:
        return i18n::tr(QStringLiteral("update_installing"));
    case UpdateStatus::stalled:
        return i18n::tr(QStringLiteral("update_stalled"));
    case UpdateStatus::available:
        return i18n::tr(QStringLiteral("update_available"));
    case UpdateStatus::idle:
        break;
    }
    return {};
}

UpdateBanner::UpdateBanner(UpdateController &updates, QWidget *parent) : QWidget(parent), m_updates(updates)
{
    setMaximumHeight(kMaxHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The bottom margin includes the bar's height, so the children stay clear of the rows where
    // paintEvent draws the bar.
    row->setContentsMargins(12, 6, 8, 6 + kBarHeight);
    row->setSpacing(8);

    m_icon = new BannerGlyphView(
        BannerGlyph::cloudDownload, [this] { return AppColors::statusText(toneOf(m_state)); }, kUpdateBannerIconSize, this);
    m_label = new ElidedLabel(this);
    m_spinner = new BusySpinner(kSpinnerSize, this);
    m_store = new QPushButton(this);
    setButtonVariant(m_store, ButtonVariant::text);
    m_install = new QPushButton(this);
    setButtonVariant(m_install, ButtonVariant::filled);
    m_dismiss = new QToolButton(this);
    m_dismiss->setAutoRaise(true);
    m_dismiss->setIconSize(QSize(16, 16));

    row->addWidget(m_icon);
    row->addWidget(m_label, 1);
    row->addWidget(m_spinner);
    row->addWidget(m_store);
    row->addWidget(m_install);
    row->addWidget(m_dismiss);

    connect(m_dismiss, &QToolButton::clicked, this, [this] { m_updates.dismiss(); });
    connect(m_install, &QPushButton::clicked, this, [this] { async::detach(m_updates.install(), "update install"); });
    connect(m_store, &QPushButton::clicked, this, [] {
        const QUrl url(QString::fromLatin1(kStoreUpdatesUrl), QUrl::StrictMode);
        // A link that does not parse or cannot be opened is ignored.
        if (url.isValid())
            urlOpener()(url);
    });

    m_sweep.setStartValue(0.0);
    m_sweep.setEndValue(1.0);
    m_sweep.setDuration(kSweepMs);
    // A loop count of -1 repeats the sweep until apply stops it. The animation only requests
    // repaints; paintEvent reads its current value.
    m_sweep.setLoopCount(-1);
    connect(&m_sweep, &QVariantAnimation::valueChanged, this, [this] { update(); });

    m_sub = m_updates.state().listen(this, [this](const UpdateUiState &s) { apply(s); });
    // The first state is applied by hand, after the children that apply uses have been built.
    apply(m_updates.current());
}

bool UpdateBanner::spinnerShown() const
{
    // isVisible() would be false whenever a parent is hidden; isHidden() tells what apply chose
    // for the spinner itself.
    return !m_spinner->isHidden();
}

std::optional<double> UpdateBanner::barFraction() const
{
    if (!m_state.showBanner() || m_state.status != UpdateStatus::downloading)
        return std::nullopt;
    if (m_state.progress > 0)
        return std::clamp(m_state.progress, 0.0, 1.0);
    return -1.0;
}

void UpdateBanner::apply(const UpdateUiState &state)
{
    // The state is stored first because retranslate, barFraction and the glyph's colour callback
    // all read m_state.
    m_state = state;
    const bool shown = state.showBanner();
    const UpdateStatus st = state.status;
    m_icon->setGlyph(glyphFor(st));
    // The status picks the children: stalled offers both the store and the restart, available only
    // the store, ready only the restart, and installing just the spinner. A mandatory update
    // cannot be dismissed in any status.
    m_spinner->setVisible(shown && st == UpdateStatus::installing);
    m_store->setVisible(shown && (st == UpdateStatus::stalled || st == UpdateStatus::available));
    m_install->setVisible(shown && (st == UpdateStatus::ready || st == UpdateStatus::stalled));
    m_dismiss->setVisible(shown && !state.mandatory && st != UpdateStatus::installing);
    retranslate();
    // Starting an animation that is already running does nothing, so repeated states with zero
    // progress do not make the sweep jump back.
    if (shown && st == UpdateStatus::downloading && state.progress <= 0)
        m_sweep.start();
    else
        m_sweep.stop();
    // A banner without a parent is never opened as a window of its own here.
    if (!shown)
        hide();
    else if (parentWidget())
        show();
    update();
}

void UpdateBanner::retranslate()
{
    m_label->setText(labelFor(m_state));
    // "&" in a button text marks a shortcut letter; these texts mean it literally.
    const auto literal = [](QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); };
    m_install->setText(literal(i18n::tr(QStringLiteral("update_restart"))));
    m_store->setText(literal(i18n::tr(QStringLiteral("update_open_store"))));
    const QString dismiss = i18n::tr(QStringLiteral("update_dismiss"));
    m_dismiss->setAccessibleName(dismiss);
    m_dismiss->setToolTip(dismiss);
    // The icon is a pixmap with its colour baked in, so it is drawn again here to follow the tone
    // and the theme; the label's palette below needs the same.
    m_dismiss->setIcon(glyphIcon(BannerGlyph::close, AppColors::statusText(toneOf(m_state)), 16));
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, AppColors::statusText(toneOf(m_state)));
    m_label->setPalette(pal);
}

QSize UpdateBanner::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    // The height is kept between 48 and kMaxHeight: a layout hint of 40 gives 48 and one of 90
    // gives 72.
    return {hint.width(), std::min(std::max(hint.height(), 48), kMaxHeight)};
}

void UpdateBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect strip = rect().adjusted(0, 0, 0, -kBarHeight);
    painter.fillRect(strip, containerFill(toneOf(m_state)));
    const auto bar = barFraction();
    if (!bar)
        return;
    const QRectF track(0, height() - kBarHeight, width(), kBarHeight);
    painter.fillRect(track, AppColors::onSurface12());
    if (*bar >= 0) {
        painter.fillRect(QRectF(track.left(), track.top(), track.width() * *bar, track.height()), AppColors::primary());
    } else {
        // Indeterminate: a third of the width sweeping across.
        const double t = m_sweep.currentValue().toDouble();
        // The segment starts just outside the left edge and ends just outside the right one. With
        // a track of 300 it is 100 wide and x goes from -100 through 100 at half time to 300; the
        // intersection cuts off what lies outside.
        const double segment = track.width() / 3;
        const double x = -segment + t * (track.width() + segment);
        painter.fillRect(QRectF(x, track.top(), segment, track.height()).intersected(track), AppColors::primary());
    }
}

void UpdateBanner::changeEvent(QEvent *event)
{
    // retranslate sets a palette on the label, not on this widget, so handling a palette change
    // here does not trigger another one.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::StyleChange)
        retranslate();
    QWidget::changeEvent(event);
}
