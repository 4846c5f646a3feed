#pragma once
// The page's own window as the program drives it, behind an interface: the desktop build opens a
// web view window, tests a fake. ActivityWindowLink opens one, feeds it the port's messages one
// evaluation per turn, drains the page every 33 ms, and lets go when the window closes.
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class TimerHandle;
class TimerSource;

namespace activities {

class ActivityFrameBatcher;
class ActivityPort;

class ActivityWindow
{
public:
    virtual ~ActivityWindow() = default;
    // Evaluates a script in the page's main frame; `done` gets its result as text, or none.
    virtual void evaluate(const QString &script, std::function<void(std::optional<QString>)> done) = 0;
    virtual void close() = 0;
    // Called once when the window has closed, by the user or by close().
    virtual void setOnClosed(std::function<void()> onClosed) = 0;
};

struct ActivityWindowConfig
{
    QString title;
    QString assetDir; // the page's folder under the installed activities
    // Addresses the page may play media from (a GET of audio or video starting with one).
    QStringList mediaPrefixes;
    int width = 1280;
    int height = 720;
};

class ActivityWindowHost
{
public:
    using Opened = std::function<void(std::unique_ptr<ActivityWindow>)>;
    virtual ~ActivityWindowHost() = default;
    // Creates the window with the page object injected and its index loading; `opened` gets it,
    // or none when it could not be made.
    virtual void open(const ActivityWindowConfig &config, Opened opened) = 0;
};

class ActivityWindowLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDrainMs = 33;

    ActivityWindowLink(ActivityWindowHost *host, TimerSource &timers, ActivityPort &port, ActivityWindowConfig config,
                       QObject *parent = nullptr);
    ~ActivityWindowLink() override;

    // Opens the window unless one is open or being made.
    void launch();
    bool launched() const { return m_window != nullptr; }
    bool launching() const { return m_launching; }

Q_SIGNALS:
    void launchedChanged(bool launched);

private:
    void opened(std::unique_ptr<ActivityWindow> window);
    void closed();
    void scheduleDrain();
    void drain();
    void teardown();

    ActivityWindowHost *m_host;
    TimerSource &m_timers;
    ActivityPort &m_port;
    ActivityWindowConfig m_config;
    std::unique_ptr<ActivityWindow> m_window;
    std::unique_ptr<ActivityWindow> m_closed; // the last window, once it closed
    std::unique_ptr<ActivityFrameBatcher> m_batcher;
    std::shared_ptr<TimerHandle> m_drainTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_launching = false;
};

} // namespace activities
