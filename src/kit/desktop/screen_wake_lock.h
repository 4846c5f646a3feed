#pragma once
// Keeps the display awake while held: the session's screen saver is asked to hold off
// (org.freedesktop.ScreenSaver Inhibit) and let go again when the lock goes. Every failure (no
// session bus, no screen saver service) is ignored: the display may then sleep as usual.
#include <QObject>

#include <memory>
#include <optional>

class ScreenWakeLock : public QObject
{
    Q_OBJECT
public:
    explicit ScreenWakeLock(QString reason, QObject *parent = nullptr);
    ~ScreenWakeLock() override;

private:
    void release();

    struct State
    {
        bool released = false;
        std::optional<uint> cookie;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
