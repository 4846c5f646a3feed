#pragma once
// A stack of screens in one area of a window: the window's own screens (the root navigator) or
// the steps of a dialog. Only the top screen is shown; screens below keep their state until they
// are popped or replaced.
//
// The stack changes at once; a transition is only a picture of it. Both screens are grabbed once
// into pixmaps when the change starts, a light overlay slides and fades the two pictures, and the
// live top screen is shown when it ends. No graphics effect is ever put on a live screen, so a
// busy screen costs nothing while it comes in or goes.
//
//   Navigator *nav = Navigator::of(this);
//   nav->push({"server_settings", [] { return new ServerSettingsPage; }});
//   nav->pop();
//   nav->replaceAll({"auth", [] { return new AuthGate; }, RouteTransition::none});
#include <QPixmap>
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

    // A screen whose property of this name is true is not removed by pop() (replace and
    // replaceAll still remove it): a screen the user must finish before going back.
    static constexpr const char *kRefusesPop = "vebrinRefusesPop";

    void push(Route route);
    // Replaces the top screen (pushes when the stack is empty).
    void replace(Route route);
    // Removes the top screen; false (nothing changes) when it is the only one or refuses.
    bool pop();
    // Removes every screen and shows `route` alone.
    void replaceAll(Route route);

    bool canPop() const { return m_pages.size() > 1; }
    int depth() const { return int(m_pages.size()); }
    QWidget *current() const;
    QStringList routeNames() const;

    // Ends a running transition at once: the overlay goes and the live top screen is shown.
    void finishTransitions();
    bool isAnimating() const;
    // The overlay that paints a running transition (nullptr when none runs).
    QWidget *transitionOverlay() const { return m_overlay; }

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
    bool willAnimate(RouteTransition transition) const;
    // A picture of the top screen as it is now, taken before the stack changes (null when the
    // change will not be animated).
    QPixmap snapshotBefore(RouteTransition transition) const;
    // Hides the screens below the top and shows the top, or, when the change is animated, keeps
    // the top hidden and animates from `from` (may be null: nothing was shown) to a picture of it.
    void showTop(RouteTransition transition, bool forward, const QPixmap &from);
    void startTransition(const QPixmap &from, const QPixmap &to, RouteTransition transition, bool forward);
    // Removes the overlay and shows the live top screen.
    void settle();
    static void retire(QWidget *page);

    std::vector<Page> m_pages;
    QPointer<QVariantAnimation> m_animation;
    QPointer<QWidget> m_overlay;
};
