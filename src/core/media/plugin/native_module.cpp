#include "core/media/plugin/native_module.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

#include "core/base/log.h"

namespace media {

namespace {
// Room for the module's reason when it refuses to make its half.
constexpr std::size_t kEntryErrorBytes = 512;

// On the worker: maps the file and runs its libraries' constructors; the reason when it cannot.
std::optional<QString> loadOffThread(const std::shared_ptr<QLibrary> &library)
{
    if (library->load())
        return std::nullopt;
    return library->errorString();
}
} // namespace

NativeModule::NativeModule(QString path) : m_path(std::move(path)), m_library(std::make_shared<QLibrary>(m_path))
{
    QObject::connect(&m_opening, &QFutureWatcherBase::finished, &m_opening,
                     [this] { opened(m_opening.future().result()); });
}

NativeModule::~NativeModule() = default;

void NativeModule::startOpening()
{
    if (m_started)
        return;
    m_started = true;
    m_opening.setFuture(QtConcurrent::run(loadOffThread, m_library));
}

void NativeModule::fail(QString reason)
{
    qCWarning(lcMedia).noquote() << "[media] the media module" << m_path << "could not be opened:" << reason;
    m_failure = std::move(reason);
}

void NativeModule::opened(const std::optional<QString> &loadError)
{
    if (loadError) {
        fail(*loadError);
    } else if (const auto entry = reinterpret_cast<NativeModuleEntry>(m_library->resolve(kNativeModuleEntry)); !entry) {
        fail(QStringLiteral("%1 does not export %2").arg(m_path, QLatin1String(kNativeModuleEntry)));
    } else {
        std::array<char, kEntryErrorBytes> error{};
        if (NativeHalf *made = entry(kNativeModuleAbi, error.data(), error.size())) {
            m_half.reset(made);
            m_half->setEventSink(std::move(m_events));
            m_half->setFrameSink(std::move(m_frames));
            qCInfo(lcMedia).noquote() << "[media] media module opened from" << m_path << "for"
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
        m_waiting.push_back({method, std::move(arguments), std::move(done)});
        startOpening();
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
