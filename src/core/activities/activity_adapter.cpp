/*
 * Supplies a load with nothing to do and builds outgoing "x" messages, ignoring fields that are
 * not a JSON object.
 */
#include "core/activities/activity_adapter.h"

namespace activities {

QCoro::Task<> ActivityAdapter::load()
{
    co_return;
}

void ActivityAdapter::postX(const QString &name, const Json &fields) const
{
    if (!m_sender)
        return;
    Json message{{"t", "x"}, {"name", name}};
    if (fields.is_object())
        for (const auto &[key, value] : fields.items())
            message[key] = value;
    m_sender(message);
}

} // namespace activities
