/*
 * Walks from the value to its persona to the time, checking each type before going deeper, since
 * get_ref throws on another type.
 */
#include "core/utils/text/imported_history.h"

#include "core/base/json.h"

namespace messages {

bool isImportedHistory(const Json &value)
{
    if (!value.is_object())
        return false;
    const auto persona = value.find("persona");
    if (persona == value.end() || !persona->is_object())
        return false;
    const auto sentAt = persona->find("sent_at");
    return sentAt != persona->end() && sentAt->is_string() && !sentAt->get_ref<const std::string &>().empty();
}

} // namespace messages
