/*
 * Saves the profile's name and bio shortly after typing stops. Each edit rearms one shared delay;
 * when it fires, or on flush or retry, the fields are compared with the confirmed values and the
 * differences are sent. The request runs on the owner, and its outcome comes back to settle only
 * if this object still exists. Nothing is scheduled or retried until loaded has supplied the
 * confirmed values.
 */
#include "core/settings/profile_autosave.h"

#include "core/base/async.h"
#include "core/services/profile_service.h"
#include "core/utils/text/autosave.h"

namespace user_settings {

ProfileAutosave::ProfileAutosave(QObject &owner, ProfileService &profiles, TimerSource &timers, Patch patch,
                                 QObject *parent)
    : QObject(parent), m_owner(&owner), m_patch(std::move(patch)), m_autosave(std::make_unique<Autosave>(timers, kDelay))
{
    if (!m_patch) {
        QPointer<QObject> session(&owner);
        ProfileService *service = &profiles;
        m_patch = [session, service](std::optional<QString> name,
                                     std::optional<QString> bio) -> QCoro::Task<std::optional<User>> {
            if (!session)
                co_return std::nullopt;
            auto patching = service->updateMyProfile(std::move(name), std::nullopt, std::move(bio));
            std::optional<User> answer = co_await std::move(patching);
            co_return answer;
        };
    }
}

ProfileAutosave::~ProfileAutosave()
{
    // The view that listens may be half gone already: the save goes out without telling it.
    blockSignals(true);
    // Must run here, while the members and the guarded pointer to this object are still valid. The
    // answer normally arrives after destruction, when run finds the pointer empty and skips
    // settle.
    flush();
}

void ProfileAutosave::loaded(const QString &displayName, const QString &bio)
{
    m_ready = true;
    // Field and confirmed value start equal, so a send right after loading finds nothing to do.
    m_displayName = m_confirmedName = displayName.trimmed();
    m_bio = m_confirmedBio = bio.trimmed();
}

void ProfileAutosave::setDisplayName(const QString &text)
{
    m_displayName = text;
    schedule();
}

void ProfileAutosave::setBio(const QString &text)
{
    m_bio = text;
    schedule();
}

void ProfileAutosave::schedule()
{
    if (!m_ready)
        return;
    QPointer<ProfileAutosave> self(this);
    m_autosave->schedule([self] {
        if (self)
            self->send();
    });
}

void ProfileAutosave::flush()
{
    m_autosave->flush();
}

void ProfileAutosave::retry()
{
    if (m_ready)
        send();
}

bool ProfileAutosave::isPending() const
{
    return m_autosave->isArmed();
}

void ProfileAutosave::send()
{
    // An unset field means "leave alone", while a cleared bio is sent as a set, empty string. With
    // "Ann" and "Hi" confirmed, the texts "Ann " and "Hi there" send only the bio.
    Sent sent;
    if (m_displayName.trimmed() != m_confirmedName)
        sent.displayName = m_displayName.trimmed();
    if (m_bio.trimmed() != m_confirmedBio)
        sent.bio = m_bio.trimmed();
    if (!sent.displayName && !sent.bio)
        return;
    if (!m_owner)
        return;
    // Overlapping saves are counted, so savingChanged fires only on 0 to 1 and on 1 to 0. The
    // owner check comes first because only settle lowers the count again.
    if (m_inFlight++ == 0)
        Q_EMIT savingChanged(true);
    // Owned by the session: a save flushed by a closing view still reaches the server.
    async::detach(m_owner.data(), run(QPointer<ProfileAutosave>(this), m_patch, std::move(sent)), "profile autosave");
}

// Static and given copies, so it touches no member that may be destroyed during the wait.
QCoro::Task<> ProfileAutosave::run(QPointer<ProfileAutosave> self, Patch patch, Sent sent)
{
    auto patching = patch(sent.displayName, sent.bio);
    const std::optional<User> answer = co_await std::move(patching);
    if (self)
        self->settle(sent, answer);
}

void ProfileAutosave::settle(const Sent &sent, const std::optional<User> &answer)
{
    // Confirms what was sent, not what the field holds now: text typed during the request still
    // differs and goes out with the next send.
    if (answer) {
        if (sent.displayName)
            m_confirmedName = *sent.displayName;
        if (sent.bio)
            m_confirmedBio = *sent.bio;
    }
    const bool unsaved = m_displayName.trimmed() != m_confirmedName || m_bio.trimmed() != m_confirmedBio;
    // A failure leaves nothing unsaved if the user has meanwhile typed the confirmed text back.
    m_unsaved = !answer && unsaved;
    if (--m_inFlight == 0)
        Q_EMIT savingChanged(false);
    if (answer)
        Q_EMIT saved(*answer);
    else
        Q_EMIT failed();
}

} // namespace user_settings
