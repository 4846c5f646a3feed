#pragma once
// Shared by the encryption fuzz targets, which build from the encryption sources alone: one quiet
// application object for the run, and the same sanitizer and initialisation hooks as
// fuzz_support.h (which needs the whole core library).
#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzing {

inline QString textOf(const uint8_t *data, size_t size, bool raw)
{
    if (raw)
        return QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace fuzzing

extern "C" const char *__asan_default_options()
{
    return "quarantine_size_mb=4";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    static int argc = 1;
    static char name[] = "vebrin-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return 0;
}
