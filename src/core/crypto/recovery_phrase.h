#pragma once
// The 12-word recovery phrase: BIP-39's English list and its mapping of 128 bits of entropy to
// words with a 4-bit checksum (not BIP-39's seed derivation; see identity.h).
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/crypto/secret_bytes.h"

namespace crypto {

constexpr int kPhraseWords = 12;
constexpr int kWordlistSize = 2048;

enum class PhraseError { wrongLength, unknownWord, badChecksum };

struct PhraseValidation
{
    std::optional<SecretBytes> entropy; // 16 bytes, only on success
    std::optional<PhraseError> error;
    QStringList unknownWords; // in phrase order, with repeats
};

// Loads the list from the program's resources once per process (a no-op afterwards).
void loadWordlist();
// Installs a list from text (one word a line); raises "wordlist has N words, want 2048" and leaves
// the list unloaded when the count is wrong.
void installWordlist(const QString &text);
bool wordlistLoaded();
const QStringList &wordlist();

// Raise "entropy is N bytes, want 16" and "wordlist not loaded; call loadWordlist()".
QString entropyToPhrase(const SecretBytes &entropy);
std::pair<SecretBytes, QString> generatePhrase();
// Trimmed, lower case, runs of white space made single spaces.
QString normalizePhrase(const QString &text);
PhraseValidation validatePhrase(const QString &text);

} // namespace crypto
