#pragma once
// Shared by the fuzz targets: one application object (and, for those that need one, one application
// context) for the whole run and the ways a fuzz input becomes text.
#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/services/env.h"

namespace fuzzing {

// The application object some helpers expect (application paths, resources), made once, with no
// environment file so that every run sees the built-in addresses, and no log output (a line per
// input would slow the fuzzer down to a crawl).
inline void initialise()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static int argc = 1;
    static char name[] = "vebrin-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    EnvFile::setForTesting({});
}

// The bytes as UTF-16 code units when `raw` (so lone surrogates reach the parser), else as UTF-8.
inline QString textOf(const uint8_t *data, size_t size, bool raw)
{
    if (raw)
        return QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// An application context for the whole run, handed to what the targets test, with its preferences
// and blob files in a temporary folder; made on first use.
inline AppContext &appContext()
{
    static QTemporaryDir dir;
    static AppContext *made = [] {
        AppContext::Options options;
        options.preferences = std::make_shared<Preferences>(dir.filePath(QStringLiteral("preferences.json")));
        options.blobDirectory = dir.filePath(QStringLiteral("device_settings"));
        auto *c = new AppContext(options);
        return c;
    }();
    return *made;
}

} // namespace fuzzing

// Each target includes this header once.

// AddressSanitizer holds freed memory in a quarantine (256 MB by default) to catch late uses, and
// its allocator never hands memory back: over a long run the quarantine alone takes the resident
// size past 500 MB although the live heap stays near 30 MB (most of it the fuzzer's own tables).
// One input frees a few kilobytes, so a 4 MB quarantine still catches any use after free within
// an input and many inputs after it. ASAN_OPTIONS given at run time take precedence.
extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=4";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzing::initialise();
    return 0;
}
