/*
 * Sends each voice levels request as a detached plug-in call under the prefixed method name and
 * hands the outcome to the callback while the channel object lives.
 */
#include "core/media/plugin/voice_levels.h"

#include "core/base/async.h"
#include "core/media/plugin/media_plugin.h"

namespace media {

PluginVoiceLevels::PluginVoiceLevels(MediaPlugin &plugin, QObject *parent) : QObject(parent), m_plugin(plugin) {}

namespace {

// Takes the method name by value because the coroutine can outlast the reference its caller was
// given.
QCoro::Task<> runLevelsCall(QPointer<QObject> owner, MediaPlugin &plugin, QString method, Json arguments,
                            VoiceLevelsChannel::Done done)
{
    VoiceLevelsChannel::Reply reply;
    try {
        auto sending = plugin.invokeMethod(QLatin1String(kVoiceLevelsMethodPrefix) + method, std::move(arguments));
        reply.value = co_await std::move(sending);
    } catch (...) {
        // Any exception becomes a null value with the failed flag; its text is not passed on.
        reply = {nullptr, true};
    }
    if (owner)
        done(std::move(reply));
}

} // namespace

void PluginVoiceLevels::call(const QString &method, Json arguments, Done done)
{
    async::detach(this, runLevelsCall(QPointer<QObject>(this), m_plugin, method, std::move(arguments), std::move(done)),
                  "voice levels call");
}

} // namespace media
