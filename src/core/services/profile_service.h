#pragma once
// Profiles of users: the signed-in user's own profile and the cache of other users' profiles.
// One per session context.
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/user.h"

class SessionContext;

class ProfileService
{
public:
    // Made by its session context (SessionContext::profiles()).
    explicit ProfileService(SessionContext &session);

    // The signed-in user's profile from GET "/profiles/me" (the central service, or the current
    // community server in offgrid mode), remembered as the own profile; none on failure. A reply
    // that arrives after the session ended is dropped.
    QCoro::Task<std::optional<User>> getMyProfile();
    const std::optional<User> &myProfile() const { return m_ownProfile; }
    // Drops a user's cached profile so the next look-up fetches it again.
    void invalidateCache(const QString &userId);

private:
    SessionContext &m_session;
    std::optional<User> m_ownProfile;
};
