#pragma once
// What the home window keeps from the open server's member list: each member's avatar, the user's
// effective permission bits there (all bits for the owner), and the list itself for the member
// pane. Each map is replaced, never edited, so views holding the old one see a new value.
#include <QList>
#include <QString>

#include "core/models/member.h"

struct HomeState;

namespace home {

// Applies `members` of the selected server (whose API base is `serverBaseUrl`) and its role list
// `roles` (empty while not loaded) to `state` for the signed-in `userId`. Returns the user's own
// member record when the list holds it (its mention patterns follow from it).
std::optional<Member> applyMemberSnapshot(HomeState &state, const QList<Member> &members, const QList<Role> &roles,
                                          const QString &userId, const QString &serverBaseUrl);

} // namespace home
