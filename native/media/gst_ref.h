#pragma once
// The native half's hold on a GStreamer object: one reference, released once.
#include <gst/gst.h>

#include <memory>
#include <utility>

namespace media::gst {

// A GstObject reference that is released once.
template <typename T> struct Ref
{
    T *ptr = nullptr;
    Ref() = default;
    explicit Ref(T *owned) : ptr(owned) {}
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
    Ref(Ref &&other) noexcept : ptr(other.ptr) { other.ptr = nullptr; }
    Ref &operator=(Ref &&other) noexcept
    {
        std::swap(ptr, other.ptr);
        return *this;
    }
    ~Ref() { reset(); }
    // Takes a new reference to `borrowed`.
    static Ref share(T *borrowed) { return Ref(borrowed ? static_cast<T *>(gst_object_ref(borrowed)) : nullptr); }
    T *get() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    void reset(T *owned = nullptr)
    {
        if (ptr)
            gst_object_unref(ptr);
        ptr = owned;
    }
};

// A buffer probe that holds its own share of what it writes to: a track's record may go while its
// bin, stopping on another thread, still pushes a buffer through the probe. The callback reads
// the object with `probeShare<T>(data)`.
template <typename T>
gulong addSharedProbe(GstPad *pad, GstPadProbeType type, GstPadProbeCallback callback, const std::shared_ptr<T> &shared)
{
    return gst_pad_add_probe(pad, type, callback, new std::shared_ptr<T>(shared),
                             [](gpointer data) { delete static_cast<std::shared_ptr<T> *>(data); });
}

template <typename T> T *probeShare(gpointer data)
{
    return static_cast<std::shared_ptr<T> *>(data)->get();
}

} // namespace media::gst
