#pragma once
// The session's services that keep state per community server, registered with the offgrid purge
// (OffgridService::purgeOffgridServerState) so that forgetting a self-hosted server forgets it
// everywhere: the read state (rank 10), then the mention patterns (rank 20). Each acts on the
// session context that is current when the purge runs.
#include <QString>

class AppContext;

namespace server_state {

inline constexpr auto kReadStateForgetter = "read state";
inline constexpr int kReadStateRank = 10;
inline constexpr auto kMentionPatternsForgetter = "mention patterns";
inline constexpr int kMentionPatternsRank = 20;

// Registers both (again) with the context's offgrid service; a registration replaces the earlier
// one of the same name.
void registerSessionForgetters(AppContext &app);

} // namespace server_state
