/*
 * Opens a popup over an anchor and suspends the calling coroutine until it closes. showAbovePopup
 * measures the anchor, builds the popup and its content, then awaits the finished signal through
 * PopupClosed. Dismissals and results go through finish(), while the destructor answers for a
 * popup destroyed before that; m_done keeps the two from both reporting. A window resize lays the
 * panel out at once and measures the anchor again from the event loop.
 */
#include "kit/controls/toasts/above_popup.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <coroutine>
#include <memory>

#include "kit/controls/toasts/motion.h"

namespace {
constexpr int kSideMargin = 12;     // px kept free at the window's left and right
constexpr int kAbovePopupAnchorGap = 10;      // px between the popup's bottom and the anchor's top
constexpr int kTopMargin = 12;      // px kept free above the popup
constexpr qreal kSlideShare = 0.03; // of the popup's height, where the entry slide starts

// Waits for a popup's `finished`, also when it comes from the popup's destructor.
class PopupClosed
{
public:
    explicit PopupClosed(AbovePopup *popup) : m_state(std::make_shared<State>())
    {
        // Connected without a receiver object, so the lambda runs directly inside the emit and
        // keeps the state alive through its own shared pointer. A signal sent from ~AbovePopup
        // still arrives, because QObject drops connections only later in the teardown.
        QObject::connect(popup, &AbovePopup::finished, [state = m_state](std::optional<QVariant> value) {
            state->value = std::move(value);
            state->done = true;
            // Resumed from the event loop, never from inside the popup's own teardown.
            if (auto waiter = std::exchange(state->waiter, nullptr))
                QMetaObject::invokeMethod(
                    qApp, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        });
    }
    // A popup that has closed between the connection and the await gives its value without
    // suspending.
    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
    std::optional<QVariant> await_resume() { return m_state->value; }

private:
    struct State
    {
        bool done = false;
        std::optional<QVariant> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};

} // namespace

AbovePopupPlacement placeAbovePopup(QSize window, const QRect &anchor, int wantedWidth)
{
    AbovePopupPlacement p;
    const int W = window.width();
    // In a 400 px window a wanted width of 500 becomes 376; a window under 24 px gives 0, not a
    // negative width.
    p.width = std::max(0, std::min(wantedWidth, W - 2 * kSideMargin));
    const qreal centre = anchor.x() + anchor.width() / 2.0;
    const int wanted = qRound(centre - p.width / 2.0);
    // For a 200 px popup in a 400 px window and an anchor centred at 375, wanted is 275 and the
    // limit 188, so left is 188. The inner max keeps the upper bound from falling below the lower
    // one, which std::clamp does not allow: at W = 20 it would be 8 against 12.
    p.left = std::clamp(wanted, kSideMargin, std::max(kSideMargin, W - p.width - kSideMargin));
    p.bottom = anchor.top() - kAbovePopupAnchorGap;
    // An anchor top of 300 leaves 278 px, so the tallest panel spans 12 to 290. An anchor nearer
    // than 22 px to the top leaves nothing.
    p.maxHeight = std::max(0, anchor.top() - kAbovePopupAnchorGap - kTopMargin);
    return p;
}

std::optional<QRect> measureAnchor(const QWidget *anchor, const QWidget *overlay)
{
    if (!anchor || !overlay || anchor->window() != overlay->window() || !anchor->isVisible() ||
        anchor->size().isEmpty())
        return std::nullopt;
    // Goes through the shared window because the overlay need not be an ancestor of the anchor:
    // follow() passes the popup, showAbovePopup the window itself. The popup covers the window
    // from (0, 0), so both give the same coordinates.
    const QPoint inWindow = anchor->mapTo(anchor->window(), QPoint(0, 0));
    return QRect(overlay->mapFrom(overlay->window(), inWindow), anchor->size());
}

AbovePopup::AbovePopup(QWidget *anchor, const QRect &anchorRect, int width, QWidget *window)
    : QWidget(window), m_anchorWidget(anchor), m_anchor(anchorRect), m_width(width)
{
    // The barrier: transparent, over the whole window, closes the popup when clicked.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    m_lastWindowSize = window->size();
    m_panel = new QWidget(this);
    auto *layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    window->installEventFilter(this);
}

AbovePopup::~AbovePopup()
{
    // A popup torn down with its window still answers its caller.
    if (!m_done) {
        // Set before the signal, so a handler that calls finish() returns at once.
        m_done = true;
        emit finished(std::nullopt);
    }
}

void AbovePopup::setContent(QWidget *content)
{
    m_content = content;
    m_panel->layout()->addWidget(content);
    // m_progress is still 1 here, so the panel is grabbed at its full size and without the slide
    // offset.
    layoutPanel();
    if (motion::animationsEnabled()) {
        // The entry is painted from one picture of the panel; the live panel shows when it ends.
        m_entryPicture = m_panel->grab();
        m_panel->hide();
        m_animation = new QVariantAnimation(this);
        m_animation->setDuration(kTransitionMs);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_progress = v.toReal();
            layoutPanel();
            update();
        });
        connect(m_animation, &QVariantAnimation::finished, this, [this] {
            // paintEvent draws only while this picture exists; clearing it hands the display back
            // to the live panel.
            m_entryPicture = QPixmap();
            m_panel->show();
            update();
        });
        m_progress = 0;
        m_animation->start();
    }
}

void AbovePopup::paintEvent(QPaintEvent *)
{
    if (m_entryPicture.isNull())
        return;
    QPainter p(this);
    p.setOpacity(m_progress);
    p.drawPixmap(m_panel->geometry().topLeft(), m_entryPicture);
}

void AbovePopup::layoutPanel()
{
    const AbovePopupPlacement p = placeAbovePopup(size(), m_anchor, m_width);
    int height = 0;
    if (m_content) {
        QLayout *layout = m_panel->layout();
        // Wrapping content needs the height for the width actually granted, which may be less than
        // the wanted one.
        const int natural = layout->hasHeightForWidth() ? layout->heightForWidth(p.width) : layout->sizeHint().height();
        height = std::min(natural, p.maxHeight);
    }
    // Starts lower and rises into place: a 200 px panel begins 6 px down, is 3 px down at progress
    // 0.5 and ends at 0.
    const int slide = qRound((1 - m_progress) * kSlideShare * height);
    m_panel->setGeometry(p.left, p.bottom - height + slide, p.width, height);
}

void AbovePopup::follow()
{
    // A queued call can arrive after finish() but before the deferred deletion.
    if (m_done)
        return;
    const std::optional<QRect> now = measureAnchor(m_anchorWidget, this);
    if (!now) {
        finish();
        return;
    }
    if (*now != m_anchor) {
        m_anchor = *now;
        layoutPanel();
    }
}

void AbovePopup::finish(std::optional<QVariant> value)
{
    if (m_done)
        return;
    m_done = true;
    hide();
    emit finished(std::move(value));
    // Deferred because finish() is called from the popup's own event handlers and by its content,
    // which must not be deleted while still running.
    deleteLater();
}

bool AbovePopup::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const QSize size = parentWidget()->size();
        setGeometry(QRect(QPoint(0, 0), size));
        // Only a real size change can have moved the anchor, so a repeated size does not queue
        // follow().
        const bool changed = m_lastWindowSize.isValid() && m_lastWindowSize != size;
        m_lastWindowSize = size;
        layoutPanel();
        // The window's layout moves the anchor after this event: look again once it has.
        if (changed)
            QMetaObject::invokeMethod(this, &AbovePopup::follow, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void AbovePopup::mousePressEvent(QMouseEvent *event)
{
    // The panel is hidden during the entry, so presses on its picture land here too; the geometry
    // test keeps them from closing the popup.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        finish();
    // Accepted in both cases, so the press does not carry on to the window beneath.
    event->accept();
}

void AbovePopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<QVariant>> showAbovePopup(QWidget *anchor, std::function<QWidget *(AbovePopup *)> build,
                                                    int width)
{
    QWidget *window = anchor ? anchor->window() : nullptr;
    const std::optional<QRect> rect = measureAnchor(anchor, window);
    if (!rect)
        co_return std::nullopt;
    auto *popup = new AbovePopup(anchor, *rect, width, window);
    popup->setContent(build(popup));
    popup->show();
    popup->raise();
    // Key presses go to the focused widget, so Escape would not reach the popup without this.
    popup->setFocus(Qt::PopupFocusReason);
    PopupClosed closed(popup);
    // The popup may already be deleted on resumption; the value comes from the shared state, and
    // the popup pointer is not used again.
    std::optional<QVariant> value = co_await closed;
    co_return value;
}
