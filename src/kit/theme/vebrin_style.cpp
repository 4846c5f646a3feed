/*
 * Draws the application's widgets from one AppTheme over Fusion, which handles whatever falls
 * through the switches. Qt measures with pixelMetric and sizeFromContents, places parts with
 * subElementRect and subControlRect, and paints with the draw methods; they share paddings and
 * constants, so a size changed in one place must follow in the others. The look of a button, check
 * box or frame comes from the widget's properties through style_roles. polish prepares the hover,
 * translucency, margins and fonts that painting relies on, and unpolish takes part of that back.
 */
#include "kit/theme/vebrin_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTextEdit>

#include <cmath>

#include "kit/desktop/compositing.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_indicators.h"
#include "kit/theme/style_roles.h"
#include "kit/theme/style_scrollbar.h"

namespace {


// Sizes in logical pixels.
constexpr int kIndicatorSize = 18;
// A switch replaces the square indicator, so pixelMetric reports this size instead of
// kIndicatorSize for the same check box primitive.
constexpr int kSwitchWidth = 36;
constexpr int kSwitchHeight = 20;
constexpr int kSliderThickness = 28;
constexpr int kSliderHandle = 18;
constexpr int kMenuMargin = 6;
constexpr int kTabIndicatorHeight = 3;
// Space around a translucent tooltip for its shadow: this much at the sides, half above and one
// and a half times below, so 8, 4 and 12 px. PE_PanelTipLabel and polish each apply these shares
// and must agree.
constexpr int kTooltipShadowRoom = 8;
constexpr int kEditorFrameWidth = 6;
constexpr int kListFrameWidth = 4;
constexpr int kComboArrowWidth = 28; // the chevron at a combo box's end
constexpr double kHoverOverlay = 0.08;
constexpr double kPressedOverlay = 0.12;

const QWidget *asButton(const QWidget *widget)
{
    return qobject_cast<const QAbstractButton *>(widget);
}

bool isTextEditor(const QWidget *widget)
{
    return qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget);
}

// Scroll areas whose frame this style draws as a rounded box; their viewport is left unfilled so
// the box's corners show.
bool hasBoxFrame(const QWidget *widget)
{
    auto frame = qobject_cast<const QFrame *>(widget);
    // A frameless view has no box to draw, so it keeps its filled viewport and ordinary frame
    // width.
    if (!frame || frame->frameShape() == QFrame::NoFrame)
        return false;
    return isTextEditor(widget) || qobject_cast<const QAbstractItemView *>(widget);
}

// The ledge's depth for a button: room is kept below the face whether or not the ledge shows, so
// a button does not jump when it is enabled or disabled.
qreal ledgeDepth(const ButtonStyle &style)
{
    // The first ledge counts, and one that points upwards gives 0.
    return style.ledge.isEmpty() ? 0 : std::max<qreal>(0, style.ledge.front().offset.y());
}

// Tints a fill for interaction with a veil of the foreground colour. Pressed is tested before
// hovered because a button held under the pointer carries both flags.
QColor stateOverlay(const QColor &fill, const QColor &foreground, const QStyle::State &state)
{
    if (state & QStyle::State_Sunken)
        return colors::over(colors::withAlpha(foreground, kPressedOverlay), fill);
    if (state & QStyle::State_MouseOver)
        return colors::over(colors::withAlpha(foreground, kHoverOverlay), fill);
    return fill;
}

} // namespace

// Fusion is the base style, and QProxyStyle takes ownership of it. The default theme built in the
// body, with the null test in setTheme, is what lets the other methods dereference m_theme
// unchecked.
VebrinStyle::VebrinStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    m_theme = std::make_shared<AppTheme>(buildAppTheme(AppColors::palette()));
}

// Null when the application runs another style, so callers need a fallback. The pointer is
// borrowed from the style's current theme; fetch it again after setTheme instead of storing it.
const AppTheme *installedAppTheme()
{
    const auto *style = qobject_cast<const VebrinStyle *>(QApplication::style());
    return style ? &style->theme() : nullptr;
}

// A null theme is ignored and the current one stays. Swapping it repaints nothing and does not
// touch polished widgets: fonts and tooltip margins set in polish stay as they were until the
// widgets are polished again.
void VebrinStyle::setTheme(std::shared_ptr<const AppTheme> theme)
{
    if (theme)
        m_theme = std::move(theme);
}

QPalette VebrinStyle::standardPalette() const
{
    return m_theme->qpalette;
}

// Chips, pet chips and segmented buttons have styles of other types and would land on the elevated
// one here, so callers handle them first.
const ButtonStyle &VebrinStyle::buttonStyleFor(const QWidget *widget) const
{
    switch (buttonVariant(widget)) {
    case ButtonVariant::filled:
        return m_theme->filledButton;
    case ButtonVariant::text:
        return m_theme->textButton;
    case ButtonVariant::outlined:
        return m_theme->outlinedButton;
    case ButtonVariant::fab:
        return m_theme->floatingAction;
    default:
        return m_theme->elevatedButton;
    }
}

// The part of a button that is painted as its face, without the strip at the bottom kept for the
// ledge. It takes off the same truncated depth that sizeFromContents adds: a 43-px button with a
// ledge of 3 has a 40-px face.
QRect VebrinStyle::buttonFaceRect(const QRect &rect, const QWidget *widget) const
{
    const ButtonVariant v = buttonVariant(widget);
    if (v == ButtonVariant::chip || v == ButtonVariant::segmented || v == ButtonVariant::petChip)
        return rect;
    return rect.adjusted(0, 0, 0, -int(ledgeDepth(buttonStyleFor(widget))));
}

// ---- buttons

void VebrinStyle::drawButton(const QStyleOptionButton *option, QPainter *painter, const QWidget *widget) const
{
    const AppTheme &t = *m_theme;
    const bool enabled = option->state & State_Enabled;
    const bool checked = option->state & State_On;
    const ButtonVariant variant = buttonVariant(widget);
    const QRectF rect = QRectF(option->rect);

    if (variant == ButtonVariant::chip || variant == ButtonVariant::petChip) {
        const PetGameChips pet = t.petChips();
        const bool petChip = variant == ButtonVariant::petChip;
        QColor fill = petChip ? (checked ? pet.selectedFill : pet.fill) : (checked ? t.chip.selectedFill : t.chip.fill);
        std::optional<BorderSide> border;
        if (petChip)
            border = checked ? pet.selectedBorder : pet.border;
        else
            border = checked ? t.chip.selectedBorder : t.chip.border;
        if (!enabled)
            fill = colors::withAlpha(t.ink, 0.12);
        // A disabled button passes State_None, so a pointer resting on it adds no tint. Its faded
        // fill has already replaced the checked one, leaving the border to tell checked from
        // unchecked.
        fill = stateOverlay(fill, t.ink, enabled ? option->state : State_None);
        decoration::paintBox(painter, rect, rect.height() / 2.0, fill, border);
        return;
    }
    if (variant == ButtonVariant::segmented) {
        const SegmentedStyle &s = t.segmented;
        QColor fill = checked ? s.selectedFill : s.fill;
        fill = stateOverlay(fill, checked ? s.selectedForeground : s.foreground, enabled ? option->state : State_None);
        decoration::paintBox(painter, rect, s.radius, fill, s.border);
        return;
    }

    const ButtonStyle &s = buttonStyleFor(widget);
    const QRectF face = QRectF(buttonFaceRect(option->rect, widget));
    // The ledge goes down first so the face covers its upper part, and a disabled button loses it
    // while keeping the space.
    if (enabled && !s.ledge.isEmpty())
        decoration::paintLedge(painter, face, s.radius, s.ledge.front());
    QColor fill = s.fill;
    if (!enabled && fill.alpha() > 0)
        fill = colors::withAlpha(t.ink, 0.12);
    if (enabled)
        fill = stateOverlay(fill, s.foreground, option->state);
    std::optional<BorderSide> border = s.border;
    if (border && !enabled)
        border->color = colors::withAlpha(t.ink, 0.12);
    decoration::paintBox(painter, face, s.radius, fill, border);

    // The ring shows for keyboard focus, so a mouse click leaves none. It sits 1 px inside the
    // face, and its radius shrinks by the same 1 px to run parallel to the corner.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange))
        decoration::paintBox(painter, face.adjusted(1, 1, -1, -1), s.radius - 1, Qt::transparent,
                             BorderSide{t.palette.primaryLight, 1.5});
}

// ---- QStyle

void VebrinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    const AppTheme &t = *m_theme;
    // In this switch a return means the element is done, even when nothing was drawn, and a break
    // hands it to Fusion. An option of an unexpected type takes the second way.
    switch (element) {
    case PE_PanelButtonCommand:
        if (auto button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            drawButton(button, painter, widget);
            return;
        }
        break;
    case PE_FrameFocusRect:
        // Buttons draw their own focus ring; item views show selection instead.
        if (asButton(widget) || qobject_cast<const QAbstractItemView *>(widget))
            return;
        break;
    case PE_FrameDefaultButton:
        return;
    case PE_IndicatorCheckBox:
        if (hasSwitchLook(widget))
            style_paint::switchTrack(*m_theme, option, painter);
        else
            style_paint::checkBox(*m_theme, option, painter);
        return;
    case PE_IndicatorRadioButton:
        style_paint::radio(*m_theme, option, painter);
        return;
    case PE_PanelLineEdit:
        // A line edit without a frame reports a line width of 0 and is left to Fusion, so an
        // editor embedded in another box does not draw a second box.
        if (auto frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0) {
            style_paint::inputBox(*m_theme, option, painter, option->state & State_HasFocus);
            return;
        }
        break;
    case PE_FrameLineEdit:
        return; // the panel draws the border
    case PE_PanelMenu:
        // An opaque menu window (no compositor) has square corners: rounded ones would show the
        // window's own background around them.
        decoration::paintBox(painter, QRectF(option->rect),
                             widget && widget->isWindow() && !widget->testAttribute(Qt::WA_TranslucentBackground)
                                 ? 0
                                 : t.popupMenu.radius,
                             t.popupMenu.fill, t.popupMenu.border);
        return;
    case PE_FrameMenu:
        return;
    case PE_PanelTipLabel: {
        // Leaves the shadow's room free: a 100 by 50 label gets a box from (8, 4) to (92, 38).
        // Without translucency the box fills the label with square corners and no shadow, because
        // polish then adds no room either.
        const QRectF box =
            QRectF(option->rect)
                .adjusted(kTooltipShadowRoom, kTooltipShadowRoom / 2.0, -kTooltipShadowRoom, -kTooltipShadowRoom * 1.5);
        const bool translucent = widget && widget->testAttribute(Qt::WA_TranslucentBackground);
        if (translucent)
            decoration::paintShadow(painter, box, t.tooltip.radius, t.tooltip.shadow);
        decoration::paintBox(painter, translucent ? box : QRectF(option->rect), translucent ? t.tooltip.radius : 0,
                             t.tooltip.fill, t.tooltip.border);
        return;
    }
    case PE_PanelItemViewItem: {
        auto item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
        if (!item)
            break;
        // Selection wins over hover, and a disabled item shows no hover. The box is inset by 2 px
        // at the sides and 1 px above and below, so neighbouring selected rows stay apart.
        QColor fill = Qt::transparent;
        if (item->state & State_Selected)
            fill = t.listRow.selectedFill;
        else if ((item->state & State_MouseOver) && (item->state & State_Enabled))
            fill = colors::withAlpha(t.ink, 0.06);
        if (fill.alpha() > 0)
            decoration::paintBox(painter, QRectF(item->rect).adjusted(2, 1, -2, -1), t.listRow.radius, fill);
        return;
    }
    case PE_FrameTabBarBase:
        return; // the tab bar's divider is transparent
    case PE_FrameGroupBox:
        decoration::paintBox(painter, QRectF(option->rect), t.card.radius, Qt::transparent, t.card.border);
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void VebrinStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                              const QWidget *widget) const
{
    const AppTheme &t = *m_theme;
    switch (element) {
    case CE_ComboBoxLabel:
        if (auto combo = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
            // The text reads as an input's, not as a button's.
            QStyleOptionComboBox text = *combo;
            const QColor ink = (option->state & State_Enabled) ? t.ink : colors::withAlpha(t.ink, 0.38);
            text.palette.setColor(QPalette::ButtonText, ink);
            text.palette.setColor(QPalette::Text, ink);
            QProxyStyle::drawControl(element, &text, painter, widget);
            return;
        }
        break;
    case CE_PushButton:
        if (auto button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // Bevel and label go through the virtual drawControl, so they come back to the cases
            // below. The label gets the face's rectangle, which centres the text on the face and
            // not on face plus ledge.
            drawControl(CE_PushButtonBevel, button, painter, widget);
            QStyleOptionButton label = *button;
            label.rect = subElementRect(SE_PushButtonContents, button, widget);
            drawControl(CE_PushButtonLabel, &label, painter, widget);
            return;
        }
        break;
    case CE_PushButtonBevel:
        if (auto button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            drawButton(button, painter, widget);
            return;
        }
        break;
    case CE_PushButtonLabel:
        if (auto button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            QStyleOptionButton label = *button;
            const ButtonVariant variant = buttonVariant(widget);
            const bool checked = button->state & State_On;
            QColor fg;
            // Chips and segmented buttons take their text colour here because buttonStyleFor does
            // not know them; the disabled ink below overrides every variant.
            switch (variant) {
            case ButtonVariant::chip:
                fg = checked ? t.chip.selectedLabelColor : t.chip.labelColor;
                break;
            case ButtonVariant::petChip:
                fg = t.petChips().labelColor;
                break;
            case ButtonVariant::segmented:
                fg = checked ? t.segmented.selectedForeground : t.segmented.foreground;
                break;
            default:
                fg = buttonStyleFor(widget).foreground;
                break;
            }
            if (!(button->state & State_Enabled))
                fg = colors::withAlpha(t.ink, 0.38);
            label.palette.setColor(QPalette::ButtonText, fg);
            label.palette.setColor(QPalette::WindowText, fg);
            label.state &= ~State_On; // Fusion nudges checked labels
            QProxyStyle::drawControl(element, &label, painter, widget);
            return;
        }
        break;
    case CE_ShapedFrame:
        if (auto frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
            // The order matters: separator lines first, then cards, then boxed scroll areas, so a
            // view marked as a card gets the card look and a line with the card property stays a
            // line.
            if (frame->frameShape == QFrame::HLine || frame->frameShape == QFrame::VLine) {
                painter->save();
                painter->setPen(QPen(t.divider.color, t.divider.thickness));
                const QRectF r = QRectF(frame->rect);
                if (frame->frameShape == QFrame::HLine)
                    painter->drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
                else
                    painter->drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
                painter->restore();
                return;
            }
            if (hasCardLook(widget)) {
                decoration::paintBox(painter, QRectF(frame->rect), t.card.radius, t.card.fill, t.card.border);
                return;
            }
            if (hasBoxFrame(widget)) {
                // hasBoxFrame has ruled out a null widget. Text editors show focus in their border
                // like line edits; item views keep the same border with or without focus.
                if (isTextEditor(widget))
                    style_paint::inputBox(*m_theme, option, painter, widget->hasFocus());
                else
                    decoration::paintBox(painter, QRectF(frame->rect), t.input.radius,
                                         frame->palette.color(QPalette::Base), t.card.border);
                return;
            }
        }
        break;
    case CE_ItemViewItem:
        if (auto item = qstyleoption_cast<const QStyleOptionViewItem *>(option)) {
            QStyleOptionViewItem copy = *item;
            // Works on a copy because the option is const and belongs to the caller. Clearing the
            // focus flag keeps the base style from drawing a focus frame around the current item.
            copy.palette.setColor(QPalette::HighlightedText, t.listRow.selectedForeground);
            copy.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        break;
    case CE_MenuItem:
        if (auto item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator) {
                painter->save();
                painter->setPen(QPen(t.divider.color, 1));
                const int y = item->rect.center().y();
                painter->drawLine(item->rect.left() + 8, y, item->rect.right() - 8, y);
                painter->restore();
                return;
            }
            QStyleOptionMenuItem copy = *item;
            // The highlight is painted here and the flag cleared on the copy, otherwise the base
            // style would add its own selection over it. Disabled entries get no highlight.
            if ((item->state & State_Selected) && (item->state & State_Enabled))
                decoration::paintBox(painter, QRectF(item->rect).adjusted(2, 1, -2, -1), t.listRow.radius - 4,
                                     colors::withAlpha(t.ink, 0.08));
            copy.state &= ~State_Selected;
            // An entry whose action is marked "danger" (a kick, a ban, a deletion) reads in the
            // theme's danger colour.
            QColor label = t.popupMenu.labelColor;
            // The option carries no action, so the entry is looked up by the centre of its
            // rectangle. With a widget other than a QMenu, or a disabled entry, the ordinary label
            // colour stays.
            if (const auto *menu = qobject_cast<const QMenu *>(widget))
                if (const QAction *action = menu->actionAt(item->rect.center());
                    action && (item->state & State_Enabled) && action->property("danger").toBool())
                    label = AppColors::danger();
            copy.palette.setColor(QPalette::Text, label);
            copy.palette.setColor(QPalette::WindowText, label);
            copy.palette.setColor(QPalette::ButtonText, label);
            QProxyStyle::drawControl(element, &copy, painter, widget);
            return;
        }
        break;
    case CE_MenuEmptyArea:
    case CE_MenuBarEmptyArea:
        return;
    case CE_TabBarTabShape:
        if (auto tab = qstyleoption_cast<const QStyleOptionTab *>(option)) {
            const bool selected = tab->state & State_Selected;
            if ((tab->state & State_MouseOver) && !selected)
                decoration::paintBox(painter, QRectF(tab->rect).adjusted(2, 2, -2, -2), t.listRow.radius - 4,
                                     colors::withAlpha(t.ink, 0.06));
            if (selected) {
                QRectF bar;
                const QRectF r = QRectF(tab->rect);
                // The indicator lies on the edge next to the page: tabs below the page carry it at
                // their top, tabs to its left at their right edge, tabs to its right at their left
                // edge, and others at the bottom.
                switch (tab->shape) {
                case QTabBar::RoundedSouth:
                case QTabBar::TriangularSouth:
                    bar = QRectF(r.left(), r.top(), r.width(), kTabIndicatorHeight);
                    break;
                case QTabBar::RoundedWest:
                case QTabBar::TriangularWest:
                    bar = QRectF(r.right() - kTabIndicatorHeight, r.top(), kTabIndicatorHeight, r.height());
                    break;
                case QTabBar::RoundedEast:
                case QTabBar::TriangularEast:
                    bar = QRectF(r.left(), r.top(), kTabIndicatorHeight, r.height());
                    break;
                default:
                    bar = QRectF(r.left(), r.bottom() - kTabIndicatorHeight + 1, r.width(), kTabIndicatorHeight);
                    break;
                }
                decoration::paintBox(painter, bar, kTabIndicatorHeight / 2.0, t.tabBar.indicator);
            }
            return;
        }
        break;
    case CE_TabBarTabLabel:
        if (auto tab = qstyleoption_cast<const QStyleOptionTab *>(option)) {
            const bool selected = tab->state & State_Selected;
            QStyleOptionTab copy = *tab;
            copy.palette.setColor(QPalette::WindowText, selected ? t.tabBar.selectedLabel : t.tabBar.unselectedLabel);
            painter->save();
            // The font is set on the painter because the tab option has no font field, and save
            // and restore keep it from leaking into the next tab.
            painter->setFont((selected ? t.tabBar.selectedFont : t.tabBar.unselectedFont).font());
            QProxyStyle::drawControl(element, &copy, painter, widget);
            painter->restore();
            return;
        }
        break;
    case CE_ProgressBar:
        // Groove, bar and text share the whole rectangle (the common style would measure text to
        // place them on every paint).
        drawControl(CE_ProgressBarGroove, option, painter, widget);
        drawControl(CE_ProgressBarContents, option, painter, widget);
        if (auto bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option); bar && bar->textVisible)
            drawControl(CE_ProgressBarLabel, option, painter, widget);
        return;
    case CE_ProgressBarGroove: {
        const QRectF r = QRectF(option->rect);
        decoration::paintBox(painter, r, std::min(r.width(), r.height()) / 2.0, t.progress.linearTrack);
        return;
    }
    case CE_ProgressBarContents:
        if (auto bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option)) {
            if (bar->maximum <= bar->minimum)
                break; // busy: Fusion animates it
            // A progress outside the range is clamped: a bar that has been reset reports its
            // minimum minus 1 and so draws no chunk.
            const qreal fraction =
                std::clamp(qreal(bar->progress - bar->minimum) / (bar->maximum - bar->minimum), qreal(0), qreal(1));
            QRectF r = QRectF(bar->rect);
            const bool vertical = !(bar->state & State_Horizontal);
            // Inverted appearance and right-to-left layout each flip a horizontal bar, so both
            // together cancel out. Layout direction does not count for a vertical bar.
            const bool reversed = bar->invertedAppearance != (bar->direction == Qt::RightToLeft && !vertical);
            if (vertical) {
                // Grows from the bottom unless inverted: 25% of a 200-px bar is a 50-px chunk
                // starting at y = 150.
                const qreal h = r.height() * fraction;
                r = bar->invertedAppearance ? QRectF(r.left(), r.top(), r.width(), h)
                                            : QRectF(r.left(), r.bottom() - h, r.width(), h);
            } else {
                const qreal w = r.width() * fraction;
                r = reversed ? QRectF(r.right() - w, r.top(), w, r.height()) : QRectF(r.left(), r.top(), w, r.height());
            }
            if (fraction > 0)
                decoration::paintBox(painter, r, std::min(bar->rect.width(), bar->rect.height()) / 2.0,
                                     t.progress.color);
            return;
        }
        break;
    case CE_ProgressBarLabel:
        if (auto bar = qstyleoption_cast<const QStyleOptionProgressBar *>(option)) {
            if (!bar->textVisible || bar->text.isEmpty())
                return;
            // One pass of text, in the colour that reads on what lies under its centre.
            const bool horizontal = bar->state & State_Horizontal;
            const qreal span =
                bar->maximum > bar->minimum ? qreal(bar->progress - bar->minimum) / (bar->maximum - bar->minimum) : 0.0;
            const bool reversed = bar->invertedAppearance != (bar->direction == Qt::RightToLeft);
            // The colour follows the centre point. At exactly 50% of a 200-px bar the chunk covers
            // 0 to 100 from the left but 100 to 200 when reversed; the tie counts as covered in
            // the reversed case alone. A vertical bar keeps the ink.
            const bool overChunk = horizontal && (reversed ? span >= 0.5 : span > 0.5);
            painter->save();
            painter->setPen(overChunk ? AppColors::onFill(t.progress.color) : t.ink);
            painter->drawText(bar->rect, Qt::AlignCenter | Qt::TextSingleLine, bar->text);
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void VebrinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                     const QWidget *widget) const
{
    if (control == CC_Slider)
        if (auto slider = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // The groove comes from this class and the handle from the base style by way of
            // subControlRect, the same rectangles Qt uses for hit testing.
            style_paint::slider(*m_theme, slider, painter, subControlRect(CC_Slider, slider, SC_SliderGroove, widget),
                                subControlRect(CC_Slider, slider, SC_SliderHandle, widget));
            return;
        }
    if (control == CC_ScrollBar)
        if (auto bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            style_scrollbar::paint(*m_theme, bar, painter);
            return;
        }
    if (control == CC_ComboBox)
        if (auto combo = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
            style_paint::comboBox(*m_theme, combo, painter,
                                  QRectF(subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, nullptr)));
            return;
        }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

int VebrinStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        return style_scrollbar::kExtent;
    case PM_ScrollBarSliderMin:
        return style_scrollbar::kMinThumbLength;
    case PM_IndicatorWidth:
        return hasSwitchLook(widget) ? kSwitchWidth : kIndicatorSize;
    case PM_IndicatorHeight:
        return hasSwitchLook(widget) ? kSwitchHeight : kIndicatorSize;
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kIndicatorSize;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 10;
    case PM_SliderThickness:
        return kSliderThickness;
    case PM_SliderLength:
    case PM_SliderControlThickness:
        return kSliderHandle;
    // Button padding comes from sizeFromContents, so Qt's own margin is 0. With no shift the label
    // stays put while pressed; the overlay shows the press.
    case PM_ButtonMargin:
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
    case PM_ButtonDefaultIndicator:
        return 0;
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return kMenuMargin;
    case PM_ToolTipLabelFrameWidth:
        return 0;
    case PM_TabBarTabHSpace:
        return 28;
    case PM_TabBarTabVSpace:
        return 18;
    case PM_TabBarBaseOverlap:
        return 0;
    // Frame width is the gap between a boxed view's border and its viewport. Other frames, and a
    // null widget, get Fusion's width.
    case PM_DefaultFrameWidth:
        if (hasBoxFrame(widget))
            return isTextEditor(widget) ? kEditorFrameWidth : kListFrameWidth;
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// Turns a content size into a control size by adding the theme's padding and applying minimums.
// What is added here has to match what subElementRect and subControlRect take off again, or text
// is clipped or off centre.
QSize VebrinStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                    const QWidget *widget) const
{
    const AppTheme &t = *m_theme;
    switch (type) {
    case CT_PushButton: {
        const ButtonVariant variant = buttonVariant(widget);
        if (variant == ButtonVariant::chip || variant == ButtonVariant::petChip) {
            const QMargins pad = variant == ButtonVariant::chip ? t.chip.padding + t.chip.labelPadding
                                                                : t.petChips().padding + t.petChips().labelPadding;
            return {size.width() + pad.left() + pad.right(), std::max(32, size.height() + pad.top() + pad.bottom())};
        }
        if (variant == ButtonVariant::segmented)
            return {std::max(48, size.width() + 24), std::max(40, size.height() + 16)};
        const ButtonStyle &s = buttonStyleFor(widget);
        const int w = std::max(s.minimumSize.width(), size.width() + s.padding.left() + s.padding.right());
        const int h = std::max(s.minimumSize.height(), size.height() + s.padding.top() + s.padding.bottom());
        // The ledge comes on top of the minimum height: a 20-px label with 8 px of padding above
        // and below needs 36, a minimum of 40 raises it, and a ledge of 3 makes 43.
        return {w, h + int(ledgeDepth(s))};
    }
    case CT_ComboBox: {
        const QMargins pad = t.input.contentPadding;
        // The arrow's area takes the place of right padding: 100 px of text with 12 px on the left
        // gives 100 + 12 + 28 = 140.
        return {size.width() + pad.left() + kComboArrowWidth, std::max(size.height() + pad.top() + pad.bottom(), 36)};
    }
    case CT_LineEdit:
        if (auto frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0) {
            // The left and top paddings stand for both sides: with a left padding of 12, 100 px
            // becomes 100 + 2 * 10 = 120, and subElementRect takes 10 off each side.
            const QMargins pad = t.input.contentPadding;
            // The line edit already counts 2 px left and right and 1 px above and below.
            return {size.width() + 2 * (pad.left() - 2), size.height() + 2 * (pad.top() - 1)};
        }
        break;
    default:
        break;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

QRect VebrinStyle::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    switch (element) {
    case SE_PushButtonContents:
        return buttonFaceRect(option->rect, widget);
    case SE_PushButtonFocusRect:
        return buttonFaceRect(option->rect, widget);
    case SE_ProgressBarGroove:
    case SE_ProgressBarContents:
    case SE_ProgressBarLabel:
        // The bar spans the whole rectangle with its text centred over it; nothing needs measuring.
        return option->rect;
    case SE_LineEditContents:
        if (auto frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0) {
            // Mirrors sizeFromContents, including the 2 px the line edit adds itself.
            const int pad = m_theme->input.contentPadding.left() - 2;
            return option->rect.adjusted(pad, 0, -pad, 0);
        }
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect VebrinStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                                  const QWidget *widget) const
{
    if (control == CC_ComboBox) {
        const QRect r = option->rect;
        const QMargins pad = m_theme->input.contentPadding;
        switch (sub) {
        case SC_ComboBoxFrame:
        case SC_ComboBoxListBoxPopup:
            return r;
        case SC_ComboBoxArrow:
            // QRect::right() is the last pixel inside, hence the 1: a 200-px box at 0 has right()
            // 199, so the arrow starts at 172 and the edit field ends at 171.
            return {r.right() + 1 - kComboArrowWidth, r.top(), kComboArrowWidth, r.height()};
        case SC_ComboBoxEditField:
            return r.adjusted(pad.left(), 2, -kComboArrowWidth, -2);
        default:
            break;
        }
    }
    if (control == CC_ScrollBar)
        if (auto bar = qstyleoption_cast<const QStyleOptionSlider *>(option))
            return style_scrollbar::subControlRect(bar, sub);
    if (control == CC_Slider && sub == SC_SliderGroove)
        if (auto slider = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // The track spans the whole length, inset by half a thumb so the thumb stays inside.
            const int inset = kSliderHandle / 2;
            return slider->orientation == Qt::Horizontal ? slider->rect.adjusted(inset, 0, -inset, 0)
                                                         : slider->rect.adjusted(0, inset, 0, -inset);
        }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

int VebrinStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                           QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_ToolTip_WakeUpDelay:
        return m_theme->tooltip.waitMs;
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    // A left click on the groove moves the thumb there at once instead of by a page step. The
    // return value is a mask of mouse buttons.
    case SH_Slider_AbsoluteSetButtons:
        return Qt::LeftButton;
    case SH_ItemView_ShowDecorationSelected:
        return 1;
    // Lets a menu taller than the screen scroll instead of breaking into columns.
    case SH_Menu_Scrollable:
        return 1;
    default:
        break;
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void VebrinStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Without WA_Hover these widgets are not repainted when the pointer enters or leaves, and the
    // hover tints would go stale. An item view paints on its viewport, so there the viewport needs
    // the attribute.
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QTabBar *>(widget) || qobject_cast<QSlider *>(widget) ||
        qobject_cast<QComboBox *>(widget))
        widget->setAttribute(Qt::WA_Hover);
    if (auto view = qobject_cast<QAbstractItemView *>(widget))
        view->viewport()->setAttribute(Qt::WA_Hover);
    if (hasBoxFrame(widget))
        if (auto area = qobject_cast<QAbstractScrollArea *>(widget))
            area->viewport()->setAutoFillBackground(false);
    // Rounded corners and shadows need a compositor; without one the window stays opaque.
    const bool popup = qobject_cast<QMenu *>(widget) || widget->inherits("QTipLabel");
    const bool translucent = popup && desktop::compositingActive();
    // Set to false as well as true, so polishing again after compositing has changed updates it.
    // The panel primitives read this attribute to choose between rounded and square corners.
    if (popup)
        widget->setAttribute(Qt::WA_TranslucentBackground, translucent);
    if (widget->inherits("QTipLabel")) {
        // The margins hold the text inside the box that PE_PanelTipLabel paints. With padding of
        // 10 on the left and 6 above and below, and translucency on, they are 10 - 1 + 8 = 17
        // left, 6 - 1 + 4 = 9 above and 6 - 1 + 12 = 17 below.
        const QMargins pad = m_theme->tooltip.padding;
        const int room = translucent ? kTooltipShadowRoom : 0;
        // The label adds a 1-px margin of its own.
        widget->setContentsMargins(pad.left() - 1 + room, pad.top() - 1 + room / 2, pad.right() - 1 + room,
                                   pad.bottom() - 1 + room * 3 / 2);
    }
    // The font is set here and not while painting because the size hint measures the label with
    // the widget's font. Other variants keep the font they have.
    if (auto button = qobject_cast<QAbstractButton *>(widget)) {
        const ButtonVariant variant = buttonVariant(button);
        const AppTheme &t = *m_theme;
        if (variant == ButtonVariant::chip)
            button->setFont(t.chip.label.font());
        else if (variant == ButtonVariant::petChip)
            button->setFont(t.petChips().label.font());
        else if (variant == ButtonVariant::segmented)
            button->setFont(t.segmented.label.font());
    }
}

// Gives popups and viewports back their opaque background in case another style takes over, with
// the base class last to mirror polish. The setters in style_roles call it before polish when a
// look changes.
void VebrinStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QMenu *>(widget) || widget->inherits("QTipLabel"))
        widget->setAttribute(Qt::WA_TranslucentBackground, false);
    if (hasBoxFrame(widget))
        if (auto area = qobject_cast<QAbstractScrollArea *>(widget))
            area->viewport()->setAutoFillBackground(true);
    QProxyStyle::unpolish(widget);
}
