#pragma once
// The media plug-in's native half as a module of its own, opened on first use. GStreamer, OpenCV,
// the voice isolator and what they pull in are several dozen shared libraries and most of a
// signed-out program's mapped code; the sign-in screen needs none of them. The program installs a
// NativeModule on its media plug-in at start; the module file is opened when the first method is
// sent (voice, a call, a share, a device list: a signed-in session lists the audio inputs once),
// the half it makes is kept for the process, and a module that cannot be opened fails every method
// with an unavailable error (NativeReply::unavailable) that the voice screens show as their own
// text.
#include <QLibrary>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

#include "core/media/plugin/mic_gate.h"
#include "core/media/plugin/native_half.h"

namespace media {

// The module's one exported function: makes the native half for a program built against seam
// version `abi`, or returns null (a different version, or the half could not be made) with the
// reason written to `error` (UTF-8, at most `errorSize` bytes with its terminating zero).
inline constexpr char kNativeModuleEntry[] = "vebrin_media_make_half";
// Changes whenever native_half.h, mic_gate.h or what they carry (Json, QString, QImage) changes
// shape: a module built against another version refuses to make its half.
inline constexpr int kNativeModuleAbi = 1;
using NativeModuleEntry = NativeHalf *(*)(int abi, char *error, std::size_t errorSize);

class NativeModule final : public NativeHalf, private MicGate
{
public:
    // `path`: the module file, opened on the first method.
    explicit NativeModule(QString path);
    ~NativeModule() override;
    NativeModule(const NativeModule &) = delete;
    NativeModule &operator=(const NativeModule &) = delete;

    void invoke(const QString &method, Json arguments, Done done) override;
    void setEventSink(EventSink sink) override;
    void setFrameSink(FrameSink sink) override;
    // Always a gate: until the module is open there is no microphone track, so it ignores all.
    MicGate *micGate() override { return this; }

    const QString &path() const { return m_path; }
    bool loaded() const { return bool(m_half); }
    // Why the module could not be opened; none while it was not tried or when it opened.
    const std::optional<QString> &loadFailure() const { return m_failure; }

private:
    void setMicGateOpen(const QString &trackId, bool open, double gain) override;
    // The module's half, opened now for `method` if it was not tried yet; null once it failed.
    NativeHalf *open(const QString &method);

    QString m_path;
    // Never unloaded: GStreamer and its plug-ins cannot leave a process that initialised them.
    QLibrary m_library;
    std::unique_ptr<NativeHalf> m_half;
    std::optional<QString> m_failure;
    EventSink m_events;
    FrameSink m_frames;
};

} // namespace media
