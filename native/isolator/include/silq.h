/*
 * silq: voice isolator for 10 ms frames of 48 kHz mono audio.
 *
 * Each frame of 480 float samples passes a noise gate with a hold time, then a
 * denoiser, and in the voice-gated mode a voice-activity gate. Frames are
 * rewritten in place; output samples always lie within [-1, 1].
 *
 * Two front ends drive the same engine:
 *
 *  - the direct interface (silq_isolator_*): no locks; one handle is used by
 *    one thread at a time, distinct handles are independent;
 *
 *  - the bridge (silq_bridge_*): numbered calls that run as jobs on a worker
 *    pool and report back through a callback. Isolators made by the bridge are
 *    reference-counted and serialise their calls with a lock of their own.
 *
 * This header is plain C (C99 or later) and also compiles as C++.
 */
#ifndef SILQ_H
#define SILQ_H

#include <stddef.h>
#include <stdint.h>

#if defined(SILQ_BUILDING_LIBRARY)
#define SILQ_API __attribute__((visibility("default")))
#else
#define SILQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------
 * Direct interface
 * ------------------------------------------------------------------------ */

/* Status codes of silq_isolator_process_frame_f32. */
#define SILQ_OK 0
#define SILQ_ERR_NULL_ARGUMENT (-1)
#define SILQ_ERR_FRAME_LENGTH (-2)
#define SILQ_ERR_PROCESSING (-3)

/* Modes for silq_isolator_create. Any value other than 1 and 2 means
 * SILQ_MODE_DENOISE. */
#define SILQ_MODE_DENOISE 0          /* noise gate, then denoiser */
#define SILQ_MODE_DENOISE_VAD_GATE 1 /* noise gate, denoiser, voice-activity gate */
#define SILQ_MODE_GATE_ONLY 2        /* noise gate only */

/* The three configuration values an isolator stores (they do not change
 * processing). The direct interface always stores these defaults. */
#define SILQ_CONFIG_DEFAULT_VALUE0 100.0f
#define SILQ_CONFIG_DEFAULT_VALUE1 0.02f
#define SILQ_CONFIG_DEFAULT_VALUE2 (-10.0f)

typedef struct silq_isolator silq_isolator;

/* Creates an isolator in the given mode. Returns NULL when memory or the
 * denoiser state cannot be had. Free it with silq_isolator_destroy. */
SILQ_API silq_isolator *silq_isolator_create(int32_t mode);

/* Frees an isolator and its denoiser state. NULL is ignored. */
SILQ_API void silq_isolator_destroy(silq_isolator *isolator);

/* Cleans one frame in place.
 *   samples: count float samples, nominally in [-1, 1]; NaN and infinite
 *            samples are taken as silence.
 * Returns SILQ_OK when the frame was rewritten, SILQ_ERR_NULL_ARGUMENT when
 * isolator or samples is NULL (checked first), SILQ_ERR_FRAME_LENGTH when count
 * is not silq_frame_samples() (the samples are left untouched), or
 * SILQ_ERR_PROCESSING when the engine failed. */
SILQ_API int32_t silq_isolator_process_frame_f32(silq_isolator *isolator, float *samples, size_t count);

/* Samples per frame: 480. */
SILQ_API uint32_t silq_frame_samples(void);

/* Sample rate in Hz: 48000. */
SILQ_API uint32_t silq_sample_rate(void);

/* Returns the address of silq_isolator_create; referencing it keeps the
 * direct interface in a static link. No other effect. */
SILQ_API void *silq_c_api_keep_symbols(void);

/* ---------------------------------------------------------------------------
 * Bridge
 *
 * A caller starts a runtime (a pool of worker threads) and submits calls by
 * function number with an array of argument values. Each call runs as a job on
 * a worker; when it ends, the callback given with the call runs on that worker
 * thread with the job's number and its result (an event-loop caller posts it
 * on from there). Jobs on one isolator run one at a time, in no promised
 * order.
 *
 * Functions, their arguments and results (values in this order):
 *
 *   1 SILQ_FN_ISOLATOR_NEW
 *       args:   BYTES (ignored, may be empty), F32, F32, F32 (configuration)
 *       result: ISOLATOR, a new isolator in mode SILQ_MODE_DENOISE_VAD_GATE
 *               that holds one reference, owned by the receiver of the result
 *   2 SILQ_FN_PROCESS_FRAME_F32
 *       args:   ISOLATOR, F32_SEQ
 *       result: F32_SEQ (the argument's memory, rewritten), F32 (score in dB)
 *   3 SILQ_FN_PROCESS_FRAME_I16
 *       args:   ISOLATOR, I16_SEQ
 *       result: I16_SEQ (the argument's memory, rewritten), F32 (score in dB)
 *   4 SILQ_FN_DEFAULT_CONFIG
 *       args:   none
 *       result: F32, F32, F32 (100.0, 0.02, -10.0)
 *   5 SILQ_FN_INIT
 *       args:   none
 *       result: none. Turns on call-stack capture in failure reports unless
 *               SILQ_BACKTRACE is set in the environment ("0" keeps it off),
 *               and installs the runtime's failure hook, which reports a job
 *               that ended abnormally on standard error. The environment is
 *               only read.
 *
 * Failures reach the callback as text, for example
 * "frame size mismatch: expected 480, got 100" or "isolator lock poisoned".
 * A job that ends abnormally while it holds an isolator's lock poisons that
 * isolator: every later call on it fails with "isolator lock poisoned".
 *
 * Memory: the runtime copies the argument array but not what it points to.
 * Sample sequences must stay valid and untouched by the caller until the
 * job's callback has run; results point into them. Error texts and the result
 * array are valid only during the callback. An ISOLATOR argument is retained
 * by the job, so the caller may release its own reference at any time.
 * ------------------------------------------------------------------------ */

/* Identifies this version of the bridge interface; a client built against a
 * different header compares it with silq_bridge_content_number(). */
#define SILQ_BRIDGE_CONTENT_NUMBER 0x5e1b0001u

#define SILQ_FN_ISOLATOR_NEW 1u
#define SILQ_FN_PROCESS_FRAME_F32 2u
#define SILQ_FN_PROCESS_FRAME_I16 3u
#define SILQ_FN_DEFAULT_CONFIG 4u
#define SILQ_FN_INIT 5u

typedef struct silq_bridge silq_bridge;
typedef struct silq_bridge_isolator silq_bridge_isolator;

typedef enum silq_value_kind {
    SILQ_VALUE_F32 = 1,
    SILQ_VALUE_BYTES = 2,
    SILQ_VALUE_F32_SEQ = 3,
    SILQ_VALUE_I16_SEQ = 4,
    SILQ_VALUE_ISOLATOR = 5
} silq_value_kind;

typedef struct silq_value
{
    int32_t kind; /* a silq_value_kind */
    union {
        float f32;
        struct
        {
            const uint8_t *data;
            size_t len;
        } bytes;
        struct
        {
            float *data;
            size_t len;
        } f32_seq;
        struct
        {
            int16_t *data;
            size_t len;
        } i16_seq;
        silq_bridge_isolator *isolator;
    } as;
} silq_value;

typedef struct silq_result
{
    uint64_t job;             /* the number silq_bridge_call returned */
    int32_t ok;               /* 1 on success, 0 on failure */
    const char *error;        /* failure text, NULL on success */
    const silq_value *values; /* result values on success */
    size_t count;
} silq_result;

typedef void (*silq_bridge_callback)(void *user_data, const silq_result *result);

/* The content number of the bridge this library implements. */
SILQ_API uint32_t silq_bridge_content_number(void);

/* Starts a runtime with the given number of worker threads (0 picks one per
 * core, at most 8). Returns NULL when the threads cannot be started. */
SILQ_API silq_bridge *silq_bridge_start(uint32_t threads);

/* Runs every job already submitted, then stops the workers and frees the
 * runtime. Must not be called from inside a callback. NULL is ignored. */
SILQ_API void silq_bridge_stop(silq_bridge *bridge);

/* Submits a call. Returns the job's number (never 0), or 0 when the job was
 * not queued (NULL bridge, args NULL with a non-zero count, runtime stopping,
 * out of memory); the callback then never runs. Bad arguments and unknown
 * function numbers are reported through the callback. The callback may be
 * NULL: the result is dropped and any new isolator in it is released. */
SILQ_API uint64_t silq_bridge_call(silq_bridge *bridge, uint32_t function, const silq_value *args, size_t count,
                                   silq_bridge_callback callback, void *user_data);

/* Adds a reference to an isolator. NULL is ignored. */
SILQ_API void silq_bridge_isolator_retain(silq_bridge_isolator *isolator);

/* Drops a reference; the isolator is freed with its last reference. NULL is
 * ignored. */
SILQ_API void silq_bridge_isolator_release(silq_bridge_isolator *isolator);

#ifdef __cplusplus
}
#endif

#endif /* SILQ_H */
