#pragma once
// Profiles of users: the signed-in user's own profile and the cache of other users' profiles.
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/models/user.h"

class ProfileService
{
public:
    // The signed-in user's profile from GET "/profiles/me" (the central service, or the current
    // community server in offgrid mode), remembered as the own profile; none on failure.
    static QCoro::Task<std::optional<User>> getMyProfile();
    static const std::optional<User> &myProfile();
    // Drops a user's cached profile so the next look-up fetches it again.
    static void invalidateCache(const QString &userId);
    static void resetForTesting();
};
