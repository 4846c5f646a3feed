#ifndef VEBRIN_TESTS_SUPPORT_TEST_CONTEXT_H
#define VEBRIN_TESTS_SUPPORT_TEST_CONTEXT_H
// The context of this test: the one a fixture installed (SessionFixture installs its own), else
// one made on first use and kept for the rest of the run. Tests, benchmarks and fuzz targets reach
// "their" context through here; the program itself hands its contexts on explicitly.
#include <QPointer>

#include <memory>

#include "core/context/app_context.h"
#include "core/context/session_context.h"

namespace testsupport {

namespace detail {
inline QPointer<AppContext> &installedApp()
{
    static QPointer<AppContext> context;
    return context;
}

inline std::unique_ptr<AppContext> &madeApp()
{
    static std::unique_ptr<AppContext> context;
    return context;
}
} // namespace detail

// Installs `context` (not owned) as the test's; nullptr drops back to the one made on first use.
// A context that is destroyed while installed is dropped with it.
inline void setApp(AppContext *context)
{
    detail::installedApp() = context;
}

// The installed context, else the one made on first use.
inline AppContext &app()
{
    if (AppContext *context = detail::installedApp().data())
        return *context;
    auto &made = detail::madeApp();
    if (!made)
        made = std::make_unique<AppContext>();
    return *made;
}

inline bool isApp(const AppContext *context)
{
    return &app() == context;
}

// The session context of app().
inline SessionContext &session()
{
    return app().session();
}

} // namespace testsupport

#endif // VEBRIN_TESTS_SUPPORT_TEST_CONTEXT_H
