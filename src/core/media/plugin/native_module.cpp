/*
 * Stands in for the native half until the module file is open, then passes everything on to the
 * half the file's entry function made. The first invoke queues its method and starts the opening;
 * opened later runs on the UI thread, hands over the stored sinks and empties the queue into the
 * half, or answers each queued method with the failure. A recorded failure is final: later methods
 * are answered with it and the file is not tried again.
 */
#include "core/media/plugin/native_module.h"

#include <QCoreApplication>

#include <array>

#include "core/base/log.h"

namespace media {

NativeModule::NativeModule(QString path)
    : m_file(std::move(path), kNativeModuleEntry,
             [this](QFunctionPointer entry, const std::optional<QString> &failure) { opened(entry, failure); })
{}

NativeModule::~NativeModule() = default;

void NativeModule::fail(QString reason)
{
    qCWarning(lcMedia).noquote() << "[media] the media module" << m_file.path() << "could not be opened:" << reason;
    m_failure = std::move(reason);
}

void NativeModule::opened(QFunctionPointer entry, const std::optional<QString> &loadError)
{
    if (loadError) {
        fail(*loadError);
    } else {
        // Filled with zeros, so it reads as an empty text when the entry function writes no
        // reason.
        std::array<char, kModuleErrorBytes> error{};
        if (NativeHalf *made =
                reinterpret_cast<NativeModuleEntry>(entry)(kNativeModuleAbi, error.data(), error.size())) {
            m_half.reset(made);
            // The sinks are handed over before the waiting methods are sent, because a half wants
            // them set before its first method.
            m_half->setEventSink(std::move(m_events));
            m_half->setFrameSink(std::move(m_frames));
            qCInfo(lcMedia).noquote() << "[media] media module opened from" << m_file.path() << "for"
                                      << (m_waiting.empty() ? QString() : m_waiting.front().method);
        } else {
            fail(QString::fromUtf8(error.data()));
        }
    }
    // A reply may send further methods or drop this module: nothing here is read after the first.
    std::vector<Waiting> waiting = std::exchange(m_waiting, {});
    if (NativeHalf *half = m_half.get()) {
        // The half answers each later, as it always does.
        for (Waiting &call : waiting)
            half->invoke(call.method, std::move(call.arguments), std::move(call.done));
        return;
    }
    // Answered already later than sent: the worker's answer came through the event loop.
    const QString reason = *m_failure;
    for (Waiting &call : waiting)
        call.done(NativeReply::unavailable(reason));
}

void NativeModule::invoke(const QString &method, Json arguments, Done done)
{
    if (m_half) {
        m_half->invoke(method, std::move(arguments), std::move(done));
        return;
    }
    if (!m_failure) {
        // Queued before the opening is asked for, so that opened finds it in m_waiting.
        m_waiting.push_back({method, std::move(arguments), std::move(done)});
        m_file.open();
        return;
    }
    // Answered later, as every half answers.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [reason = *m_failure, done = std::move(done)] { done(NativeReply::unavailable(reason)); },
        Qt::QueuedConnection);
}

void NativeModule::setEventSink(EventSink sink)
{
    if (m_half)
        m_half->setEventSink(std::move(sink));
    else
        m_events = std::move(sink);
}

void NativeModule::setFrameSink(FrameSink sink)
{
    // As with the event sink, one that comes before the half exists is kept for opened to pass on.
    if (m_half)
        m_half->setFrameSink(std::move(sink));
    else
        m_frames = std::move(sink);
}

void NativeModule::setMicGateOpen(const QString &trackId, bool open, double gain)
{
    if (!m_half)
        return;
    if (MicGate *gate = m_half->micGate())
        gate->setMicGateOpen(trackId, open, gain);
}

} // namespace media
