// The media module's entry (core/media/plugin/native_module.h): the program opens this module
// when it first needs media and makes its native half here. The only symbol the module exports.
#include <cstdio>
#include <exception>

#include "core/media/plugin/native_module.h"
#include "gst_native_half.h"

namespace {
void writeReason(char *error, std::size_t errorSize, const char *reason)
{
    if (error && errorSize)
        std::snprintf(error, errorSize, "%s", reason);
}
} // namespace

extern "C" __attribute__((visibility("default"))) media::NativeHalf *vebrin_media_make_half(int abi, char *error,
                                                                                            std::size_t errorSize)
{
    static_assert(sizeof(media::kNativeModuleEntry) == sizeof("vebrin_media_make_half"));
    if (abi != media::kNativeModuleAbi) {
        char reason[128];
        std::snprintf(reason, sizeof reason, "the module is built for seam version %d, the program for %d",
                      media::kNativeModuleAbi, abi);
        writeReason(error, errorSize, reason);
        return nullptr;
    }
    try {
        return new media::GstNativeHalf(media::GstNativeHalf::Options{});
    } catch (const std::exception &e) {
        writeReason(error, errorSize, e.what());
    } catch (...) {
        writeReason(error, errorSize, "the native half could not be made");
    }
    return nullptr;
}
