/*
 * Holds the spell-check switch, a process-wide table of Hunspell dictionaries by language, and the
 * word scan that finds misspellings. A configuration request reads the switch first, then asks
 * SpellChecker for the current language, either blocking or through a worker thread. Both routes
 * meet in one mutex-guarded table of futures, so a finished or running load is reused, and a
 * language without a dictionary is remembered as null. Checks encode each word for the dictionary
 * and call Hunspell under that dictionary's own mutex. The task versions run the same synchronous
 * code on a worker with a copy of the checker, which shares the loaded dictionary.
 */
#include "core/spell_check/spell_check.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <hunspell/hunspell.h>

#include "core/base/preferences.h"
#include "core/l10n/translations.h"
#include "core/utils/misc/prefs_put.h"

// ---- the switch -------------------------------------------------------------------------------

namespace {
// Returns the owning pointer itself rather than the notifier, so that resetForTesting() can swap
// in a new one. A reference taken from enabled() before such a swap no longer points to a live
// notifier.
std::unique_ptr<reactive::ValueNotifier<bool>> &enabledSlot()
{
    static auto notifier = std::make_unique<reactive::ValueNotifier<bool>>(true);
    return notifier;
}
} // namespace

reactive::ValueNotifier<bool> &SpellCheck::enabled()
{
    return *enabledSlot();
}

void SpellCheck::load(const Preferences &prefs)
{
    const std::optional<Json> stored = prefs.value(QString::fromLatin1(kPreferenceKey));
    // A stored value that is not a boolean counts as absent, so it also turns the switch on.
    enabled().set(stored && stored->is_boolean() ? stored->get<bool>() : true);
}

bool SpellCheck::setEnabled(Preferences &prefs, bool value)
{
    enabled().set(value);
    // A failed write keeps the value for this run only.
    return PrefsPut::putBool(prefs, QString::fromLatin1(kPreferenceKey), value);
}

namespace {
// Turns a null checker into an empty optional, so a configuration built here holds a usable
// checker.
std::optional<SpellCheckConfiguration> configurationOf(std::shared_ptr<SpellChecker> checker)
{
    if (!checker)
        return std::nullopt;
    return SpellCheckConfiguration{std::move(checker)};
}
} // namespace

std::optional<SpellCheckConfiguration> SpellCheck::configuration()
{
    if (!enabled().value())
        return std::nullopt;
    return configurationOf(SpellChecker::forLanguage(i18n::currentLanguage()));
}

// The two optionals answer different questions. An empty outer one means the dictionary is not
// loaded yet; a filled outer one with an empty inner one means the answer is known and there is no
// checker.
std::optional<std::optional<SpellCheckConfiguration>> SpellCheck::readyConfiguration()
{
    // The typed empty value matters: it fills the outer optional, whereas a plain std::nullopt
    // would report "not yet" and leave the caller waiting for a load that is not wanted.
    if (!enabled().value())
        return std::optional<SpellCheckConfiguration>();
    const QString language = i18n::currentLanguage();
    if (!SpellChecker::isLoaded(language))
        return std::nullopt;
    // Table entries are not removed, so after isLoaded() has returned true this call finds a
    // finished future and does not block.
    return configurationOf(SpellChecker::forLanguage(language));
}

QCoro::Task<std::optional<SpellCheckConfiguration>> SpellCheck::loadConfiguration()
{
    if (!enabled().value())
        co_return std::nullopt;
    co_return configurationOf(co_await SpellChecker::loadForLanguage(i18n::currentLanguage()));
}

void SpellCheck::resetForTesting()
{
    enabledSlot() = std::make_unique<reactive::ValueNotifier<bool>>(true);
}

namespace {

// Combining marks count as word characters, so a letter written as base plus accent does not split
// its word. Both apostrophe forms count too, which keeps "don't" whole; checkNow() trims those at
// the edges.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('\'') || c == QChar(0x2019) || c.isMark();
}
} // namespace

// Owns one Hunspell object and knows the encoding its dictionary expects. Copies of a SpellChecker
// share it through shared_ptr, and the last one to go destroys it.
struct SpellChecker::Handle
{
    Hunhandle *handle = nullptr;
    QString encoding;
    // One Hunspell object must not be used by two threads at once.
    mutable QMutex mutex;

    ~Handle()
    {
        if (handle)
            Hunspell_destroy(handle);
    }

    // Converts a word to the dictionary's bytes. An encoding name Qt does not know falls back to
    // UTF-8, and decode() makes the same choice, so the two must change together.
    QByteArray encode(const QString &word) const
    {
        if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
            return word.toUtf8();
        QStringEncoder encoder(encoding.toLatin1().constData());
        if (!encoder.isValid())
            return word.toUtf8();
        // Calling the encoder only describes the conversion; storing it in a QByteArray performs
        // it. That has to happen before hasError() is asked.
        QByteArray out = encoder(word);
        // A word the dictionary's encoding cannot hold is left unchecked.
        return encoder.hasError() ? QByteArray() : out;
    }
    QString decode(const char *text) const
    {
        if (encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(text);
        QStringDecoder decoder(encoding.toLatin1().constData());
        return decoder.isValid() ? QString(decoder(QByteArray(text))) : QString::fromUtf8(text);
    }
};

SpellChecker::SpellChecker(std::shared_ptr<Handle> handle, QString name)
    : m_handle(std::move(handle)), m_name(std::move(name))
{}

SpellChecker::~SpellChecker() = default;

QStringList SpellChecker::dictionaryDirs()
{
    return {QStringLiteral("/usr/share/hunspell"), QStringLiteral("/usr/share/myspell"),
            QStringLiteral("/usr/share/myspell/dicts")};
}

std::shared_ptr<SpellChecker> SpellChecker::fromFiles(const QString &affPath, const QString &dicPath)
{
    if (!QFileInfo::exists(affPath) || !QFileInfo::exists(dicPath))
        return nullptr;
    auto handle = std::make_shared<Handle>();
    // The handle already sits in its shared owner here, so every return below releases it through
    // ~Handle().
    handle->handle = Hunspell_create(QFile::encodeName(affPath).constData(), QFile::encodeName(dicPath).constData());
    if (!handle->handle)
        return nullptr;
    const char *encoding = Hunspell_get_dic_encoding(handle->handle);
    handle->encoding = encoding ? QString::fromLatin1(encoding) : QStringLiteral("UTF-8");
    // The constructor is private, which rules out make_shared. The name is the file name without
    // its last suffix: "en_US.dic" gives "en_US".
    return std::shared_ptr<SpellChecker>(new SpellChecker(std::move(handle), QFileInfo(dicPath).completeBaseName()));
}

namespace {
// Dictionaries by language: loaded or loading, each once.
struct Dictionaries
{
    QMutex mutex;
    QHash<QString, QFuture<std::shared_ptr<SpellChecker>>> byLanguage;
};

Dictionaries &dictionaries()
{
    static Dictionaries d;
    return d;
}

std::shared_ptr<SpellChecker> findDictionary(const QString &language);
} // namespace

// Loads on the calling thread if nobody has asked for this language before. The table lock is
// released while files are read, so requests for other languages are not held up.
std::shared_ptr<SpellChecker> SpellChecker::forLanguage(const QString &language)
{
    Dictionaries &d = dictionaries();
    QMutexLocker lock(&d.mutex);
    auto it = d.byLanguage.constFind(language);
    if (it == d.byLanguage.constEnd()) {
        lock.unlock();
        std::shared_ptr<SpellChecker> checker = findDictionary(language);
        // The lookup is repeated because other threads may have changed the table while it was
        // unlocked, which can also invalidate the old iterator.
        lock.relock();
        // A worker may have finished the same language meanwhile: the first one kept wins.
        it = d.byLanguage.constFind(language);
        if (it == d.byLanguage.constEnd())
            it = d.byLanguage.insert(language, QtFuture::makeReadyFuture(std::move(checker)));
    }
    // Copies the future so that the wait in result() happens without the table lock. A null result
    // is stored like any other, so a failed search is not run again.
    QFuture<std::shared_ptr<SpellChecker>> future = *it;
    lock.unlock();
    return future.result();
}

bool SpellChecker::isLoaded(const QString &language)
{
    Dictionaries &d = dictionaries();
    QMutexLocker lock(&d.mutex);
    const auto it = d.byLanguage.constFind(language);
    return it != d.byLanguage.constEnd() && it->isFinished();
}

// Takes the language by value because a coroutine outlives the call that started it, and a
// reference parameter could dangle after the first suspension.
QCoro::Task<std::shared_ptr<SpellChecker>> SpellChecker::loadForLanguage(QString language)
{
    Dictionaries &d = dictionaries();
    QFuture<std::shared_ptr<SpellChecker>> future;
    {
        // Lookup and insert share one lock, so two callers cannot both start a load. The scope
        // ends before co_await, which keeps the mutex from being held across a suspension.
        QMutexLocker lock(&d.mutex);
        auto it = d.byLanguage.constFind(language);
        if (it == d.byLanguage.constEnd())
            it = d.byLanguage.insert(language, QtConcurrent::run(findDictionary, language));
        future = *it;
    }
    if (!future.isFinished())
        co_await future;
    // Reads the result without taking it out, since the table and other callers share this future.
    co_return future.result();
}

namespace {
// Builds a list of names from best to worst and returns the first that loads, or null. It touches
// no shared state, so it may run on a worker without the table lock. For "pt-BR" the order is
// pt_BR, pt_PT, any other pt_*.dic found, en_US, en_GB.
std::shared_ptr<SpellChecker> findDictionary(const QString &language)
{
    std::shared_ptr<SpellChecker> checker;
    QString code = language;
    code.replace(QLatin1Char('-'), QLatin1Char('_'));
    const QString lang = code.section(QLatin1Char('_'), 0, 0).toLower();
    // The exact dictionary, then any of the language, then English.
    QStringList wanted{code, lang + QLatin1Char('_') + lang.toUpper()};
    const QStringList english{QStringLiteral("en_US"), QStringLiteral("en_GB")};
    for (const QString &dir : SpellChecker::dictionaryDirs()) {
        // Names already in the list may be added again. That costs only another failed attempt,
        // because the first success ends the search.
        for (const QString &dic : QDir(dir).entryList({lang + QStringLiteral("_*.dic")}, QDir::Files, QDir::Name))
            wanted << QFileInfo(dic).completeBaseName();
    }
    wanted << english;
    // Names are the outer loop, so a better match in a later folder beats a poorer match in the
    // first one.
    for (const QString &name : std::as_const(wanted)) {
        for (const QString &dir : SpellChecker::dictionaryDirs()) {
            const QString base = QDir(dir).filePath(name);
            checker = SpellChecker::fromFiles(base + QStringLiteral(".aff"), base + QStringLiteral(".dic"));
            if (checker)
                break;
        }
        if (checker)
            break;
    }
    return checker;
}
} // namespace

bool SpellChecker::isCorrect(const QString &word) const
{
    // Empty bytes mean an empty word or one the encoding cannot hold; both are reported as
    // correct. Encoding is done before locking to keep the lock short.
    const QByteArray bytes = m_handle->encode(word);
    if (bytes.isEmpty())
        return true;
    QMutexLocker lock(&m_handle->mutex);
    return Hunspell_spell(m_handle->handle, bytes.constData()) != 0;
}

// Walks the text run by run and returns positions in the original string. In "say 'helo' 2nd" the
// run from 4 to 10 is trimmed to 5 to 9, giving start 5 and length 4 if "helo" is unknown; "2nd"
// is skipped because it holds a digit.
QList<Misspelling> SpellChecker::checkNow(const QString &text) const
{
    QList<Misspelling> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (!isWordChar(text.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        bool hasDigit = false;
        while (end < n && isWordChar(text.at(end))) {
            hasDigit = hasDigit || text.at(end).isDigit();
            ++end;
        }
        // Apostrophes around a word are quotation marks, not part of it.
        qsizetype start = i;
        qsizetype stop = end;
        // A run made only of apostrophes or marks is trimmed to nothing here, and the stop > start
        // test below drops it.
        while (start < stop && !text.at(start).isLetterOrNumber())
            ++start;
        while (stop > start && !text.at(stop - 1).isLetterOrNumber())
            --stop;
        if (stop > start && !hasDigit && !isCorrect(text.mid(start, stop - start)))
            out.append({start, stop - start});
        // Continues after the untrimmed run. The run has at least one character, so the loop moves
        // forward each time.
        i = end;
    }
    return out;
}

QStringList SpellChecker::suggestNow(const QString &word) const
{
    const QByteArray bytes = m_handle->encode(word);
    if (bytes.isEmpty())
        return {};
    // Held until the list is freed, because suggesting and freeing both use the same Hunspell
    // object.
    QMutexLocker lock(&m_handle->mutex);
    char **list = nullptr;
    const int count = Hunspell_suggest(m_handle->handle, &list, bytes.constData());
    QStringList out;
    // decode() copies each suggestion into a QString, so the strings outlive the C list freed
    // below.
    for (int k = 0; k < count; ++k)
        out << m_handle->decode(list[k]);
    if (list)
        Hunspell_free_list(m_handle->handle, &list, count);
    return out;
}

namespace {
// Receives the checker and text by value, so the job depends on nothing owned by the caller.
QList<Misspelling> checkOn(std::shared_ptr<const SpellChecker> checker, QString text)
{
    return checker->checkNow(text);
}
QStringList suggestOn(std::shared_ptr<const SpellChecker> checker, QString word)
{
    return checker->suggestNow(word);
}
} // namespace

QCoro::Task<QList<Misspelling>> SpellChecker::check(QString text) const
{
    // The worker holds its own copy of this checker (and its dictionary) until it is done.
    auto self = std::make_shared<const SpellChecker>(*this);
    QFuture<QList<Misspelling>> future = QtConcurrent::run(checkOn, self, std::move(text));
    co_return co_await std::move(future);
}

QCoro::Task<QStringList> SpellChecker::suggest(QString word) const
{
    auto self = std::make_shared<const SpellChecker>(*this);
    QFuture<QStringList> future = QtConcurrent::run(suggestOn, self, std::move(word));
    co_return co_await std::move(future);
}
