/*
 * Builds two scrollable placeholders whose content is a vertically centred column. centredColumn()
 * makes that column from a CappedColumn between two equal stretches, and makeTransparent() then
 * installs the content in the scroll area. StatusPane fills the column with an icon, texts and
 * buttons. Its danger action lives in a slot of its own, where buildDangerSlot() puts either a
 * "more" button or the real one, depending on m_hasCompany and m_showMore. EmptyState fills its
 * column once, with a tile, one or two texts and an optional control.
 */
#include "kit/controls/status/status_pane.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_paint.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/decoration_painter.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {
constexpr int kStatusPaneIconGap = 16;         // px under the icon
constexpr int kMessageGap = 8;       // px
constexpr int kPrimaryGap = 24;      // px
constexpr int kSecondaryGap = 8;     // px
constexpr int kDangerGap = 12;       // px
constexpr int kPrimaryIconSize = 20; // px
constexpr int kTextIconSize = 18;    // px
constexpr int kTitleGap = 6;         // px
constexpr int kActionGap = 24;       // px
constexpr qreal kTileRadiusFactor = 0.3;
constexpr qreal kTileAlphaLight = 0.10;
constexpr qreal kTileAlphaDark = 0.16;
constexpr auto kMoreKey = "status_pane_more";

// A scroll area that shows nothing of its own: the pane's background shows through.
void makeTransparent(QScrollArea *area, QWidget *content)
{
    area->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so with the horizontal bar off, long texts have to
    // wrap and only the height scrolls.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    area->setWidget(content);
}

// A column at most `maxWidth` wide, centred in the room it is given. It answers height-for-width
// at the width it will really take (a layout item would ask its inner layout at the full width).
class CappedColumn : public QWidget
{
public:
    // The layout sits on m_inner, not on this widget. This widget therefore has to do by hand what
    // a layout would do: report sizes, place m_inner and pass on changes.
    CappedColumn(int maxWidth, QWidget *parent) : QWidget(parent), m_max(maxWidth), m_inner(new QWidget(this))
    {
        m_column = new QVBoxLayout(m_inner);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QVBoxLayout *column() const { return m_column; }

    bool hasHeightForWidth() const override { return true; }
    // With a maximum of 380 and an offered width of 500, the height is computed at 380. Computed
    // at 500, wrapped text would seem to need fewer lines and the column would come out too short.
    int heightForWidth(int width) const override { return m_column->totalHeightForWidth(qMin(width, m_max)); }
    QSize sizeHint() const override
    {
        const QSize inner = m_column->totalSizeHint();
        const int w = qMin(inner.width(), m_max);
        // The height belongs to the capped width, not to the inner layout's own hint, which may be
        // wider and lower.
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override
    {
        return {qMin(m_column->totalMinimumSize().width(), m_max), m_column->totalMinimumSize().height()};
    }

protected:
    // Given 500 px and a maximum of 380, m_inner starts at x = 60.
    void resizeEvent(QResizeEvent *) override
    {
        const int w = qMin(width(), m_max);
        m_inner->setGeometry((width() - w) / 2, 0, w, height());
    }
    // When the inner layout changes, m_inner sends its parent a LayoutRequest. As this widget has
    // no layout to handle it, updateGeometry() passes the change on to the outer layout. Without
    // it, a text changed later would keep its old room.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::event(event);
    }

private:
    int m_max;
    QWidget *m_inner;
    QVBoxLayout *m_column;
};

// The column, centred in the pane and at most `maxWidth` wide (0: no limit).
QVBoxLayout *centredColumn(QWidget *content, int space, int maxWidth)
{
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(space, space, space, space);
    outer->setSpacing(0);
    outer->addStretch(1);
    // QWIDGETSIZE_MAX is the largest width a widget can have, so the cap then has no effect.
    auto *column = new CappedColumn(maxWidth > 0 ? maxWidth : QWIDGETSIZE_MAX, content);
    outer->addWidget(column);
    outer->addStretch(1);
    return column->column();
}

// The proportions follow the side: a tile of 80 px gets a corner radius of 24 px and a glyph of 40
// px. Colours are read on each paint, so a repaint is enough to pick up a changed theme.
class IconTile : public QWidget
{
public:
    IconTile(Glyph icon, int side, QWidget *parent = nullptr) : QWidget(parent), m_icon(icon)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const qreal side = width();
        const QColor fill =
            colors::scaleAlpha(AppColors::primary(), AppColors::isLight() ? kTileAlphaLight : kTileAlphaDark);
        decoration::paintBox(&p, QRectF(rect()), side * kTileRadiusFactor, fill);
        glyph::paint(&p, QRectF(rect()), m_icon, side / 2.0, AppColors::primaryLight());
    }

private:
    Glyph m_icon;
};

} // namespace

// ---- GlyphView

GlyphView::GlyphView(Glyph glyph, int size, std::function<QColor()> color, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(std::move(color))
{
    setFixedSize(size, size);
}

// The colour function is called without a check, here and in color(), so it must not be empty.
void GlyphView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    glyph::paint(&p, QRectF(rect()), m_glyph, m_size, m_color());
}

// ---- StatusPane

StatusPane::StatusPane(Glyph icon, const QString &title, const std::optional<QString> &message,
                       std::optional<QColor> iconColor, std::optional<StatusPaneAction> primaryAction,
                       std::optional<StatusPaneAction> secondaryAction, std::optional<StatusPaneAction> dangerAction,
                       QWidget *parent)
    : QScrollArea(parent), m_dangerAction(std::move(dangerAction)),
      m_hasCompany(primaryAction.has_value() || secondaryAction.has_value())
{
    auto *content = new QWidget;
    m_column = centredColumn(content, kSpace, kMaxWidth);
    makeTransparent(this, content);

    if (iconColor)
        m_icon = new GlyphView(icon, kIconSize, [c = *iconColor] { return c; });
    else
        m_icon = new GlyphView(icon, kIconSize, [] { return AppColors::textTertiary(); });
    m_column->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_column->addSpacing(kStatusPaneIconGap);

    auto *titleText = new KitText(title, TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); });
    // The text is added without a layout alignment and so gets the column's full width. Its own
    // alignment centres the lines within it.
    titleText->setAlignment(Qt::AlignHCenter);
    m_column->addWidget(titleText);
    if (message) {
        m_column->addSpacing(kMessageGap);
        auto *messageText = new KitText(*message, TextStyleSpec{14, 400}, [] { return AppColors::textTertiary(); });
        messageText->setAlignment(Qt::AlignHCenter);
        m_column->addWidget(messageText);
    }
    if (primaryAction) {
        m_column->addSpacing(kPrimaryGap);
        m_primary = makeButton(*primaryAction, kPrimaryIconSize, int(ButtonVariant::elevated));
        m_column->addWidget(m_primary, 0, Qt::AlignHCenter);
    }
    if (secondaryAction) {
        m_column->addSpacing(kSecondaryGap);
        m_secondary = makeButton(*secondaryAction, kTextIconSize, int(ButtonVariant::text));
        m_column->addWidget(m_secondary, 0, Qt::AlignHCenter);
    }
    if (m_dangerAction) {
        // The slot holds the place in the column, so the button in it can be swapped without
        // touching the column's spacing or order.
        m_dangerSlot = new QWidget;
        auto *slot = new QVBoxLayout(m_dangerSlot);
        slot->setContentsMargins(0, 0, 0, 0);
        m_column->addSpacing(kDangerGap);
        m_column->addWidget(m_dangerSlot, 0, Qt::AlignHCenter);
        buildDangerSlot();
    }
    setAccessibleName(title);
}

// The click handler keeps its own copy of the function, so the action passed in need not outlive
// this call. The variant arrives as an int and must be a value of ButtonVariant.
GlyphButton *StatusPane::makeButton(const StatusPaneAction &action, int iconSize, int variant)
{
    auto *button = new GlyphButton(action.label, action.icon, iconSize, ButtonVariant(variant));
    button->setEnabled(bool(action.onPressed));
    if (action.onPressed)
        connect(button, &QPushButton::clicked, this, [fn = action.onPressed] { fn(); });
    return button;
}

// Runs once from the constructor and again after a click on the "more" button. With no primary or
// secondary action there is nothing to hide behind, so the first run already builds the danger
// button.
void StatusPane::buildDangerSlot()
{
    if (!m_dangerAction || !m_dangerSlot)
        return;
    QLayout *slot = m_dangerSlot->layout();
    if (m_hasCompany && !m_showMore) {
        m_more = new GlyphButton(i18n::tr(QStringLiteral("more_options")), {}, 0, ButtonVariant::text);
        m_more->setAccessibleName(m_more->text());
        m_more->setObjectName(QString::fromLatin1(kMoreKey));
        m_more->setFont(TextStyleSpec{12, 500}.font());
        m_more->setForegroundRole([] { return AppColors::textTertiary(); });
        connect(m_more, &QPushButton::clicked, this, [this] {
            // Must be set before buildDangerSlot() is called again, or that call would add another
            // "more" button.
            m_showMore = true;
            // Replaced after the click has finished with the button.
            m_more->hide();
            m_more->deleteLater();
            // Cleared at once, so that moreButton() and changeEvent() do not use a button that is
            // waiting for deletion.
            m_more = nullptr;
            buildDangerSlot();
        });
        slot->addWidget(m_more);
        return;
    }
    m_danger = makeButton(*m_dangerAction, kTextIconSize, int(ButtonVariant::text));
    m_danger->setForegroundRole([] { return AppColors::statusText(kDangerShade); });
    slot->addWidget(m_danger);
}

// The "more" label is the one text the pane looks up itself, so it is the one renewed here. The
// others come from the caller and stay as given.
void StatusPane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_more) {
        m_more->setText(i18n::tr(QStringLiteral("more_options")));
        m_more->setAccessibleName(m_more->text());
    }
    QScrollArea::changeEvent(event);
}

// ---- EmptyState

EmptyState::EmptyState(Glyph icon, const QString &subtitle, const std::optional<QString> &title, qreal size,
                       QWidget *action, QWidget *parent)
    : QScrollArea(parent), m_action(action)
{
    auto *content = new QWidget;
    // No cap on the column here: the subtitle limits its own width instead.
    QVBoxLayout *column = centredColumn(content, kSpace, 0);
    makeTransparent(this, content);

    // A size of 20 gives a tile of 48 px and a size of 120 one of 96 px.
    const int side = qRound(qBound(kMinTile, size, kMaxTile));
    m_tile = new IconTile(icon, side);
    column->addWidget(m_tile, 0, Qt::AlignHCenter);
    column->addSpacing(kStatusPaneIconGap);
    if (title) {
        m_title = new KitText(*title, TextStyleSpec{24, 900, -0.6, 1.15}, [] { return AppColors::onSurface(); });
        m_title->setAlignment(Qt::AlignHCenter);
        column->addWidget(m_title, 0, Qt::AlignHCenter);
        column->addSpacing(kTitleGap);
        m_subtitle = new KitText(subtitle, TextStyleSpec{14, 500, 0, 1.4}, [] { return AppColors::textSecondary(); });
    } else {
        // Without a title the subtitle is the only text, so it is set larger and bolder than under
        // a title.
        m_subtitle = new KitText(subtitle, TextStyleSpec{15, 700, 0, 1.4}, [] { return AppColors::onSurface70(); });
    }
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_subtitle->setMaximumWidth(kSubtitleMaxWidth);
    column->addWidget(m_subtitle, 0, Qt::AlignHCenter);
    if (action) {
        column->addSpacing(kActionGap);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    // The title names the pane when there is one, otherwise the subtitle does.
    setAccessibleName(title.value_or(subtitle));
}
