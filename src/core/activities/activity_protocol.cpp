/*
 * Checks what a page hands over and packs what goes back to it. A drained result becomes a list of
 * elements, each of which is decoded on its own into an object with a string "t"; input that
 * cannot be read gives an empty result. In the other direction the batcher joins queued texts into
 * one payload, and a script call passes a payload to the page.
 */
#include "core/activities/activity_protocol.h"

#include <QRegularExpression>

#include "core/base/clock.h"

namespace activities {

std::optional<Json> decodeActivityMessage(const Json &raw)
{
    Json value;
    if (raw.is_string()) {
        const std::string &text = raw.get_ref<const std::string &>();
        if (qsizetype(text.size()) > kActivityMaxElementBytes)
            return std::nullopt;
        auto parsed = json::parse(QByteArray::fromStdString(text));
        if (!parsed)
            return std::nullopt;
        value = std::move(*parsed);
    } else {
        value = raw;
    }
    if (!value.is_object())
        return std::nullopt;
    const Json *t = json::member(value, "t");
    if (!t || !t->is_string())
        return std::nullopt;
    return value;
}

std::vector<Json> parseActivityDrain(const QString &result)
{
    if (result.isEmpty() || result.size() > kActivityMaxDrainBytes)
        return {};
    auto parsed = json::parse(result.toUtf8());
    if (!parsed)
        return {};
    // The array may come directly or wrapped in a JSON string. Only one layer is unwrapped, so a
    // string inside a string fails the array check below.
    if (parsed->is_string()) {
        const std::string &inner = parsed->get_ref<const std::string &>();
        if (qsizetype(inner.size()) > kActivityMaxDrainBytes)
            return {};
        parsed = json::parse(QByteArray::fromStdString(inner));
        if (!parsed)
            return {};
    }
    if (!parsed->is_array())
        return {};
    std::vector<Json> out;
    out.reserve(parsed->size());
    for (Json &element : *parsed) {
        // An oversized element is skipped alone and its neighbours are kept. Strings are measured
        // by their content, other values by their serialized form.
        if (element.is_string() && qsizetype(element.get_ref<const std::string &>().size()) > kActivityMaxElementBytes)
            continue;
        if (!element.is_string() && qsizetype(json::dump(element).size()) > kActivityMaxElementBytes)
            continue;
        out.push_back(std::move(element));
    }
    return out;
}

QString activityReceiveScript(const QString &payload)
{
    // The payload is encoded as a JSON string, so the page's function gets one string argument.
    // The && makes the call do nothing while that function is not defined.
    return QStringLiteral("window.vebrinActivityReceive && window.vebrinActivityReceive(") +
           json::dumpText(Json(payload)) + QStringLiteral(");");
}

std::optional<ActivityEvent> activityEvent(const QString &activity, const Json &message)
{
    static const QRegularExpression plainName(QStringLiteral("^[a-z0-9_]{1,64}$"));
    const Json *name = json::member(message, "name");
    if (!name || !name->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(name->get<std::string>());
    if (!plainName.match(text).hasMatch())
        return std::nullopt;
    Json props = Json::object();
    if (const Json *given = json::member(message, "props"); given && given->is_object()) {
        // Sixteen properties pass; a seventeenth, or a nested object or array, rejects the whole
        // event. Props that are not an object are ignored and the event goes out without them.
        if (given->size() > 16)
            return std::nullopt;
        for (const auto &[key, value] : given->items()) {
            if (value.is_structured())
                return std::nullopt;
            props[key] = value;
        }
    }
    // For "chess", "move" becomes "chess_move", while "chess_move" stays as it is.
    const QString prefix = activity + QLatin1Char('_');
    return ActivityEvent{text.startsWith(prefix) ? text : prefix + text, std::move(props)};
}

ActivityFrameBatcher::ActivityFrameBatcher(TimerSource &timers, Send send, QObject *parent)
    : QObject(parent), m_timers(timers), m_send(std::move(send))
{}

ActivityFrameBatcher::~ActivityFrameBatcher()
{
    dispose();
}

void ActivityFrameBatcher::add(const QString &text)
{
    if (m_disposed)
        return;
    m_queue.append(text);
    // One timer serves the whole batch: texts added before it fires only join the queue.
    if (m_scheduled)
        return;
    m_scheduled = m_timers.start(this, std::chrono::milliseconds(0), [this] { flush(); });
}

void ActivityFrameBatcher::dispose()
{
    // Texts still queued are discarded unsent, and later ones are refused by add().
    m_disposed = true;
    m_queue.clear();
    if (m_scheduled)
        m_scheduled->cancel();
    m_scheduled.reset();
}

void ActivityFrameBatcher::flush()
{
    // The timer and the queue are both cleared before sending, so a text added from within m_send
    // starts a new batch.
    m_scheduled.reset();
    if (m_disposed || m_queue.isEmpty())
        return;
    // A single text goes out bare; two texts A and B become [A,B], which is valid JSON only if
    // each text is.
    const QString payload =
        m_queue.size() == 1 ? m_queue.first() : QLatin1Char('[') + m_queue.join(QLatin1Char(',')) + QLatin1Char(']');
    m_queue.clear();
    if (m_send)
        m_send(payload);
}

} // namespace activities
