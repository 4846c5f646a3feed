#include "core/media/plugin/native_module.h"

#include <QCoreApplication>

#include <array>

#include "core/base/log.h"

namespace media {

namespace {
// Room for the module's reason when it refuses to make its half.
constexpr std::size_t kEntryErrorBytes = 512;
} // namespace

NativeModule::NativeModule(QString path) : m_path(std::move(path)), m_library(m_path) {}

NativeModule::~NativeModule() = default;

NativeHalf *NativeModule::open(const QString &method)
{
    if (m_half || m_failure)
        return m_half.get();
    const auto fail = [this](QString reason) {
        qCWarning(lcMedia).noquote() << "[media] the media module" << m_path << "could not be opened:" << reason;
        m_failure = std::move(reason);
        return nullptr;
    };
    if (!m_library.load())
        return fail(m_library.errorString());
    const auto entry = reinterpret_cast<NativeModuleEntry>(m_library.resolve(kNativeModuleEntry));
    if (!entry)
        return fail(QStringLiteral("%1 does not export %2").arg(m_path, QLatin1String(kNativeModuleEntry)));
    std::array<char, kEntryErrorBytes> error{};
    NativeHalf *made = entry(kNativeModuleAbi, error.data(), error.size());
    if (!made)
        return fail(QString::fromUtf8(error.data()));
    m_half.reset(made);
    m_half->setEventSink(std::move(m_events));
    m_half->setFrameSink(std::move(m_frames));
    qCInfo(lcMedia).noquote() << "[media] media module opened for" << method << "from" << m_path;
    return m_half.get();
}

void NativeModule::invoke(const QString &method, Json arguments, Done done)
{
    if (NativeHalf *half = open(method)) {
        half->invoke(method, std::move(arguments), std::move(done));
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
