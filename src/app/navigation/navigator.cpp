/*
 * Keeps a stack of screens and animates the change from one to the next. push, replace, pop and
 * replaceAll first settle a running transition, then edit m_pages, and showTop hides the covered
 * pages and emits stackChanged. A removed widget goes to retire, which deletes it on the next
 * event loop turn or after its exit animation; until then an animated one waits in m_leaving,
 * where resizing and finishing still reach it. Both lists hold QPointers, so a screen deleted
 * elsewhere leaves a null entry. The root navigator and the error view builder are shared by the
 * whole process.
 */
#include "app/navigation/navigator.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QResizeEvent>
#include <QVariantAnimation>

#include <exception>

#include "core/base/async.h"

namespace {

// How far a sliding screen travels, as a share of the navigator's width.
constexpr double kSlideShare = 0.25;

// A QPointer, so root() turns null by itself once the navigator is destroyed.
QPointer<Navigator> &rootNavigator()
{
    static QPointer<Navigator> navigator;
    return navigator;
}

Navigator::ErrorViewBuilder &errorViewBuilder()
{
    static Navigator::ErrorViewBuilder builder;
    return builder;
}

void setOpacity(QWidget *page, double opacity)
{
    // Full opacity removes the effect instead of setting it to 1.0, so a settled page is painted
    // directly and not through an offscreen pixmap. setGraphicsEffect deletes the effect it
    // replaces.
    if (opacity >= 1.0) {
        page->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(page);
        page->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

} // namespace

Navigator::Navigator(QWidget *parent) : QWidget(parent) {}

Navigator::~Navigator()
{
    // Stopping before the end emits no finished signal, so no handler runs while the navigator is
    // being torn down.
    if (m_animation)
        m_animation->stop();
}

QWidget *Navigator::buildGuarded(const std::function<QWidget *()> &build)
{
    QString error;
    try {
        // An empty function and a build that returns null both end in the error view, so a route
        // puts a widget on the stack even when its build fails.
        if (QWidget *page = build ? build() : nullptr)
            return page;
        error = QStringLiteral("the screen built nothing");
    } catch (...) {
        error = async::describe(std::current_exception());
        async::reportError(QStringLiteral("screen build"), std::current_exception());
    }
    // This runs outside the try block and makePage uses the result without a check, so an
    // installed builder has to return a widget and must not throw.
    if (auto &builder = errorViewBuilder())
        return builder(error);
    auto *label = new QLabel(error);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

void Navigator::setErrorViewBuilder(ErrorViewBuilder builder)
{
    errorViewBuilder() = std::move(builder);
}

QWidget *Navigator::makePage(const Route &route)
{
    QWidget *page = buildGuarded(route.build);
    page->setParent(this);
    page->setGeometry(rect());
    return page;
}

void Navigator::push(Route route)
{
    finishTransitions();
    QWidget *page = makePage(route);
    // The route's transition is stored with the page because pop plays the same one when the page
    // leaves.
    m_pages.push_back({route.name, page, route.transition});
    showTop(route.transition, true);
}

void Navigator::replace(Route route)
{
    finishTransitions();
    if (m_pages.empty()) {
        push(std::move(route));
        return;
    }
    // Taken before the entry is overwritten. The old page is retired only after the new one is on
    // show, so the area is not empty in between.
    QWidget *old = m_pages.back().widget;
    QWidget *page = makePage(route);
    m_pages.back() = {route.name, page, route.transition};
    showTop(route.transition, true);
    retire(old, RouteTransition::none);
}

bool Navigator::pop()
{
    finishTransitions();
    if (!canPop())
        return false;
    // Copied out because pop_back destroys the entry, while its widget and transition are needed
    // below.
    Page leaving = m_pages.back();
    m_pages.pop_back();
    // The page below is shown without an animation of its own; retire then raises the leaving page
    // above it and animates that one. So one animation runs per operation, and m_animation can
    // track it.
    showTop(RouteTransition::none, false);
    retire(leaving.widget, leaving.transition);
    return true;
}

void Navigator::replaceAll(Route route)
{
    finishTransitions();
    std::vector<Page> old;
    // The stack is already empty while the new screen is built, so code running in the build sees
    // a depth of 0.
    old.swap(m_pages);
    QWidget *page = makePage(route);
    m_pages.push_back({route.name, page, route.transition});
    showTop(route.transition, true);
    for (const Page &p : old)
        retire(p.widget, RouteTransition::none);
}

QWidget *Navigator::current() const
{
    // Null on an empty stack, and also when the top widget was deleted from outside.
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

void Navigator::showTop(RouteTransition transition, bool forward)
{
    // Written as i + 1 < size because size() - 1 would wrap around to a huge number on an empty
    // stack.
    for (size_t i = 0; i + 1 < m_pages.size(); ++i)
        if (m_pages[i].widget)
            m_pages[i].widget->hide();
    if (QWidget *top = current()) {
        top->setGeometry(rect());
        top->show();
        top->raise();
        if (forward)
            animateIn(top, transition);
    }
    Q_EMIT stackChanged();
}

void Navigator::retire(QWidget *page, RouteTransition transition)
{
    if (!page)
        return;
    // A navigator that is not visible skips the animation. The page is hidden first because
    // deleteLater acts only once control is back in the event loop, and the page would stay on
    // show until then.
    if (transition == RouteTransition::none || !isVisible()) {
        page->hide();
        page->deleteLater();
        return;
    }
    page->raise();
    m_leaving.push_back(page);
    animateOut(page, transition);
}

void Navigator::animateIn(QWidget *page, RouteTransition transition)
{
    if (transition == RouteTransition::none || !isVisible())
        return;
    // In a navigator 800 px wide the shift is 200 px: at an eased value of 0.5 the page stands at
    // x = 100 with half opacity, and at 1.0 it rests at x = 0. A fade has shift 0 and stays in
    // place.
    const int shift = transition == RouteTransition::slide ? int(width() * kSlideShare) : 0;
    QPointer<QWidget> target = page;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(kTransitionDuration.count()));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The page is the context object, so Qt drops this connection together with the page. The
    // finished handler below hangs on the navigator instead and has to test target itself.
    connect(animation, &QVariantAnimation::valueChanged, page, [target, shift](const QVariant &v) {
        const double t = v.toDouble();
        target->move(int(shift * (1.0 - t)), 0);
        setOpacity(target, t);
    });
    connect(animation, &QVariantAnimation::finished, this, [target] {
        if (target) {
            target->move(0, 0);
            setOpacity(target, 1.0);
        }
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::animateOut(QWidget *page, RouteTransition transition)
{
    const int shift = transition == RouteTransition::slide ? int(width() * kSlideShare) : 0;
    QPointer<QWidget> target = page;
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(int(kTransitionDuration.count()));
    animation->setEasingCurve(QEasingCurve::InCubic);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The mirror of animateIn: the page moves from 0 to the full shift while its opacity falls
    // from 1 to 0.
    connect(animation, &QVariantAnimation::valueChanged, page, [target, shift](const QVariant &v) {
        const double t = v.toDouble();
        target->move(int(shift * t), 0);
        setOpacity(target, 1.0 - t);
    });
    connect(animation, &QVariantAnimation::finished, this, [this] {
        for (const auto &leaving : m_leaving)
            if (leaving) {
                leaving->hide();
                leaving->deleteLater();
            }
        m_leaving.clear();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void Navigator::finishTransitions()
{
    if (m_animation) {
        // Jumping to the end runs the finished handlers, which settle the pages.
        m_animation->setCurrentTime(m_animation->duration());
        // The pointer is tested again because the handlers that just ran may have deleted the
        // animation.
        if (m_animation)
            m_animation->stop();
    }
    // Covers pages whose finished handler did not run; after a normal end the list is already
    // empty.
    for (const auto &leaving : m_leaving)
        if (leaving) {
            leaving->hide();
            leaving->deleteLater();
        }
    m_leaving.clear();
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Hidden pages are resized too, so they fit when a pop uncovers them. resize leaves the
    // position alone, which keeps the offset of a page that is still sliding.
    for (const Page &p : m_pages)
        if (p.widget)
            p.widget->resize(event->size());
    for (const auto &leaving : m_leaving)
        if (leaving)
            leaving->resize(event->size());
}

Navigator *Navigator::root()
{
    return rootNavigator();
}

void Navigator::setRoot(Navigator *navigator)
{
    rootNavigator() = navigator;
}

Navigator *Navigator::of(const QWidget *widget)
{
    // The search starts at the parent, so a navigator passed in yields the one around it and not
    // itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *nav = qobject_cast<Navigator *>(w))
            return nav;
    return nullptr;
}
