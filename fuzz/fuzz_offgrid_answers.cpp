// The self-hosted server's answers: the request step's reader (status and body) and, on what it
// accepts, the /info reader and the authentication answer reader. Each may refuse only in its own
// way: a failure to connect, a server refusal, or the auth reader's "invalid auth response".
#include "core/base/json.h"
#include "core/shell/offgrid_service.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes pick the status (100..611), the rest is the body.
    const int status = 100 + ((data[0] << 8 | data[1]) % 512);
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    Json answer;
    try {
        answer = OffgridService::readAnswer(status, body);
    } catch (const OffgridConnectException &) {
        return 0;
    } catch (const ApiException &e) {
        if (status >= 200 && status <= 299)
            __builtin_trap(); // a success status is never a refusal
        (void)e;
        return 0;
    }
    if (!answer.is_object() || status < 200 || status > 299)
        __builtin_trap();

    try {
        const OffgridServerInfo info = OffgridService::readInfo(QStringLiteral("https://chat.example.org"), answer);
        if (!info.offgrid() || info.serverId().isEmpty())
            __builtin_trap();
        (void)info.displayName();
    } catch (const OffgridConnectException &e) {
        if (e.kind != NetworkFailureKind::notVebrin && e.kind != NetworkFailureKind::notOffgrid)
            __builtin_trap();
    }

    try {
        const auto auth = offgrid_session::readAuthAnswer(answer);
        (void)auth;
    } catch (const ApiException &e) {
        if (e.status != 500)
            __builtin_trap();
    }
    return 0;
}
