#pragma once
// A stack of screens in one area of a window: the window's own screens (the root navigator) or
// the steps of a dialog. Only the top screen is shown; screens below keep their state until they
// are popped or replaced.
//
//   Navigator *nav = Navigator::of(this);
//   nav->push({"server_settings", [] { return new ServerSettingsPage; }});
//   nav->pop();
//   nav->replaceAll({"auth", [] { return new AuthGate; }, RouteTransition::none});
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QVariantAnimation;

enum class RouteTransition {
    none,  // the new screen is there at once (mode switches, deep links)
    slide, // a short slide from the trailing edge with a fade (the default)
    fade,  // a short cross-fade
};

struct Route
{
    QString name;
    // Makes the screen. An exception here shows the error panel in its place.
    std::function<QWidget *()> build;
    RouteTransition transition = RouteTransition::slide;
};

class Navigator : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kTransitionDuration{180};

    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    void push(Route route);
    // Replaces the top screen (pushes when the stack is empty).
    void replace(Route route);
    // Removes the top screen; false (nothing changes) when it is the only one.
    bool pop();
    // Removes every screen and shows `route` alone.
    void replaceAll(Route route);

    bool canPop() const { return m_pages.size() > 1; }
    int depth() const { return int(m_pages.size()); }
    QWidget *current() const;
    QStringList routeNames() const;

    // Ends a running transition at once (the leaving screen is deleted now).
    void finishTransitions();
    bool isAnimating() const;

    // The window's navigator, through which deep links and mode switches replace the stack.
    static Navigator *root();
    static void setRoot(Navigator *navigator);
    // The nearest navigator that holds `widget`, or nullptr.
    static Navigator *of(const QWidget *widget);

    // What is shown in place of a screen whose build failed, given the error text. The boot
    // installs the visible error panel; the default is a plain label.
    using ErrorViewBuilder = std::function<QWidget *(const QString &error)>;
    static void setErrorViewBuilder(ErrorViewBuilder builder);
    static QWidget *buildGuarded(const std::function<QWidget *()> &build);

Q_SIGNALS:
    // After every change of the stack (not at the end of the animation).
    void stackChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Page
    {
        QString name;
        QPointer<QWidget> widget;
        RouteTransition transition;
    };

    QWidget *makePage(const Route &route);
    void showTop(RouteTransition transition, bool forward);
    void retire(QWidget *page, RouteTransition transition);
    void animateIn(QWidget *page, RouteTransition transition);
    void animateOut(QWidget *page, RouteTransition transition);

    std::vector<Page> m_pages;
    std::vector<QPointer<QWidget>> m_leaving;
    QPointer<QVariantAnimation> m_animation;
};
