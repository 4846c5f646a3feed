// Arbitrary bytes as the replies and stored values of the read state and its neighbours: unread
// lists (applied to a server, then every total read), voice presence replies and update frames,
// push preference lists, stored reply targets of drafts and stored recent destinations. Nothing
// may crash or overflow, and a read destination writes back to itself.
#include <cstdlib>

#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/services/messaging/drafts.h"
#include "core/services/messaging/notification_prefs_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/messaging/recent_destinations.h"
#include "core/services/voice_presence_service.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SessionContext &session = fuzzing::appContext().session();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    // Stored values are read from their text.
    if (const auto reply = DraftStore::parseReply(text))
        (void)replyFromDraft(*reply);
    for (const RecentDestination &d : RecentDestinations::parseList(text))
        if (RecentDestination::fromJson(d.toJson()) != d)
            std::abort(); // a read entry writes back to itself

    const std::optional<Json> value = json::parse(bytes);
    if (!value)
        return 0;
    ReadStateService &rs = session.readState();
    const QString key = QStringLiteral("https://fuzz.example");
    rs.applyUnreadReply(key, *value);
    const Json *channels = json::member(*value, "channels");
    if (channels && channels->is_array())
        for (const Json &entry : *channels) {
            const Json *id = json::member(entry, "channel_id");
            if (!id || !id->is_string())
                continue;
            const QString channel = QString::fromStdString(id->get<std::string>());
            rs.incrementUnreadForServer(key, channel);
            (void)rs.shouldNotify(key, channel, true);
        }
    (void)rs.getTotalMentionsForServer(key);
    (void)rs.hasUnmutedUnreadForServer(key);
    rs.clearForServer(key);

    (void)VoicePresenceService::parsePresence(*value);
    (void)VoicePresenceService::parseUpdate(*value);
    session.notificationPrefs().applySettings(*value);
    (void)replyFromDraft(*value);
    (void)RecentDestination::fromJson(*value);
    return 0;
}
