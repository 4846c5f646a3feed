#pragma once
// A one-line note under an avatar picker: shown while the avatar in use is a moving GIF or WebP
// that is not in the service's animated form, asking the user to upload it again so that it
// plays. It changes only when its address changes or a check it started answers; an answer for
// an address it no longer shows is dropped. Hidden, it takes no space.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class SessionContext;

namespace rewards_ui {

class AnimatedAvatarNote : public QWidget
{
    Q_OBJECT

public:
    explicit AnimatedAvatarNote(SessionContext &session, QWidget *parent = nullptr);

    void setAvatarUrl(const std::optional<QString> &url);
    const std::optional<QString> &avatarUrl() const { return m_url; }
    bool shown() const { return m_shown; }
    // Checks whose answer was applied, and checks still running (tests).
    int answers() const { return m_answers; }
    int running() const { return m_running; }

private:
    QCoro::Task<> check(QString url, quint64 generation);
    void setShown(bool shown);

    SessionContext &m_session;
    std::optional<QString> m_url;
    quint64 m_generation = 0;
    bool m_shown = false;
    int m_answers = 0;
    int m_running = 0;
};

} // namespace rewards_ui
