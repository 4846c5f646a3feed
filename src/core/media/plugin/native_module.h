#pragma once
// The media plug-in's native half as a module of its own, opened on first use. GStreamer, OpenCV,
// the voice isolator and what they pull in are several dozen shared libraries and most of a
// signed-out program's mapped code; the sign-in screen needs none of them. The program installs a
// NativeModule on its media plug-in at start; the module file is opened when the first method is
// sent (voice, a call, a share, a device list: a signed-in session lists the audio inputs once),
// the half it makes is kept for the process, and a module that cannot be opened fails every method
// with an unavailable error (NativeReply::unavailable) that the voice screens show as their own
// text.
//
// Opening the file (mapping and relocating several dozen libraries, their static constructors) is
// tens of milliseconds, so it runs on a worker thread: methods sent meanwhile wait, in the order
// sent, and go to the half once it is made (on the UI thread, as every half is used), or all fail
// when the module could not be opened. A module destroyed while its file opens drops what waits;
// the file still opens on the worker and stays mapped, as an opened one does.
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/module_file.h"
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

    const QString &path() const { return m_file.path(); }
    bool loaded() const { return bool(m_half); }
    // The file is being opened on the worker; the methods sent meanwhile wait.
    bool loading() const { return m_file.started() && !m_half && !m_failure; }
    // Why the module could not be opened; none while it was not tried or when it opened.
    const std::optional<QString> &loadFailure() const { return m_failure; }

private:
    struct Waiting
    {
        QString method;
        Json arguments;
        Done done;
    };

    void setMicGateOpen(const QString &trackId, bool open, double gain) override;
    // On the UI thread, once the worker is done: makes the half or records the failure, then
    // hands every waiting method on.
    void opened(QFunctionPointer entry, const std::optional<QString> &loadError);
    void fail(QString reason);

    std::unique_ptr<NativeHalf> m_half;
    std::optional<QString> m_failure;
    // The methods sent while the file opens, in the order sent.
    std::vector<Waiting> m_waiting;
    // The file, opened on the worker; never unloaded: GStreamer and its plug-ins cannot leave a
    // process that initialised them. Last, so that it goes first: a module destroyed while the
    // file opens is told nothing.
    EventSink m_events;
    FrameSink m_frames;
    ModuleFile m_file;
};

} // namespace media
