#pragma once
// A widget that holds the screens of one session (a session's root). What opens under it finds
// the session it works for through it, without knowing what the root is:
//
//     if (SessionHost *host = SessionHost::of(this); host && host->session()) ...
class QWidget;
class SessionContext;

class SessionHost
{
public:
    // Null once the session context is gone.
    virtual SessionContext *session() const = 0;

    // The session host holding `widget` (or being it); nullptr outside of one.
    static SessionHost *of(const QWidget *widget);

protected:
    SessionHost() = default;
    ~SessionHost() = default;
    SessionHost(const SessionHost &) = delete;
    SessionHost &operator=(const SessionHost &) = delete;
};
