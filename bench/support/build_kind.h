#pragma once
// What kind of build a benchmark runs from. Its figures count only from a release configuration
// (RelWithDebInfo or Release); the test build (Check, -O1) and unoptimised builds measure the
// compiler's settings more than the code. The benchmark's CMakeLists passes the build type.
#include <cstdio>
#include <cstring>

namespace benchsupport {

#ifndef VEBRIN_BENCH_BUILD_TYPE
#define VEBRIN_BENCH_BUILD_TYPE "unknown"
#endif

inline bool releaseBuild()
{
    return std::strcmp(VEBRIN_BENCH_BUILD_TYPE, "Release") == 0 ||
           std::strcmp(VEBRIN_BENCH_BUILD_TYPE, "RelWithDebInfo") == 0;
}

// Prints the build type first; a build that is not a release one is named so on its own line.
inline void printBuildKind()
{
    std::printf("build: %s%s\n", VEBRIN_BENCH_BUILD_TYPE,
                releaseBuild() ? "" : "  (NOT a release build: these figures do not count)");
}

} // namespace benchsupport
