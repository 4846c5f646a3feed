// Texts a person pastes or a server hands over: the invite split, the address normalisation and a
// token's subject.
#include "core/services/offgrid_server_store.h"
#include "core/shell/offgrid_service.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = fuzzing::textOf(data + 1, size - 1, data[0] & 1);

    const auto [address, code] = OffgridService::splitInvite(text);
    if (code.contains(QLatin1Char('/')) || address.size() + code.size() > text.size())
        __builtin_trap();
    if (code.isEmpty() && !text.trimmed().startsWith(address))
        __builtin_trap();

    // A normalised address is its own normal form.
    for (const QString &candidate : {text, address}) {
        const QString normal = OffgridServerStore::normalizeUrl(candidate);
        if (!normal.isEmpty() && OffgridServerStore::normalizeUrl(normal) != normal)
            __builtin_trap();
    }
    (void)OffgridService::mediaProbeTarget(text);

    if (const auto subject = offgrid_session::subjectOf(text); subject && subject->isEmpty())
        __builtin_trap();
    return 0;
}
