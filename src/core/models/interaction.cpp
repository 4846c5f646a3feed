/*
 * Keeps only the id and state of an interaction, but checks the types of further keys as well.
 */
#include "core/models/interaction.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

Interaction Interaction::fromJson(const Json &o)
{
    Interaction i;
    i.m_id = rules::text(o, "id", QString());
    // A missing or unlisted state word matches no branch and leaves the default, unknown.
    const auto state = rules::lenientText(o, "state");
    if (state == u"pending")
        i.m_state = InteractionState::pending;
    else if (state == u"deferred")
        i.m_state = InteractionState::deferred;
    else if (state == u"responded")
        i.m_state = InteractionState::responded;
    else if (state == u"timed_out")
        i.m_state = InteractionState::timedOut;
    // Called only for the exception, the results are dropped: "type": 3 fails the whole record.
    for (const char *checked : {"bot_id", "channel_id", "user_id", "type", "command"})
        rules::text(o, checked);
    return i;
}
