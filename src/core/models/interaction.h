#pragma once
// The state of one run of a bot command or component, as the community server reports it.
#include <QString>

#include "core/base/json_fwd.h"

enum class InteractionState { pending, deferred, responded, timedOut, unknown };

class Interaction
{
public:
    // Throws RecordParseError when "id", "bot_id", "channel_id", "user_id", "type" or "command"
    // holds a value other than a text.
    static Interaction fromJson(const Json &object);

    const QString &id() const { return m_id; }
    InteractionState state() const { return m_state; }

private:
    QString m_id;
    InteractionState m_state = InteractionState::unknown;
};
