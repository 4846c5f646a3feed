/*
 * Turns 16 bytes of entropy into 12 words and back through one word list held for the whole
 * process. Encoding cuts 132 bits into 11-bit list positions; validation looks each word up in a
 * hash, lays the bits out the same way and computes the checksum again. Both directions throw
 * until a list of the right length is installed, so loadWordlist or installWordlist has to run
 * first.
 */
#include "core/crypto/recovery_phrase.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include "core/crypto/crypto_errors.h"
#include "core/crypto/identity.h"
#include "core/crypto/primitives.h"

// Q_INIT_RESOURCE declares an outside function at the place where it is used, so it has to sit in
// a function outside any namespace; inside crypto the program would not link.
static void initCryptoResources()
{
    Q_INIT_RESOURCE(crypto);
}

namespace crypto {

namespace {

struct Wordlist
{
    QStringList words;
    QHash<QString, int> index;
};

Wordlist &list()
{
    static Wordlist instance;
    return instance;
}

EnvelopeException notLoaded()
{
    return EnvelopeException(QStringLiteral("wordlist not loaded; call loadWordlist()"));
}

// The first 4 bits of SHA-256 of the entropy, as four binary digits.
QString checksumBits(const SecretBytes &entropy)
{
    // fromRawData wraps the secret's own buffer, so hashing leaves no second copy of the entropy
    // in an ordinary byte array.
    const quint8 first = quint8(
        sha256(QByteArray::fromRawData(reinterpret_cast<const char *>(entropy.data()), qsizetype(entropy.size())))
            .at(0));
    // A first byte of 0x3C gives 3, padded to "0011"; without the padding the text would be
    // shorter than the four digits validatePhrase collects.
    return QStringLiteral("%1").arg(first >> 4, 4, 2, QLatin1Char('0'));
}

} // namespace

void loadWordlist()
{
    if (wordlistLoaded())
        return;
    initCryptoResources();
    QFile file(QStringLiteral(":/assets/crypto/bip39_english.txt"));
    if (!file.open(QIODevice::ReadOnly))
        throw EnvelopeException(QStringLiteral("wordlist has 0 words, want ") + QString::number(kWordlistSize));
    installWordlist(QString::fromUtf8(file.readAll()));
}

void installWordlist(const QString &text)
{
    QStringList words;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Trimming also takes off the carriage return of a CRLF file, and skipping blank lines
        // keeps a final newline from counting as a word.
        const QString word = line.trimmed();
        if (!word.isEmpty())
            words << word;
    }
    if (words.size() != kWordlistSize)
        throw EnvelopeException(QStringLiteral("wordlist has ") + QString::number(words.size()) +
                                QStringLiteral(" words, want ") + QString::number(kWordlistSize));
    // The shared list is touched only after the count check, so a failed install changes nothing
    // in it.
    Wordlist &target = list();
    target.index.clear();
    for (int i = 0; i < words.size(); ++i)
        target.index.insert(words.at(i), i);
    target.words = std::move(words);
}

bool wordlistLoaded()
{
    return list().words.size() == kWordlistSize;
}

const QStringList &wordlist()
{
    return list().words;
}

QString entropyToPhrase(const SecretBytes &entropy)
{
    if (entropy.size() != kEntropyBytes)
        throw EnvelopeException(QStringLiteral("entropy is ") + QString::number(entropy.size()) +
                                QStringLiteral(" bytes, want ") + QString::number(kEntropyBytes));
    if (!wordlistLoaded())
        throw notLoaded();
    // 128 bits of entropy and 4 of checksum, read 11 at a time.
    const int checksum = checksumBits(entropy).toInt(nullptr, 2);
    QStringList words;
    for (int w = 0; w < kPhraseWords; ++w) {
        int index = 0;
        // Word 0 takes byte 0 and the top three bits of byte 1: bytes 0x01 0x40 give 00000001010,
        // position 10. Word 11 covers bits 121 to 131, which are seven bits of entropy and then
        // the checksum from its high bit (shift 3) to its low bit (shift 0). Eleven bits reach
        // 2047 at most, so the lookup stays inside the list.
        for (int bit = w * 11; bit < w * 11 + 11; ++bit) {
            const int value =
                bit < 128 ? (entropy.data()[bit / 8] >> (7 - bit % 8)) & 1 : (checksum >> (131 - bit)) & 1;
            index = index << 1 | value;
        }
        words << list().words.at(index);
    }
    return words.join(QLatin1Char(' '));
}

std::pair<SecretBytes, QString> generatePhrase()
{
    SecretBytes entropy = randomSecret(kEntropyBytes);
    // The phrase is made before the entropy is moved out, because a moved-from secret is empty.
    QString phrase = entropyToPhrase(entropy);
    return {std::move(entropy), std::move(phrase)};
}

QString normalizePhrase(const QString &text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return text.trimmed().toLower().split(blanks, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

PhraseValidation validatePhrase(const QString &text)
{
    if (!wordlistLoaded())
        throw notLoaded();
    const QStringList words = normalizePhrase(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    PhraseValidation result;
    if (words.size() != kPhraseWords) {
        result.error = PhraseError::wrongLength;
        return result;
    }
    const QHash<QString, int> &index = list().index;
    // Collects the unknown words before giving up, so the caller can point at all of them at once.
    for (const QString &word : words)
        if (!index.contains(word))
            result.unknownWords << word;
    if (!result.unknownWords.isEmpty()) {
        result.error = PhraseError::unknownWord;
        return result;
    }
    SecretBytes entropy(kEntropyBytes);
    QString checksum;
    for (int w = 0; w < kPhraseWords; ++w) {
        // The reverse of entropyToPhrase: bit 10 of a position is the earliest in the stream. The
        // OR below relies on the buffer starting out as zeros.
        const int value = index.value(words.at(w));
        for (int b = 10; b >= 0; --b) {
            const int bit = w * 11 + (10 - b);
            const int v = (value >> b) & 1;
            if (bit < 128)
                entropy.data()[bit / 8] = static_cast<unsigned char>(entropy.data()[bit / 8] | (v << (7 - bit % 8)));
            else
                checksum += QLatin1Char(v ? '1' : '0');
        }
    }
    // Four bits catch a wrong word or order in about 15 of 16 cases, so a match does not prove
    // that the phrase is the intended one.
    if (!constantTimeEquals(checksum, checksumBits(entropy))) {
        result.error = PhraseError::badChecksum;
        return result;
    }
    result.entropy = std::move(entropy);
    return result;
}

} // namespace crypto
