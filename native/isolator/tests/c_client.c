/* A client of libsilq.so written in C, seeing nothing but silq.h: the direct
 * interface and a round trip through the bridge. */
#include <silq.h>

#include <math.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

/* Runs two groups of checks in turn and makes the exit status from the shared failure count. A
   failed check prints and is counted but does not stop the run, so later checks still execute. The
   first group calls the isolator functions directly and reads the samples back in place. The
   second sends jobs to a bridge one at a time: call() submits, sleeps on a condition variable, and
   wakes once on_result() has copied the result into the reply. Checks run on the main thread and
   not in the callback, so the count needs no lock. */
static int failures = 0;

/* The do/while wrapper makes the macro one statement, so it can be the whole body of an unbraced
   for. The condition is evaluated once, which matters where it submits a job. */
#define CHECK(cond)                                                                                                    \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);                                   \
            ++failures;                                                                                                \
        }                                                                                                              \
    } while (0)

/* A compile-time constant, since it sizes arrays; the first check below compares it with the
   library's own number. */
#define FRAME 480

static void fill(float *frame, float value)
{
    for (int i = 0; i < FRAME; ++i)
        frame[i] = value;
}

static int in_range(const float *frame)
{
    for (int i = 0; i < FRAME; ++i) {
        /* Written as a negated "inside" test so that NaN, for which both comparisons are false,
           counts as out of range. */
        if (!(frame[i] >= -1.0f && frame[i] <= 1.0f))
            return 0;
    }
    return 1;
}

static void direct_interface(void)
{
    /* One sample more than a frame, so the call that claims FRAME + 1 samples has storage for all
       of them. */
    float frame[FRAME + 1];
    float copy[FRAME + 1];
    silq_isolator *modes[4];
    int32_t numbers[4] = {0, 1, 2, 7};

    CHECK(silq_frame_samples() == FRAME);
    CHECK(silq_sample_rate() == 48000u);
    /* C defines no comparison between an object pointer and a function pointer, so both go through
       an integer. */
    CHECK((uintptr_t)silq_c_api_keep_symbols() == (uintptr_t)&silq_isolator_create);

    for (int m = 0; m < 4; ++m) {
        modes[m] = silq_isolator_create(numbers[m]);
        CHECK(modes[m] != NULL);
    }

    /* Null checks come before the length check. */
    CHECK(silq_isolator_process_frame_f32(NULL, frame, 5) == SILQ_ERR_NULL_ARGUMENT);
    CHECK(silq_isolator_process_frame_f32(modes[0], NULL, FRAME) == SILQ_ERR_NULL_ARGUMENT);

    /* A wrong length leaves the samples alone. */
    for (int i = 0; i <= FRAME; ++i)
        frame[i] = 0.5f * sinf(0.01f * (float)i);
    memcpy(copy, frame, sizeof frame);
    CHECK(silq_isolator_process_frame_f32(modes[0], frame, FRAME - 1) == SILQ_ERR_FRAME_LENGTH);
    CHECK(silq_isolator_process_frame_f32(modes[0], frame, FRAME + 1) == SILQ_ERR_FRAME_LENGTH);
    CHECK(memcmp(frame, copy, sizeof frame) == 0);

    /* A first quiet frame comes back silent in every mode. */
    for (int m = 0; m < 4; ++m) {
        /* The RMS here is 0.0005. This has to run before any loud frame is accepted, because a
           loud one would hold the gate open for the quiet frames after it. */
        fill(frame, 0.0005f);
        CHECK(silq_isolator_process_frame_f32(modes[m], frame, FRAME) == SILQ_OK);
        for (int i = 0; i < FRAME; ++i)
            CHECK(frame[i] == 0.0f);
    }

    /* Gate only: a loud frame passes bit for bit. */
    for (int i = 0; i < FRAME; ++i)
        frame[i] = 0.8f * sinf(0.37f * (float)i);
    /* The peak of 0.8 stays inside [-1, 1], so clamping has nothing to change. */
    memcpy(copy, frame, FRAME * sizeof(float));
    CHECK(silq_isolator_process_frame_f32(modes[2], frame, FRAME) == SILQ_OK);
    CHECK(memcmp(frame, copy, FRAME * sizeof(float)) == 0);

    /* Out-of-range and non-finite input comes back within [-1, 1]. */
    for (int m = 0; m < 4; ++m) {
        /* Twenty frames go through the same isolator, so a bad value that stuck in its state would
           show up in a later frame. */
        for (int k = 0; k < 20; ++k) {
            for (int i = 0; i < FRAME; ++i)
                frame[i] = (i % 2 ? 3.0f : -2.0f) * sinf(0.05f * (float)(i + k));
            frame[k] = NAN;
            frame[k + 1] = INFINITY;
            CHECK(silq_isolator_process_frame_f32(modes[m], frame, FRAME) == SILQ_OK);
            CHECK(in_range(frame));
        }
    }

    for (int m = 0; m < 4; ++m)
        silq_isolator_destroy(modes[m]);
    silq_isolator_destroy(NULL);
}

/* One call's result, copied out of the callback. */
struct reply
{
    /* The callback holds this for its whole write; call() holds it to clear done and to wait for
       it. */
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int done;
    uint64_t job;
    int ok;
    char error[128];
    size_t count;
    /* Copied member by member: a sequence value still points at the samples, not at a copy of
       them. */
    silq_value values[3];
};

static void on_result(void *user_data, const silq_result *result)
{
    struct reply *r = user_data;
    pthread_mutex_lock(&r->mutex);
    r->job = result->job;
    r->ok = result->ok;
    r->error[0] = '\0';
    if (result->error)
        snprintf(r->error, sizeof r->error, "%s", result->error);
    r->count = result->count < 3 ? result->count : 3;
    for (size_t i = 0; i < r->count; ++i)
        r->values[i] = result->values[i];
    /* Set last and under the mutex, so a waiter that sees it also sees the complete reply. */
    r->done = 1;
    pthread_cond_signal(&r->cond);
    pthread_mutex_unlock(&r->mutex);
}

/* Makes the asynchronous call synchronous. Returning 1 means the job was accepted and answered
   under its own number; whether the job succeeded is in r->ok, so both need checking. One reply
   serves one job at a time. */
static int call(silq_bridge *bridge, uint32_t function, const silq_value *args, size_t count, struct reply *r)
{
    uint64_t job;
    pthread_mutex_lock(&r->mutex);
    /* Cleared before submitting: done afterwards, it could wipe out the answer of a fast worker
       and leave the wait below without an end. */
    r->done = 0;
    pthread_mutex_unlock(&r->mutex);
    job = silq_bridge_call(bridge, function, args, count, on_result, r);
    if (job == 0)
        return 0;
    pthread_mutex_lock(&r->mutex);
    /* A loop, because a condition wait may wake without a signal. If the callback has already run,
       there is no wait at all. */
    while (!r->done)
        pthread_cond_wait(&r->cond, &r->mutex);
    pthread_mutex_unlock(&r->mutex);
    return r->job == job;
}

static void bridge_round_trip(void)
{
    struct reply r;
    silq_bridge *bridge;
    silq_bridge_isolator *isolator;
    silq_value args[4];
    float frame[FRAME];
    int16_t ints[FRAME];

    memset(&r, 0, sizeof r);
    pthread_mutex_init(&r.mutex, NULL);
    pthread_cond_init(&r.cond, NULL);

    CHECK(silq_bridge_content_number() == SILQ_BRIDGE_CONTENT_NUMBER);
    bridge = silq_bridge_start(2);
    CHECK(bridge != NULL);
    /* CHECK only counts, so leaving early has to be explicit. */
    if (!bridge)
        return;
    CHECK(silq_bridge_call(NULL, SILQ_FN_INIT, NULL, 0, on_result, &r) == 0);

    CHECK(call(bridge, SILQ_FN_DEFAULT_CONFIG, NULL, 0, &r));
    CHECK(r.ok && r.count == 3);
    CHECK(r.values[0].kind == SILQ_VALUE_F32 && r.values[0].as.f32 == SILQ_CONFIG_DEFAULT_VALUE0);
    CHECK(r.values[1].as.f32 == SILQ_CONFIG_DEFAULT_VALUE1);
    CHECK(r.values[2].as.f32 == SILQ_CONFIG_DEFAULT_VALUE2);

    memset(args, 0, sizeof args);
    args[0].kind = SILQ_VALUE_BYTES;
    args[1].kind = args[2].kind = args[3].kind = SILQ_VALUE_F32;
    args[1].as.f32 = 1.0f;
    CHECK(call(bridge, SILQ_FN_ISOLATOR_NEW, args, 4, &r));
    CHECK(r.ok && r.count == 1 && r.values[0].kind == SILQ_VALUE_ISOLATOR);
    /* Comes with a reference that this function must give back. */
    isolator = r.values[0].as.isolator;
    CHECK(isolator != NULL);

    args[0].kind = SILQ_VALUE_ISOLATOR;
    args[0].as.isolator = isolator;
    args[1].kind = SILQ_VALUE_F32_SEQ;
    /* The job works in this local array. That holds because call() does not return from an
       accepted job before its callback has run. */
    args[1].as.f32_seq.data = frame;
    args[1].as.f32_seq.len = FRAME;
    for (int k = 0; k < 50; ++k) {
        /* Adding k * FRAME carries the sine on across frame borders without a jump. */
        for (int i = 0; i < FRAME; ++i)
            frame[i] = 0.3f * sinf(0.07f * (float)(i + k * FRAME));
        CHECK(call(bridge, SILQ_FN_PROCESS_FRAME_F32, args, 2, &r));
        CHECK(r.ok && r.count == 2 && r.values[0].as.f32_seq.data == frame);
        CHECK(r.values[1].as.f32 >= -60.0f && r.values[1].as.f32 <= 60.0f);
        CHECK(in_range(frame));
    }

    args[1].as.f32_seq.len = 100;
    /* A failed job is still an answered one: call() returns 1 and the error arrives in the reply. */
    CHECK(call(bridge, SILQ_FN_PROCESS_FRAME_F32, args, 2, &r));
    CHECK(!r.ok && strcmp(r.error, "frame size mismatch: expected 480, got 100") == 0);

    args[1].kind = SILQ_VALUE_I16_SEQ;
    args[1].as.i16_seq.data = ints;
    args[1].as.i16_seq.len = FRAME;
    for (int i = 0; i < FRAME; ++i)
        ints[i] = (int16_t)(i % 2 ? -32768 : 32767);
    CHECK(call(bridge, SILQ_FN_PROCESS_FRAME_I16, args, 2, &r));
    CHECK(r.ok && r.count == 2 && r.values[0].as.i16_seq.data == ints);
    /* Odd samples went in as -32768, so the lowest value allowed back is -32767. */
    for (int i = 0; i < FRAME; ++i)
        CHECK(ints[i] != -32768);

    CHECK(call(bridge, 42, NULL, 0, &r));
    CHECK(!r.ok && strcmp(r.error, "unknown function: 42") == 0);

    /* A reference of its own keeps the isolator usable after the first
     * reference goes. */
    silq_bridge_isolator_retain(isolator);
    /* References go 1, 2 with the retain, 1 here, and 0 at the release after the next job. */
    silq_bridge_isolator_release(isolator);
    CHECK(call(bridge, SILQ_FN_PROCESS_FRAME_I16, args, 2, &r));
    CHECK(r.ok);
    silq_bridge_isolator_release(isolator);

    CHECK(call(bridge, SILQ_FN_INIT, NULL, 0, &r));
    CHECK(r.ok && r.count == 0);

    /* Stopped before the condition and mutex are destroyed, since the callback uses both. */
    silq_bridge_stop(bridge);
    silq_bridge_stop(NULL);
    pthread_cond_destroy(&r.cond);
    pthread_mutex_destroy(&r.mutex);
}

int main(void)
{
    direct_interface();
    bridge_round_trip();
    if (failures) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    printf("silq C client: all checks passed\n");
    return 0;
}
