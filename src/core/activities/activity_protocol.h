#pragma once
// The bridge between an activity's page and the program: the page object injected into every
// document, the drain expression polled every 33 ms, the receive call, decoding of what the page
// posted, and the batcher that hands the page one evaluation per event-loop turn.
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/json.h"

class TimerHandle;
class TimerSource;

namespace activities {

// Injected at the creation of every document of the page's main frame.
inline constexpr const char *kActivityPageObject =
    "window.VebrinActivity = { q: [], postMessage: function (s) { this.q.push(String(s)); } };";
// Empties the page's queue in one step; a JSON array of the posted texts.
inline constexpr const char *kActivityDrainScript =
    "JSON.stringify(window.VebrinActivity ? window.VebrinActivity.q.splice(0) : [])";

// Limits on what a page may hand over: larger elements and drains are dropped whole.
inline constexpr qsizetype kActivityMaxElementBytes = 600 * 1024;
inline constexpr qsizetype kActivityMaxDrainBytes = 4 * 1024 * 1024;

// One drained element as a message: a JSON text or object whose "t" is text; nullopt otherwise.
std::optional<Json> decodeActivityMessage(const Json &raw);
// The elements of one drain result (the web view hands it back JSON-encoded, possibly twice).
// Nothing when the result is not a list, or is larger than the drain limit; elements larger than
// the element limit are left out.
std::vector<Json> parseActivityDrain(const QString &result);
// The script that hands `payload` to the page's receive function.
QString activityReceiveScript(const QString &payload);

// An analytics event a page asked for, or nullopt when its name is not a plain lower-case name
// or its properties are not a small flat object.
struct ActivityEvent
{
    QString name;
    Json props;
};
std::optional<ActivityEvent> activityEvent(const QString &activity, const Json &message);

// Gathers the texts posted during one event-loop turn and sends them in one payload on the next
// turn: the text itself for one, "[a,b,...]" for several.
class ActivityFrameBatcher : public QObject
{
    Q_OBJECT
public:
    using Send = std::function<void(const QString &payload)>;
    ActivityFrameBatcher(TimerSource &timers, Send send, QObject *parent = nullptr);
    ~ActivityFrameBatcher() override;

    void add(const QString &text);
    void dispose();

private:
    void flush();

    TimerSource &m_timers;
    Send m_send;
    QStringList m_queue;
    std::shared_ptr<TimerHandle> m_scheduled;
    bool m_disposed = false;
};

} // namespace activities
