#pragma once
// Refreshing visible server data when the user comes back after a while. ResumeRefreshGate decides
// whether a return deserves a refresh (window hidden at least 5 s, at most one refresh per 15 s);
// AppResumeRefresh tells every view that keeps server data on screen.
//
// Feeding it from the window (the home shell owns one gate and one channel):
//
//     ResumeRefreshGate gate;                                   // members of the home shell
//     AppResumeRefresh resume;
//     connect(qApp, &QGuiApplication::applicationStateChanged, this,
//             [this](Qt::ApplicationState s) { feedResumeRefresh(m_gate, m_resume, s, app.nowMs()); });
//     // the window's hide/show events:   feedResumeRefresh(m_gate, m_resume, ResumeEvent::hidden / resumed, now)
//     // a wake from sleep:               feedResumeRefresh(m_gate, m_resume, ResumeEvent::wokeFromSleep, now)
//
// Views listen with resume.listen(this, [this] { reload(); }).
#include <QtGlobal>
#include <qnamespace.h>

#include <functional>

#include <optional>

#include "core/base/reactive.h"

class QObject;

class ResumeRefreshGate
{
public:
    static constexpr qint64 kMinHiddenMs = 5000;
    static constexpr qint64 kMinSpacingMs = 15000;

    // The window was hidden or the app paused; returns the recorded hidden-since time (the first
    // of repeated hides).
    qint64 hidden(qint64 nowMs);
    // The window is visible again; true means refresh now.
    bool visible(qint64 nowMs);
    // The machine woke from sleep; true means refresh now (never while the window is hidden).
    bool wake(qint64 nowMs);

    std::optional<qint64> hiddenSince() const { return m_hiddenSince; }
    std::optional<qint64> lastRefresh() const { return m_lastRefresh; }

private:
    bool spaced(qint64 nowMs);

    std::optional<qint64> m_hiddenSince;
    std::optional<qint64> m_lastRefresh;
};

// The "catch up now" channel of one home window (HomeController::resumeRefresh()): the views of that
// window that keep server data on screen listen to it.
class AppResumeRefresh
{
public:
    // Sends one signal to every current listener, unless the channel was closed.
    void notifyAppResumed();
    // `callback` runs once per signal (queued on `owner`'s thread) until cancelled or `owner` dies.
    reactive::Subscription listen(QObject *owner, std::function<void()> callback);
    void close() { m_closed = true; }
    int listenerCount() const;

private:
    struct Signal
    {
        bool operator==(const Signal &) const = default;
    };
    reactive::Broadcast<Signal> m_stream;
    bool m_closed = false;
};

enum class ResumeEvent { hidden, paused, resumed, wokeFromSleep };

// Feeds one window or app event, come at `nowMs`, to the gate; when the gate answers "refresh
// now", notifies `channel` and returns true.
bool feedResumeRefresh(ResumeRefreshGate &gate, AppResumeRefresh &channel, ResumeEvent event, qint64 nowMs);
// The same from Qt's application state: hidden and suspended hide, active resumes, inactive (the
// window merely lost focus) is ignored.
bool feedResumeRefresh(ResumeRefreshGate &gate, AppResumeRefresh &channel, Qt::ApplicationState state, qint64 nowMs);
