#ifndef VEBRIN_TESTS_SUPPORT_TIME_SCALE_H
#define VEBRIN_TESTS_SUPPORT_TIME_SCALE_H
// How many times slower than a quiet machine a test run may be. A bound a test asserts on real
// time (an answer within 200 ms, silence within 300 ms) is the one a person would notice; the
// sanitized build and a busy machine widen every such bound by this one factor, never a single
// test's number. VEBRIN_TEST_TIME_SCALE (a whole number from 1) sets it; without it the sanitized
// build, which runs several times slower, takes 3 and every other build 1.
#include <QtGlobal>

#include <chrono>

namespace testsupport {

#if defined(VEBRIN_SANITIZED)
inline constexpr int kBuildTimeScale = 3;
#else
inline constexpr int kBuildTimeScale = 1;
#endif
inline constexpr int kMaxTimeScale = 100;

inline int timeScale()
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("VEBRIN_TEST_TIME_SCALE", &ok);
    return ok && asked >= 1 ? qMin(asked, kMaxTimeScale) : kBuildTimeScale;
}

// `ms` real milliseconds as this run may take them.
inline int scaledMs(int ms) { return ms * timeScale(); }
inline qint64 scaledMs(qint64 ms) { return ms * timeScale(); }
inline std::chrono::milliseconds scaled(std::chrono::milliseconds span) { return span * timeScale(); }

} // namespace testsupport

#endif // VEBRIN_TESTS_SUPPORT_TIME_SCALE_H
