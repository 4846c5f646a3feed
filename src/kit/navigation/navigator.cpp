/*
 * Keeps a stack of live page widgets of which only the top one shows. Each change follows the same
 * order: finish a running transition, take a picture of the old top, change the stack, let
 * showTop() bring up the new top, then retire the pages that left. A transition moves two pictures
 * on an overlay while the real top stays hidden, and settle() removes the overlay and shows that
 * page. Build failures become an error page, so they do not leave the stack without a top.
 */
#include "kit/navigation/navigator.h"

#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <exception>

#include "core/base/async.h"

namespace {

// How far a sliding screen travels, as a share of the navigator's width.
constexpr double kSlideShare = 0.25;

// The QPointer turns null when the root navigator is destroyed, so root() cannot answer a dangling
// pointer.
QPointer<Navigator> &rootNavigator()
{
    static QPointer<Navigator> navigator;
    return navigator;
}

// One builder serves all navigators; while it is empty, buildGuarded() falls back to a plain
// label.
Navigator::ErrorViewBuilder &errorViewBuilder()
{
    static Navigator::ErrorViewBuilder builder;
    return builder;
}

// Paints a running transition from two pictures: the screen that was on top (`from`) fades out
// and the new top (`to`) fades in; the one that moves (the coming screen going forward, the
// leaving one going back) also slides along the trailing edge. The live screens stay hidden
// below it, so nothing of theirs is painted while it runs.
class TransitionOverlay : public QWidget
{
public:
    TransitionOverlay(QPixmap from, QPixmap to, RouteTransition transition, bool forward, QWidget *parent)
        : QWidget(parent), m_from(std::move(from)), m_to(std::move(to)), m_slide(transition == RouteTransition::slide),
          m_forward(forward)
    {
        setObjectName(QStringLiteral("navigator_transition"));
        setAttribute(Qt::WA_NoSystemBackground);
    }

    void setProgress(double progress)
    {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // At a width of 800 the shift is 200. Going forward at t = 0.5 the new screen stands at x
        // = 100, half faded in; going back, the leaving one moves from 0 to 200. Right-to-left
        // layouts use -200.
        const double shift = m_slide ? width() * kSlideShare * (isRightToLeft() ? -1.0 : 1.0) : 0.0;
        const double t = m_progress;
        // There is no old picture when the stack was empty or its top was hidden; then only the
        // new screen fades in.
        if (!m_from.isNull()) {
            p.setOpacity(1.0 - t);
            p.drawPixmap(QPointF(m_forward ? 0.0 : shift * t, 0), m_from);
        }
        if (!m_to.isNull()) {
            p.setOpacity(t);
            p.drawPixmap(QPointF(m_forward ? shift * (1.0 - t) : 0.0, 0), m_to);
        }
    }

private:
    QPixmap m_from;
    QPixmap m_to;
    bool m_slide;
    bool m_forward;
    double m_progress = 0;
};

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent) {}

Navigator::~Navigator()
{
    // Stopped before the child widgets are deleted, so it no longer drives the overlay while they
    // go.
    if (m_animation)
        m_animation->stop();
}

// A missing build function, a null page and an exception all end in a widget that shows the error,
// so the callers can add the result to the stack like any other page.
QWidget *Navigator::buildGuarded(const std::function<QWidget *()> &build)
{
    QString error;
    try {
        if (QWidget *page = build ? build() : nullptr)
            return page;
        error = QStringLiteral("the screen built nothing");
    } catch (...) {
        error = async::describe(std::current_exception());
        async::reportError(QStringLiteral("screen build"), std::current_exception());
    }
    if (auto &builder = errorViewBuilder())
        return builder(error);
    auto *label = new QLabel(error);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The builder must answer a widget, since makePage() uses the result without a check.
void Navigator::setErrorViewBuilder(ErrorViewBuilder builder)
{
    errorViewBuilder() = std::move(builder);
}

QWidget *Navigator::makePage(const Route &route)
{
    QWidget *page = buildGuarded(route.build);
    // The navigator becomes the page's parent and owner. The page stays hidden until showTop() or
    // settle() shows it.
    page->setParent(this);
    page->setGeometry(rect());
    return page;
}

bool Navigator::willAnimate(RouteTransition transition) const
{
    // Nothing animates while the navigator is hidden, for example when the first step is pushed
    // before its dialog opens.
    return transition != RouteTransition::none && isVisible() && !size().isEmpty();
}

// Must run before the stack changes, because it pictures whatever current() answers.
QPixmap Navigator::snapshotBefore(RouteTransition transition) const
{
    QWidget *top = current();
    if (!willAnimate(transition) || !top || !top->isVisible())
        return {};
    return top->grab();
}

void Navigator::push(Route route)
{
    finishTransitions();
    const QPixmap from = snapshotBefore(route.transition);
    QWidget *page = makePage(route);
    m_pages.push_back({route.name, page, route.transition});
    showTop(route.transition, true, from);
}

void Navigator::replace(Route route)
{
    finishTransitions();
    if (m_pages.empty()) {
        push(std::move(route));
        return;
    }
    // The old page stays visible until retire(), which runs after the new page or the overlay has
    // been put on top of it.
    const QPixmap from = snapshotBefore(route.transition);
    QWidget *old = m_pages.back().widget;
    QWidget *page = makePage(route);
    m_pages.back() = {route.name, page, route.transition};
    showTop(route.transition, true, from);
    retire(old);
}

bool Navigator::pop()
{
    finishTransitions();
    if (!canPop())
        return false;
    if (QWidget *top = current(); top && top->property(kRefusesPop).toBool())
        return false;
    // A copy, since pop_back() destroys the stack's own record. The leaving page's transition is
    // used, so it goes out with the effect it came in with.
    const Page leaving = m_pages.back();
    const QPixmap from = snapshotBefore(leaving.transition);
    m_pages.pop_back();
    showTop(leaving.transition, false, from);
    retire(leaving.widget);
    return true;
}

void Navigator::replaceAll(Route route)
{
    finishTransitions();
    // Taken before the swap empties the stack, after which current() answers null.
    const QPixmap from = snapshotBefore(route.transition);
    std::vector<Page> old;
    old.swap(m_pages);
    QWidget *page = makePage(route);
    m_pages.push_back({route.name, page, route.transition});
    showTop(route.transition, true, from);
    for (const Page &p : old)
        retire(p.widget);
}

QWidget *Navigator::current() const
{
    return m_pages.empty() ? nullptr : m_pages.back().widget.data();
}

QStringList Navigator::routeNames() const
{
    QStringList names;
    for (const Page &p : m_pages)
        names << p.name;
    return names;
}

bool Navigator::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void Navigator::showTop(RouteTransition transition, bool forward, const QPixmap &from)
{
    // Hides the pages below the top; written as i + 1 so that an empty stack does not wrap around
    // below zero.
    for (size_t i = 0; i + 1 < m_pages.size(); ++i)
        if (m_pages[i].widget)
            m_pages[i].widget->hide();
    if (QWidget *top = current()) {
        top->setGeometry(rect());
        if (willAnimate(transition)) {
            // Grabbing lays the hidden screen out at its size first.
            top->hide();
            startTransition(from, top->grab(), transition, forward);
        } else {
            top->show();
            top->raise();
        }
    }
    // Slots see the new stack, but a transition may still be running and replaced pages are not
    // retired yet.
    Q_EMIT stackChanged();
}

void Navigator::startTransition(const QPixmap &from, const QPixmap &to, RouteTransition transition, bool forward)
{
    auto *overlay = new TransitionOverlay(from, to, transition, forward, this);
    overlay->setGeometry(rect());
    overlay->show();
    overlay->raise();
    m_overlay = overlay;

    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(kTransitionDuration.count()));
    animation->setEasingCurve(forward ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The overlay is the context of the connection, so deleting it also ends the updates.
    connect(animation, &QVariantAnimation::valueChanged, overlay,
            [overlay](const QVariant &v) { overlay->setProgress(v.toDouble()); });
    // Covers a transition that runs to its end; finishTransitions() calls settle() itself for one
    // cut short.
    connect(animation, &QVariantAnimation::finished, this, &Navigator::settle);
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Can run twice without harm: deleting a null overlay does nothing, and the top is just shown
// again.
void Navigator::settle()
{
    delete m_overlay.data();
    if (QWidget *top = current()) {
        top->show();
        top->raise();
    }
}

void Navigator::retire(QWidget *page)
{
    if (!page)
        return;
    page->hide();
    // Deleted later, because the call may come from a handler of this very page, such as a button
    // that goes back.
    page->deleteLater();
}

// Each stack change calls this first. Otherwise the top would still be hidden under the overlay,
// and snapshotBefore() would get no picture of it.
void Navigator::finishTransitions()
{
    if (!m_animation && !m_overlay)
        return;
    // Stopping before the end does not report `finished`; the animation deletes itself.
    if (m_animation)
        m_animation->stop();
    settle();
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, so they have the right size when they come back to the top.
    for (const Page &p : m_pages)
        if (p.widget)
            p.widget->resize(event->size());
    if (m_overlay)
        m_overlay->resize(event->size());
}

Navigator *Navigator::root()
{
    return rootNavigator();
}

// Only points at the navigator and does not own it; nullptr clears the root.
void Navigator::setRoot(Navigator *navigator)
{
    rootNavigator() = navigator;
}

Navigator *Navigator::of(const QWidget *widget)
{
    // Starts at the parent, so a navigator nested in another gets the outer one and not itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w))
            return nav;
    return nullptr;
}
