/*
 * Shows one bubble as a widget of its own, with a bar of action buttons that appears on hover.
 * Painting, size, cursor, tooltips and clicks all read the layout from layoutAt(), which keeps the
 * last one built and rebuilds it when the width changes or the layout was reset. A click finds a
 * hit region in that layout, and dispatch() passes it to the matching callback. Callbacks are
 * optional, so each is checked before it is called.
 */
#include "features/bubbles/bubble_view.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "kit/controls/buttons/glyph.h"
#include "kit/theme/decoration_painter.h"
#include "core/bubbles/media_safety.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

namespace bubbles {
namespace {

constexpr int kBarButton = 28;    // px
constexpr int kBarEndOffset = 54; // px from the row's end edge
constexpr int kBarIcon = 18;      // px

// The pinned flag matters only to the two pin actions; the others have one glyph each.
Glyph glyphFor(Action action, bool pinned)
{
    switch (action) {
    case Action::react:
        return Glyph{0xe7f2}; // add reaction
    case Action::reply:
        return Glyph{0xe15e};
    case Action::forward:
        return Glyph{0xe154};
    case Action::copyLink:
        return Glyph{0xe157};
    case Action::createThread:
        return Glyph{0xe0bf};
    case Action::pinForMe:
    case Action::pin:
        return pinned ? Glyph{0xf10d} : Glyph{0xf10e};
    case Action::edit:
        return Glyph{0xe3c9};
    case Action::report:
        return Glyph{0xe153};
    case Action::remove:
        return glyphs::deleteOutline;
    }
    return {};
}

} // namespace

BubbleActionBar::BubbleActionBar(const ActionInputs &inputs, bool pinned, bool pinnedForMe, QWidget *parent)
    : QWidget(parent), m_actions(actionButtons(inputs))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    for (const Action action : m_actions) {
        // Each pin action reads its own flag, and the result picks both glyph and label so the two
        // agree. For the other actions it is false.
        const bool on = action == Action::pin ? pinned : action == Action::pinForMe ? pinnedForMe : false;
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setFixedSize(kBarButton, kBarButton);
        button->setFont(glyph::iconFont(kBarIcon));
        // The button's text is a single character of the icon font set above; without that font it
        // would not show as the icon.
        button->setText(QString(QChar(glyphFor(action, on).code)));
        const QString label = i18n::tr(actionLabelKey(action, on));
        button->setToolTip(label);
        // The button's visible text is only an icon character, so assistive tools need the label
        // as a name.
        button->setAccessibleName(label);
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText,
                         action == Action::remove ? AppColors::danger() : AppColors::textSecondaryHigh());
        button->setPalette(palette);
        // The action is captured by value, because the loop variable is gone by the time the
        // button is clicked.
        connect(button, &QToolButton::clicked, this, [this, action] { emit triggered(action); });
        row->addWidget(button);
        // Appended in step with m_actions, which button() relies on: the same index gives the
        // action and its button.
        m_buttons.append(button);
    }
}

// Null when the inputs did not offer this action, so callers have to check the result.
QToolButton *BubbleActionBar::button(Action action) const
{
    const qsizetype i = m_actions.indexOf(action);
    return i < 0 ? nullptr : m_buttons[i];
}

void BubbleActionBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps a thin antialiased outline sharp and within the widget's edges.
    decoration::paintBox(&p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, AppColors::cardBackground(),
                         BorderSide{AppColors::onSurface10()});
}

BubbleView::BubbleView(BubbleInput input, BubbleCallbacks callbacks, ActionInputs actions, QWidget *parent)
    : QWidget(parent), m_input(std::move(input)), m_callbacks(std::move(callbacks)), m_actions(actions)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    // Deleted and hidden messages get no bar. m_bar then stays null, which is why the resize and
    // hover code checks it.
    if (!m_input.message.deletedAt() && !m_input.hidden) {
        m_bar = new BubbleActionBar(m_actions, m_input.message.isPinned(), false, this);
        m_bar->hide();
        // The callback is looked up when the button fires, and an unset one makes the click do
        // nothing.
        connect(m_bar, &BubbleActionBar::triggered, this, [this](Action a) {
            if (m_callbacks.action)
                m_callbacks.action(a);
        });
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tells Qt layouts to ask heightForWidth(), since wrapped text makes the height depend on the
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A system row has no message and no bar. m_system makes layoutAt() use the stored text and time,
// and keeps the row from being drawn as pending.
BubbleView::BubbleView(const QString &systemText, const QString &timeLabel, BubbleCallbacks callbacks, QWidget *parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)), m_system(true), m_systemText(systemText),
      m_systemTime(timeLabel)
{
    // Delivers move events with no button pressed, which the cursor shape depends on.
    setMouseTracking(true);
}

void BubbleView::setWindowSizeForLayout(QSize size)
{
    m_windowSize = size;
    // The stored layout is matched by width alone, so a new window size must drop it by hand or
    // the old one would be used again.
    m_layout.reset();
    m_layoutWidth = -1;
    updateGeometry();
    update();
}

// Pictures are needed only while painting, so the layout is kept and a repaint is enough.
void BubbleView::setPictures(PaintSources sources)
{
    m_sources = std::move(sources);
    update();
}

void BubbleView::setSelection(TextSelection selection)
{
    m_state.selection = selection;
    update();
}

// Keeps a single layout, for the last width asked. Asking for another width replaces it, and the
// next paint at the real width then builds it again.
std::shared_ptr<const BubbleLayout> BubbleView::layoutAt(int width) const
{
    if (m_layout && m_layoutWidth == width)
        return m_layout;
    LayoutContext ctx;
    ctx.width = width;
    // A size set through setWindowSizeForLayout() comes before that of the window holding the
    // widget.
    const QSize win = m_windowSize.isValid() ? m_windowSize : (window() ? window()->size() : QSize(1200, 800));
    ctx.windowWidth = win.width();
    ctx.windowHeight = win.height();
    ctx.baseFont = font();
    m_layout = std::make_shared<const BubbleLayout>(m_system ? layoutSystemRow(m_systemText, m_systemTime, ctx)
                                                             : layoutBubble(m_input, ctx));
    m_layoutWidth = width;
    return m_layout;
}

// The reference points into the stored layout, so it must not be kept across a change of width, a
// new window size or a reveal, which replace that layout.
const BubbleLayout &BubbleView::currentLayout()
{
    return *layoutAt(width());
}

int BubbleView::heightForWidth(int width) const
{
    // Rounds up so the bottom of the bubble is not clipped: 41.2 becomes 42.
    return int(std::ceil(layoutAt(width)->size.height()));
}

QSize BubbleView::sizeHint() const
{
    // A widget without a width yet is measured as if it were 600 wide.
    const int w = width() > 0 ? width() : 600;
    return QSize(w, heightForWidth(w));
}

void BubbleView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Read from the message at each paint; the system check comes first because such a row has no
    // message of its own.
    m_state.pending = !m_system && m_input.message.isPending();
    paintBubble(&p, *layoutAt(width()), m_state, m_sources);
}

void BubbleView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_bar) {
        // The bar must have its final size before it is placed, since its width is part of the
        // sum: a view 500 wide and a bar 120 wide give x = 500 - 54 - 120 = 326.
        m_bar->adjustSize();
        m_bar->move(width() - kBarEndOffset - m_bar->width(), 0);
    }
}

void BubbleView::setHovered(bool hovered)
{
    // Leaves early when nothing changes, which avoids needless repaints and moves of the bar.
    if (m_state.hovered == hovered)
        return;
    m_state.hovered = hovered;
    if (m_bar) {
        m_bar->adjustSize();
        m_bar->move(width() - kBarEndOffset - m_bar->width(), 0);
        m_bar->setVisible(hovered);
        m_bar->raise();
    }
    update();
}

void BubbleView::enterEvent(QEnterEvent *event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void BubbleView::leaveEvent(QEvent *event)
{
    setHovered(false);
    // Cleared after setHovered(), yet still in time, because update() only schedules the paint.
    m_state.hoveredChip.clear();
    unsetCursor();
    QWidget::leaveEvent(event);
}

void BubbleView::mouseMoveEvent(QMouseEvent *event)
{
    const HitRegion *hit = layoutAt(width())->hitAt(event->position());
    const QString chip = hit && hit->kind == HitKind::reaction ? hit->key : QString();
    // Repaints only when the pointer moves onto another chip or off one, not on every mouse move.
    if (chip != m_state.hoveredChip) {
        m_state.hoveredChip = chip;
        update();
    }
    if (hit)
        setCursor(hit->cursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void BubbleView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        if (const HitRegion *hit = layoutAt(width())->hitAt(event->position())) {
            // Copied because the hit points into the stored layout, and dispatch() can drop that
            // layout, as a reveal does. Without the copy the region could be gone while still in
            // use.
            const HitRegion copy = *hit;
            dispatch(copy);
            return;
        }
    }
    QWidget::mouseReleaseEvent(event);
}

bool BubbleView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const HitRegion *hit = layoutAt(width())->hitAt(help->pos());
        if (hit && !hit->tooltip.isEmpty())
            QToolTip::showText(help->globalPos(), hit->tooltip, this);
        else
            QToolTip::hideText();
        // Handled in both cases, so an area without a tooltip hides the previous one and the base
        // class does not act on the event.
        return true;
    }
    return QWidget::event(event);
}

void BubbleView::dispatch(const HitRegion &hit)
{
    // Calls a callback only if it is set, so a host can leave out what it does not support.
    const auto call = [](const auto &fn, auto &&...args) {
        if (fn)
            fn(args...);
    };
    switch (hit.kind) {
    case HitKind::link:
        if (hit.tap)
            hit.tap->tap();
        break;
    case HitKind::reaction:
        call(m_callbacks.toggleReaction, hit.key);
        break;
    case HitKind::replyQuote:
        call(m_callbacks.replyTap, hit.key);
        break;
    // The three kinds share one callback; the key and index tell it which item was pressed.
    case HitKind::image:
    case HitKind::video:
    case HitKind::file:
        call(m_callbacks.openImage, hit.key, hit.index);
        break;
    case HitKind::pollOption:
        call(m_callbacks.vote, hit.key);
        break;
    case HitKind::threadLink:
        call(m_callbacks.threadTap, hit.key);
        break;
    case HitKind::codeCopy:
        call(m_callbacks.copyCode, hit.key);
        break;
    case HitKind::embedLink:
        // The address comes from the bubble's content, so it is passed on only if
        // launcherAccepts() agrees; otherwise the click does nothing.
        if (launcherAccepts(QUrl(hit.key)))
            call(m_callbacks.openLink, hit.key);
        break;
    case HitKind::loadRequest:
        call(m_callbacks.loadAttachment, hit.key);
        break;
    case HitKind::retry:
        call(m_callbacks.retry);
        break;
    case HitKind::editedMark:
        call(m_callbacks.showHistory);
        break;
    case HitKind::tip: // welcome rows and the pet's cards live only in the channel list
    case HitKind::petRather:
    case HitKind::petGuess:
    case HitKind::petVisit:
    case HitKind::petFeed:
    case HitKind::petNamed:
    case HitKind::petNameVote:
    case HitKind::petEgg:
    case HitKind::sealedMedia: // sealed media opens only in a list, through its session
        break;
    case HitKind::avatar:
    case HitKind::authorName:
        call(m_callbacks.showAuthor);
        break;
    case HitKind::invite:
        if (launcherAccepts(QUrl(hit.key)))
            call(m_callbacks.openLink, hit.key);
        break;
    case HitKind::reveal:
        // Revealing changes this view's own input and calls no callback. The layout must be reset
        // because the width is unchanged and the collapsed one would be reused; the geometry
        // update lets the parent adapt to the new height.
        m_input.blocked = false;
        m_layout.reset();
        updateGeometry();
        update();
        break;
    case HitKind::pollTotal:
    case HitKind::pollMenu:    // a poll's voters and changes belong to the list that shows it
    case HitKind::clanChip:    // a tooltip only
    case HitKind::showPreview: // held-back previews are the message list's; a single bubble shows none
        break;
    }
}

} // namespace bubbles
