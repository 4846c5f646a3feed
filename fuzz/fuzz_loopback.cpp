// The browser sign-in listener's request reader on arbitrary bytes: the request line, the headers,
// the query of the target and the state check of the redirect.
#include <QUrlQuery>

#include "core/auth/loopback_signin.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte says where the bytes are cut, as a connection may deliver them in pieces.
    const QByteArray whole(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype cut = whole.isEmpty() ? 0 : qsizetype(data[0]) % (whole.size() + 1);
    const loopback::HeadRead first = loopback::readRequestHead(whole.left(cut));
    const loopback::HeadRead read = loopback::readRequestHead(whole);

    // A head is decided by the bytes up to its blank line: what a piece decided, the whole agrees with.
    if (first.status == loopback::HeadStatus::complete &&
        (read.status != loopback::HeadStatus::complete || read.head.target != first.head.target))
        __builtin_trap();
    if (read.status != loopback::HeadStatus::complete)
        return 0;
    const QByteArray &target = read.head.target;
    if (target.isEmpty() || target.front() != '/' || target.size() > loopback::kMaxHead)
        __builtin_trap();
    for (const auto &[name, value] : read.head.headers)
        if (name.isEmpty() || name.contains(':') || value.contains('\n') || value.contains('\r'))
            __builtin_trap();

    const QUrl url = loopback::requestUrl(54321, target);
    const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    const loopback::RedirectResult redirect = loopback::checkRedirect(url, QStringLiteral("0123456789abcdef"));
    if (redirect.verdict == loopback::RedirectVerdict::ok &&
        (redirect.code.isEmpty() || state != QLatin1String("0123456789abcdef")))
        __builtin_trap();
    if (state.isEmpty() && redirect.verdict != loopback::RedirectVerdict::stateMismatch)
        __builtin_trap();
    return 0;
}
