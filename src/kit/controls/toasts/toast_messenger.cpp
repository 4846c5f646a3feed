/*
 * Queues toasts for a host widget and shows them one at a time. show() appends to the queue, and
 * showNext() turns the front entry into a ToastView, places it and starts its timer. The timer,
 * the close button and the action button all end in hideCurrent(), which removes the view and
 * calls showNext() again. m_view is the state that steers this: while it is set, nothing else is
 * shown. An event filter on the host places the view again when the host's size or layout changes.
 */
#include "kit/controls/toasts/toast_messenger.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/theme/decoration_painter.h"

namespace {

constexpr int kEdgeMargin = 16; // px between the card and the host's sides and bottom
constexpr int kClearGap = 8;    // px between the card and a control it keeps clear of
constexpr const char *kKeepClearProperty = "vebrinToastKeepsClear";
constexpr int kMaxCardWidth = 560;          // px
constexpr qreal kCardRadius = 12;           // px
constexpr int kToastMessengerTextSize = 14; // px
constexpr int kCloseSize = 28;              // px, the close button's square
constexpr int kPaddingH = 16;               // px inside the card
constexpr int kPaddingV = 10;               // px inside the card
const char *const kObjectName = "vebrin_toast_messenger";

// A flat text button in the action colour.
class ActionButton : public QAbstractButton
{
public:
    explicit ActionButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // Reachable with the Tab key, while a click leaves the keyboard focus where it was, for
        // instance in a text field.
        setFocusPolicy(Qt::TabFocus);
        QFont f = font();
        f.setPixelSize(kToastMessengerTextSize);
        f.setWeight(QFont::Bold);
        setFont(f);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        // The text is centred, so the extra 20 px leave 10 on each side.
        return {fm.horizontalAdvance(text()) + 20, kCloseSize};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus())
            p.fillPath(decoration::roundedRect(rect(), 8), AppColors::hover());
        p.setPen(AppColors::isLight() ? AppColors::primaryLight() : AppColors::primary());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
    void enterEvent(QEnterEvent *e) override
    {
        // The hover fill depends on underMouse(), so entering and leaving both need a repaint.
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }
};

// A small cross in muted ink.
class CloseButton : public QAbstractButton
{
public:
    explicit CloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        retranslate();
    }
    void retranslate()
    {
        setToolTip(i18n::tr(QStringLiteral("toast_close")));
        // The button has no text, only a drawn cross, so screen readers get the tooltip as its
        // name.
        setAccessibleName(toolTip());
    }
    QSize sizeHint() const override { return {kCloseSize, kCloseSize}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus())
            p.fillPath(decoration::roundedRect(rect(), kCloseSize / 2.0), AppColors::hover());
        QPen pen(AppColors::onSurface60(), 1.8, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        const QPointF c = QRectF(rect()).center();
        // Half the cross's extent: it spans 10 px of the 28 px square, leaving 9 px blank on each
        // side.
        const qreal r = 5;
        p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
        p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    }
    void enterEvent(QEnterEvent *e) override
    {
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent *e) override
    {
        update();
        QAbstractButton::leaveEvent(e);
    }
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::LanguageChange)
            retranslate();
        QAbstractButton::changeEvent(e);
    }
};

} // namespace

// ---- ToastView

ToastView::ToastView(const Toast &toast, QWidget *parent) : QWidget(parent), m_tone(toast.tone)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (!toast.key.isEmpty())
        setObjectName(toast.key);
    auto *row = new QHBoxLayout(this);
    // The layout's margins include the shadow's room, so the widget is larger than the visible
    // card. The right padding is only 6 px because the close button brings its own blank border.
    row->setContentsMargins(kShadowMargin + kPaddingH, kShadowMargin + kPaddingV, kShadowMargin + 6,
                            kShadowMargin + kPaddingV);
    row->setSpacing(6);
    m_label = new QLabel(toast.text, this);
    m_label->setWordWrap(true);
    // Markup in a message is shown literally instead of being interpreted.
    m_label->setTextFormat(Qt::PlainText);
    QFont f = m_label->font();
    f.setPixelSize(kToastMessengerTextSize);
    m_label->setFont(f);
    row->addWidget(m_label, 1);
    if (!toast.actionLabel.isEmpty()) {
        m_action = new ActionButton(toast.actionLabel, this);
        if (!toast.actionKey.isEmpty())
            m_action->setObjectName(toast.actionKey);
        row->addWidget(m_action, 0, Qt::AlignVCenter);
        connect(m_action, &QAbstractButton::clicked, this, &ToastView::actionClicked);
    }
    m_close = new CloseButton(this);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QAbstractButton::clicked, this, &ToastView::closeClicked);
    // Sets the label's first colour through the same path as later palette changes; the null event
    // keeps the base class out of it.
    changeEvent(nullptr);
}

QString ToastView::text() const
{
    return m_label->text();
}

int ToastView::cardWidthFor(int hostWidth) const
{
    // A host 800 px wide gives 560, one of 400 gives 368, and one narrower than the two margins
    // gives 0.
    return std::max(0, std::min(kMaxCardWidth, hostWidth - 2 * kEdgeMargin));
}

int ToastView::heightForWidth(int width) const
{
    // The width and the result are those of the whole widget, shadow margins included, not of the
    // card.
    return layout()->hasHeightForWidth() ? layout()->heightForWidth(width) : layout()->sizeHint().height();
}

void ToastView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
    // Elevation 6: a soft shadow under the card.
    const BoxShadow shadow{QColor(0, 0, 0, AppColors::isLight() ? 0x30 : 0x60), QPointF(0, 3), 8, 0};
    decoration::paintShadow(&p, card, kCardRadius, shadow);
    decoration::paintBox(&p, card, kCardRadius, fill());
}

QColor ToastView::fill() const
{
    switch (m_tone) {
    case ToastTone::success:
        return AppColors::success();
    case ToastTone::failure:
        return AppColors::danger();
    case ToastTone::plain:
        break;
    }
    return AppColors::cardBackground();
}

QColor ToastView::textColor() const
{
    return m_tone == ToastTone::plain ? AppColors::onSurface() : QColor(Qt::white);
}

void ToastView::changeEvent(QEvent *event)
{
    // The label's colour follows the palette in force.
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, textColor());
    m_label->setPalette(pal);
    if (event)
        QWidget::changeEvent(event);
}

// ---- ToastMessenger

ToastMessenger::ToastMessenger(QWidget *host, TimerSource *timers)
    : QObject(host), m_host(host), m_ownTimers(timers ? nullptr : makeQtTimerSource()),
      m_timers(timers ? timers : m_ownTimers.get())
{
    // install() and of() find the messenger by this name among the host's direct children.
    setObjectName(QLatin1String(kObjectName));
    host->installEventFilter(this);
}

// Defined here, where TimerSource is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
ToastMessenger::~ToastMessenger() = default;

ToastMessenger *ToastMessenger::install(QWidget *host, TimerSource *timers)
{
    if (!host)
        return nullptr;
    // Direct children only, so the messenger of a host nested deeper is not taken for this one's.
    // When one exists, `timers` is ignored.
    if (auto *existing = host->findChild<ToastMessenger *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
        return existing;
    return new ToastMessenger(host, timers);
}

void ToastMessenger::keepClear(QWidget *control)
{
    if (control)
        control->setProperty(kKeepClearProperty, true);
}

ToastMessenger *ToastMessenger::of(const QWidget *widget)
{
    // parentWidget() also crosses window borders, so a dialog without its own messenger ends up at
    // the one of its parent window.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *m = w->findChild<ToastMessenger *>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
            return m;
    }
    return nullptr;
}

void ToastMessenger::show(Toast toast)
{
    // Compares with the newest toast only: the last one waiting, or the one on screen when none
    // waits. With A on screen and B waiting, another A is queued but another B is dropped. A toast
    // with an action is kept even if its text repeats, since its callback may differ.
    const QString &lastText = m_queue.empty() ? (m_view ? m_view->text() : QString()) : m_queue.back().text;
    if ((m_view || !m_queue.empty()) && lastText == toast.text && toast.actionLabel.isEmpty())
        return;
    // With 8 waiting, a ninth pushes out the front one; the toast on screen is not in the queue
    // and stays.
    if (int(m_queue.size()) >= kMaxWaiting)
        m_queue.pop_front();
    m_queue.push_back(std::move(toast));
    if (!m_view)
        showNext();
}

void ToastMessenger::hideCurrent()
{
    // Without this, the timer of a toast closed by hand could still fire and close its successor
    // early.
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    if (m_view) {
        // Kept for the signal, which goes out after m_view is cleared. A slot that calls show()
        // therefore finds no view and starts the next toast itself; the showNext() at the end then
        // returns at once.
        const QString text = m_view->text();
        // Deleted later: this may run from one of the view's own buttons.
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
        emit toastHidden(text);
    }
    showNext();
}

void ToastMessenger::clear()
{
    // Emptied first, because hideCurrent() would otherwise bring up the next waiting toast.
    m_queue.clear();
    hideCurrent();
}

void ToastMessenger::showNext()
{
    if (m_view || m_queue.empty())
        return;
    Toast toast = std::move(m_queue.front());
    m_queue.pop_front();
    auto *view = new ToastView(toast, m_host);
    // Set before place(), which works on m_view.
    m_view = view;
    connect(view, &ToastView::closeClicked, this, &ToastMessenger::hideCurrent);
    // Takes its own copy of the callback, as `toast` is gone by the time of the click. The toast
    // closes before the action runs, so a toast raised by the action is queued normally, and the
    // next waiting one may already be on screen.
    connect(view, &ToastView::actionClicked, this, [this, action = toast.onAction] {
        hideCurrent();
        if (action)
            action();
    });
    // Placed before it is shown, so that it does not appear at a default position first.
    place();
    view->show();
    view->raise();
    m_timer = m_timers->start(view, toast.duration, [this] {
        // The timer has fired, so its handle is dropped and hideCurrent() has nothing to cancel.
        m_timer.reset();
        hideCurrent();
    });
    emit toastShown(toast.text);
}

void ToastMessenger::place()
{
    if (!m_view)
        return;
    const int cardWidth = m_view->cardWidthFor(m_host->width());
    const int width = cardWidth + 2 * ToastView::kShadowMargin;
    const int height = m_view->heightForWidth(width);
    const int left = (m_host->width() - width) / 2;
    // The bottom margin is measured from the card, so the shadow's room is added back. In a host
    // 600 px high, a 56 px high widget gets top 536; its card ends 8 px before the widget does, at
    // 584, which is 16 above the host's bottom.
    const int top = m_host->height() - kEdgeMargin + ToastView::kShadowMargin - height;
    // The card goes up past every marked control it would cover, as far as the host's top.
    QRect card(left + ToastView::kShadowMargin, top + ToastView::kShadowMargin, cardWidth,
               height - 2 * ToastView::kShadowMargin);
    QList<QRect> controls;
    for (const QWidget *w : m_host->findChildren<QWidget *>()) {
        // isVisibleTo() judges a control relative to the host, so it counts even while the host
        // itself is not on screen yet.
        if (w != m_view && w->property(kKeepClearProperty).toBool() && w->isVisibleTo(m_host))
            controls.append(QRect(w->mapTo(m_host, QPoint(0, 0)), w->size()));
    }
    // Moving up past one control can bring the card over another that was already checked, so the
    // list is gone through again until nothing moves. The number of passes is bounded by the
    // number of controls plus one.
    for (qsizetype pass = 0; pass <= controls.size(); ++pass) {
        bool moved = false;
        for (const QRect &control : std::as_const(controls)) {
            // For a control at y 500 and a card 40 px high, 500 - 8 - 40 = 452 leaves enough room
            // above, so the card moves. For one at y 50 the result is 2, less than the edge
            // margin, and the card stays where it is.
            if (control.intersects(card) && control.top() - kClearGap - card.height() >= kEdgeMargin) {
                // QRect's bottom is the last row inside the rectangle, hence the -1: bottom 491
                // leaves rows 492 to 499 free above a control at 500.
                card.moveBottom(control.top() - kClearGap - 1);
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    m_view->setGeometry(card.marginsAdded(QMargins(ToastView::kShadowMargin, ToastView::kShadowMargin,
                                                   ToastView::kShadowMargin, ToastView::kShadowMargin)));
}

bool ToastMessenger::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && m_view) {
        // A layout request can mean that marked controls have moved, although the host kept its
        // size.
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            place();
        else if (event->type() == QEvent::ChildAdded)
            m_view->raise();
    }
    return QObject::eventFilter(watched, event);
}
