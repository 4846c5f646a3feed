/*
 * Sorts failures held as std::exception_ptr by rethrowing them and seeing which catch clause takes
 * them, so a null pointer must not be passed in.
 */
#include "core/media/plugin/media_failure.h"

namespace media {

QString failureText(const QString &prefix, const ChannelError &error)
{
    return prefix + (error.nativeMessage().isEmpty() ? QStringLiteral("null") : error.nativeMessage());
}

void rethrowLabelled(const QString &prefix, std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ChannelError &e) {
        // Keeps the ChannelError type here, because isChannelError and isUnavailableHalf can no
        // longer recognise the failure once it is a plain MediaFailure.
        if (e.missingMethod() || e.unavailable())
            throw;
        throw MediaFailure(failureText(prefix, e));
    }
}

bool isChannelError(std::exception_ptr error, bool orMissing)
{
    try {
        std::rethrow_exception(error);
    } catch (const ChannelError &e) {
        return orMissing || !e.missingMethod();
    } catch (...) {
        return false;
    }
}

bool isUnavailableHalf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ChannelError &e) {
        return e.unavailable();
    } catch (...) {
        return false;
    }
}

} // namespace media
