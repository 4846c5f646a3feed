#pragma once
// The program-side half of one game: what its page asks of the program ("x" messages) and what
// the page gets at start ("init" data). The activity view loads it before the controller exists;
// the controller attaches its sender and detaches it before disposing it.
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/base/json.h"

namespace activities {

class ActivityAdapter
{
public:
    using Sender = std::function<void(const Json &message)>;
    virtual ~ActivityAdapter() = default;

    virtual QCoro::Task<> load();
    virtual void attach(Sender sender) { m_sender = std::move(sender); }
    virtual double musicVolume() const { return 0.6; }
    virtual Json initData() const { return Json::object(); }
    // One "x" message of the page, whole ("t" and "name" included).
    virtual void onX(const QString &name, const Json &message) = 0;
    virtual void dispose() {}

    // Sends {"t": "x", "name": name, ...fields}; a field "t" or "name" replaces those. Nothing
    // while detached.
    void postX(const QString &name, const Json &fields = Json::object()) const;

private:
    Sender m_sender;
};

} // namespace activities
