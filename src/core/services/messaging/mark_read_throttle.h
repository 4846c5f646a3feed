#pragma once
// Spaces out the mark-read sends of each channel: the first mark of a channel goes out at once and
// opens a window; marks during the window merge into one trailing send with the latest message id
// when it ends. While marks keep coming, each window end sends once and opens the next window.
#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class TimerHandle;
class TimerSource;

class MarkReadThrottle
{
public:
    using Send = std::function<void(const QString &serverKey, const QString &channelId,
                                    const std::optional<QString> &messageId)>;
    // `timers` is asked for each timer (tests swap the source after construction); `context` bounds
    // the timers' lifetime.
    MarkReadThrottle(Send send, std::chrono::milliseconds window, std::function<TimerSource &()> timers,
                     QObject *context);
    ~MarkReadThrottle();
    MarkReadThrottle(const MarkReadThrottle &) = delete;
    MarkReadThrottle &operator=(const MarkReadThrottle &) = delete;

    // Sends at once when no window is open for the channel or when `force` is set (and opens a
    // fresh window); otherwise keeps `messageId` for the end of the window.
    void mark(const QString &serverKey, const QString &channelId, const std::optional<QString> &messageId, bool force);
    // Ends the channel's window now, sending a waiting mark.
    void flush(const QString &serverKey, const QString &channelId);
    // Ends every window now, sending each waiting mark.
    void flushAll();
    // Ends the channel's window; a waiting mark is dropped unsent.
    void cancel(const QString &serverKey, const QString &channelId);
    // Ends every window of the server; waiting marks are dropped unsent.
    void reset(const QString &serverKey);

    int openWindows() const { return int(m_held.size()); }
    bool isPending(const QString &serverKey, const QString &channelId) const;

private:
    struct Held
    {
        QString serverKey;
        QString channelId;
        std::shared_ptr<TimerHandle> timer;
        bool pending = false;
        std::optional<QString> messageId;
    };

    static QString keyOf(const QString &serverKey, const QString &channelId);
    std::shared_ptr<TimerHandle> startWindow(const QString &key);
    void windowClosed(const QString &key);

    Send m_send;
    std::chrono::milliseconds m_window;
    std::function<TimerSource &()> m_timers;
    QObject *m_context;
    QHash<QString, Held> m_held;
};
