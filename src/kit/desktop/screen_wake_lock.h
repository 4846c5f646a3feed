#pragma once
// Keeps the display awake while a screen is shared: the session bus' screen saver
// (org.freedesktop.ScreenSaver) is asked to Inhibit, and released with UnInhibit. Calls never
// block; without a bus or a screen saver on it nothing happens.
#include <QObject>
#include <QString>

#include <optional>

class ScreenWakeLock : public QObject
{
    Q_OBJECT
public:
    explicit ScreenWakeLock(QString reason, QObject *parent = nullptr);
    ~ScreenWakeLock() override;

    void setHeld(bool held);
    bool held() const { return m_wanted; }
    // The screen saver's cookie while it holds our inhibition.
    std::optional<uint> cookie() const { return m_cookie; }

private:
    void inhibit();
    void release();

    QString m_reason;
    bool m_wanted = false;
    bool m_asking = false;
    std::optional<uint> m_cookie;
};
