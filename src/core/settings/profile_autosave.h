#pragma once
// The automatic save of the display name and the bio. Typing waits 1 s after the last key; then
// only the fields that differ from what the server last confirmed are sent. Nothing is sent before
// the profile has loaded (a save then could blank the other field on the server). A close flushes
// the pending save, which then runs on the session, so it reaches the server after the view is
// gone; the view hears the outcome only while it lives.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/models/user.h"

class Autosave;
class ProfileService;
class TimerSource;

namespace user_settings {

class ProfileAutosave : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDelay{1000};
    // Sends the fields that are set; the profile the server returned, or none.
    using Patch = std::function<QCoro::Task<std::optional<User>>(std::optional<QString> displayName,
                                                                 std::optional<QString> bio)>;

    // `patch` defaults to `profiles`' updateMyProfile. Its work is detached on `owner` (the
    // session), which outlives this; once the owner is gone nothing more is sent.
    ProfileAutosave(QObject &owner, ProfileService &profiles, TimerSource &timers, Patch patch = {},
                    QObject *parent = nullptr);
    // Flushes.
    ~ProfileAutosave() override;

    // The profile loaded: these are the confirmed values and typing may save.
    void loaded(const QString &displayName, const QString &bio);
    bool ready() const { return m_ready; }

    void setDisplayName(const QString &text);
    void setBio(const QString &text);
    // Sends a pending change now.
    void flush();
    // Sends what differs from the confirmed values again (after a failure).
    void retry();

    bool isPending() const;
    bool saving() const { return m_inFlight > 0; }
    bool unsaved() const { return m_unsaved; }

Q_SIGNALS:
    void savingChanged(bool saving);
    // A save held (with the profile the server returned) or did not.
    void saved(const User &profile);
    void failed();

private:
    struct Sent
    {
        std::optional<QString> displayName;
        std::optional<QString> bio;
    };
    void schedule();
    void send();
    static QCoro::Task<> run(QPointer<ProfileAutosave> self, Patch patch, Sent sent);
    void settle(const Sent &sent, const std::optional<User> &answer);

    QPointer<QObject> m_owner;
    Patch m_patch;
    std::unique_ptr<Autosave> m_autosave;
    bool m_ready = false;
    QString m_displayName;
    QString m_bio;
    QString m_confirmedName;
    QString m_confirmedBio;
    int m_inFlight = 0;
    bool m_unsaved = false;
};

} // namespace user_settings
