// The direct C interface.
#include "isolator.h"

#include <silq.h>

extern "C" {

silq_isolator *silq_isolator_create(int32_t mode)
{
    // Any number other than 1 or 2 selects plain denoising, so null here means that memory or the
    // denoiser could not be had, not that `mode` was wrong.
    return silq::createIsolator(mode, [] { return silq::createDefaultDenoiser(); });
}

void silq_isolator_destroy(silq_isolator *isolator)
{
    delete isolator;
}

int32_t silq_isolator_process_frame_f32(silq_isolator *isolator, float *samples, size_t count)
{
    if (!isolator || !samples)
        return SILQ_ERR_NULL_ARGUMENT;
    // processFrame checks the length too, but testing it here gives a wrong length its own code.
    if (count != silq::kFrameSamples)
        return SILQ_ERR_FRAME_LENGTH;
    try {
        return silq::processFrame(isolator->state, samples, count).ok() ? SILQ_OK : SILQ_ERR_PROCESSING;
    } catch (...) {
        // Nothing may unwind into C code.
        return SILQ_ERR_PROCESSING;
    }
}

uint32_t silq_frame_samples(void)
{
    return static_cast<uint32_t>(silq::kFrameSamples);
}

uint32_t silq_sample_rate(void)
{
    return silq::kSampleRateHz;
}

void *silq_c_api_keep_symbols(void)
{
    return reinterpret_cast<void *>(&silq_isolator_create);
}

} // extern "C"
