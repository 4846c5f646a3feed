// Arbitrary text as a typed recovery phrase: normalising is idempotent, validation answers one of
// its three errors or 16 bytes of entropy, and entropy read back from a phrase writes the phrase.
#include <cstdlib>

#include "core/crypto/recovery_phrase.h"
#include "fuzz_e2ee_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool loaded = [] {
        crypto::loadWordlist();
        return true;
    }();
    (void)loaded;
    const QString text = fuzzing::textOf(data, size, size > 0 && data[0] % 2 == 1);
    const QString normal = crypto::normalizePhrase(text);
    if (crypto::normalizePhrase(normal) != normal)
        std::abort();
    const crypto::PhraseValidation result = crypto::validatePhrase(text);
    if (bool(result.entropy) == bool(result.error))
        std::abort();
    if (result.entropy && (result.entropy->size() != 16 || crypto::entropyToPhrase(*result.entropy) != normal))
        std::abort();
    if (!result.unknownWords.isEmpty() && result.error != crypto::PhraseError::unknownWord)
        std::abort();
    return 0;
}
