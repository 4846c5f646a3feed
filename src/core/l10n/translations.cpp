/*
 * Holds the program's translation tables and the current language, and answers text lookups from
 * them. A lookup tries the current language's table, then the English one, and ends at the key
 * itself or the caller's fallback. English is read on first use, while other tables are loaded by
 * the coroutines, which parse on a worker thread and store the result in the one process-wide
 * State. setLanguage loads first, then switches the language and then tells the listeners. A
 * generation number lets loads that were under way during a reset notice it and drop their result.
 */
#include "core/l10n/translations.h"

#include <QFile>
#include <QFuture>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "core/base/json.h"
#include "core/base/preferences.h"

// Resource initialisers of a static library are only linked in when something names them.
static void initTranslationResources()
{
    // The macro has to be used outside any namespace, which is why this function stands before
    // i18n.
    Q_INIT_RESOURCE(l10n);
}

namespace i18n {
namespace {

constexpr auto kLanguagePreference = "language";
constexpr auto kEnglish = "en";
constexpr auto kDefaultDateLocale = "en_US";

// One language's texts: the file's order is kept for trWithPrefix, the index serves lookups.
struct Table
{
    std::vector<std::pair<QString, QString>> entries;
    QHash<QString, QString> index;

    const QString *find(const QString &key) const
    {
        // The pointer goes into the index. Tables are not changed once they are stored, so it
        // stays good for as long as the table is kept.
        auto it = index.constFind(key);
        return it == index.constEnd() ? nullptr : &*it;
    }
};
using TablePtr = std::shared_ptr<const Table>;

struct State
{
    // Holds only tables that were loaded. The current language may be missing here, and lookups
    // then use English.
    QHash<QString, TablePtr> tables;
    QString current = QString::fromLatin1(kEnglish);
    std::unique_ptr<reactive::ValueNotifier<QString>> changes;
    // Replaces the resource files for tables loaded through startTableLoad; the English table that
    // englishTable reads does not go through it.
    std::function<std::optional<QByteArray>(const QString &)> reader;
    // Goes up with each reset. A coroutine notes it before waiting and gives up if it differs
    // afterwards.
    quint64 generation = 0;
};

const QRegularExpression &pluralVariantPattern()
{
    // Needs the dot and the end of the key: "files.one" is a plural variant, "one" and
    // "files.one.title" are not.
    static const QRegularExpression re(QStringLiteral("\\.(zero|one|two|few|many|other)$"));
    return re;
}

bool isPluralVariant(const QString &key)
{
    return pluralVariantPattern().match(key).hasMatch();
}

std::optional<QByteArray> readResourceTable(const QString &code)
{
    QFile file(QStringLiteral(":/l10n/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Parses a table file: one JSON object of key -> text. Entries that are not texts are skipped.
TablePtr parseTable(const QByteArray &bytes)
{
    auto parsed = json::parse(bytes);
    if (!parsed || !parsed->is_object())
        return nullptr;
    auto table = std::make_shared<Table>();
    table->entries.reserve(parsed->size());
    table->index.reserve(int(parsed->size()));
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        auto text = json::text(it.value());
        if (!text)
            continue;
        QString key = QString::fromStdString(it.key());
        // The first text of a key wins, which keeps the entries and the index in agreement.
        if (table->index.contains(key))
            continue;
        // The index takes its copy of the key before the next line moves it away.
        table->index.insert(key, *text);
        table->entries.emplace_back(std::move(key), *text);
    }
    return table;
}

// Process-wide: the translation tables shipped with the program and the language Qt draws in.
State &state()
{
    static std::unique_ptr<State> s = [] {
        // Runs once, before any table can be read, because every access to the tables goes through
        // this function.
        initTranslationResources();
        return std::make_unique<State>();
    }();
    return *s;
}

const Table &englishTable()
{
    State &s = state();
    auto it = s.tables.constFind(QString::fromLatin1(kEnglish));
    if (it != s.tables.constEnd())
        return **it;
    auto bytes = readResourceTable(QString::fromLatin1(kEnglish));
    TablePtr table = bytes ? parseTable(*bytes) : nullptr;
    // An unreadable English table is stored as an empty one. Callers can then rely on a reference,
    // and the file is not tried again on every lookup.
    if (!table)
        table = std::make_shared<Table>();
    s.tables.insert(QString::fromLatin1(kEnglish), table);
    return *table;
}

const Table *currentTable()
{
    State &s = state();
    if (s.current == QLatin1String(kEnglish))
        return &englishTable();
    auto it = s.tables.constFind(s.current);
    // Null means the current language has no table, which happens when setLanguage was given a
    // code that could not be loaded. Callers have to check for it.
    return it == s.tables.constEnd() ? nullptr : it->get();
}

const QString *lookup(const QString &key)
{
    if (const Table *table = currentTable())
        if (const QString *text = table->find(key))
            return text;
    return englishTable().find(key);
}

QString pluralKey(const QString &key, const Args &args)
{
    // "count" is looked for among all arguments before "n" is considered, whatever their order.
    const QString *value = nullptr;
    for (const auto &[name, v] : args)
        if (name == QLatin1String("count")) {
            value = &v;
            break;
        }
    if (!value)
        for (const auto &[name, v] : args)
            if (name == QLatin1String("n")) {
                value = &v;
                break;
            }
    if (!value)
        return key;
    bool ok = false;
    // Only whole numbers choose a plural form; a value such as "1.5" keeps the plain key.
    const qint64 n = value->trimmed().toLongLong(&ok);
    if (!ok)
        return key;
    const Table *table = currentTable();
    if (!table)
        return key;
    // In Polish, key "files" with count 5 becomes "files.many". The variant is searched in the
    // current table only, since the English forms do not fit another language's rules; if it is
    // missing, the plain key is used and may still fall back to English.
    const QString variant = key + QLatin1Char('.') + pluralForm(state().current, n);
    return table->find(variant) ? variant : key;
}

// Non-negative remainder, so that -1 mod 10 is 9.
qint64 mod(qint64 n, qint64 m)
{
    const qint64 r = n % m;
    return r < 0 ? r + m : r;
}

} // namespace

const std::vector<Language> &supportedLanguages()
{
    // The code names the table's resource file and selects the plural rules, so a new language
    // needs its file and perhaps a branch in pluralForm. Codes have to be lower case, as
    // detectDeviceLanguage compares them in that form.
    static const std::vector<Language> languages = {
        {QStringLiteral("en"), QStringLiteral("🇬🇧  English"), QStringLiteral("en_US")},
        {QStringLiteral("pl"), QStringLiteral("🇵🇱  Polski"), QStringLiteral("pl_PL")},
        {QStringLiteral("de"), QStringLiteral("🇩🇪  Deutsch"), QStringLiteral("de_DE")},
        {QStringLiteral("ru"), QStringLiteral("🇷🇺  Русский"), QStringLiteral("ru_RU")},
        {QStringLiteral("es"), QStringLiteral("🇪🇸  Español"), QStringLiteral("es_ES")},
        {QStringLiteral("fr"), QStringLiteral("🇫🇷  Français"), QStringLiteral("fr_FR")},
        {QStringLiteral("pt"), QStringLiteral("🇧🇷  Português"), QStringLiteral("pt_BR")},
        {QStringLiteral("tr"), QStringLiteral("🇹🇷  Türkçe"), QStringLiteral("tr_TR")},
        {QStringLiteral("ar"), QStringLiteral("العربية"), QStringLiteral("ar")},
    };
    return languages;
}

QStringList supportedLanguageCodes()
{
    QStringList codes;
    for (const Language &l : supportedLanguages())
        codes << l.code;
    return codes;
}

bool isSupportedLanguage(const QString &code)
{
    for (const Language &l : supportedLanguages())
        if (l.code == code)
            return true;
    return false;
}

QString tr(const QString &key)
{
    const QString *text = lookup(key);
    return text ? *text : key;
}

QString trOr(const QString &key, const QString &fallback)
{
    const QString *text = lookup(key);
    return text ? *text : fallback;
}

QString trArgs(const QString &key, const Args &args)
{
    QString text = tr(pluralKey(key, args));
    // Each occurrence of "{name}" is replaced. A placeholder without a matching argument stays in
    // the text.
    for (const auto &[name, value] : args)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), value);
    return text;
}

Json trWithPrefix(const QString &prefix)
{
    static const Table empty;
    const Table *current = currentTable();
    if (!current)
        current = &empty;
    Json out = Json::object();
    // The English table decides which plain keys are listed, so a key missing from the current
    // language still appears, with its English text.
    for (const auto &[key, text] : englishTable().entries) {
        if (!key.startsWith(prefix))
            continue;
        // English plural variants are left out unless the current language has them too, so that
        // the two languages' forms are not mixed.
        if (isPluralVariant(key) && !current->find(key))
            continue;
        out[key.toStdString()] = tr(key).toStdString();
    }
    // Adds the variants that English lacks, such as ".few" in Polish.
    for (const auto &[key, text] : current->entries)
        if (key.startsWith(prefix) && isPluralVariant(key))
            out[key.toStdString()] = text.toStdString();
    return out;
}

QString pluralForm(const QString &code, qint64 n)
{
    const qint64 mod10 = mod(n, 10);
    const qint64 mod100 = mod(n, 100);
    if (code == QLatin1String("ar")) {
        if (n == 0)
            return QStringLiteral("zero");
        if (n == 1)
            return QStringLiteral("one");
        if (n == 2)
            return QStringLiteral("two");
        // These ranges look at the last two digits: 103 is "few", 111 is "many", and 100 leaves 0
        // and falls to "other".
        if (mod100 >= 3 && mod100 <= 10)
            return QStringLiteral("few");
        if (mod100 >= 11 && mod100 <= 99)
            return QStringLiteral("many");
        return QStringLiteral("other");
    }
    // Shared by Polish and Russian: 2 to 4 and 22 to 24 qualify, while 12 to 14 and 112 to 114 do
    // not.
    const bool fewish = mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14);
    if (code == QLatin1String("pl")) {
        // Only 1 itself is "one" in Polish, so 21 is "many". Russian below goes by the last digit:
        // 21 is "one" and 11 is "many".
        if (n == 1)
            return QStringLiteral("one");
        return fewish ? QStringLiteral("few") : QStringLiteral("many");
    }
    if (code == QLatin1String("ru")) {
        if (mod10 == 1 && mod100 != 11)
            return QStringLiteral("one");
        return fewish ? QStringLiteral("few") : QStringLiteral("many");
    }
    return n == 1 ? QStringLiteral("one") : QStringLiteral("other");
}

QString currentLanguage()
{
    return state().current;
}

reactive::ValueNotifier<QString> &languageChanges()
{
    State &s = state();
    // Created on first request, starting with the language that is current at that moment.
    if (!s.changes)
        s.changes = std::make_unique<reactive::ValueNotifier<QString>>(s.current);
    return *s.changes;
}

QString getDateLocale()
{
    const QString current = state().current;
    for (const Language &l : supportedLanguages())
        if (l.code == current)
            return l.dateLocale;
    return QString::fromLatin1(kDefaultDateLocale);
}

bool isLanguageLoaded(const QString &code)
{
    // True even before the file is read, because englishTable loads it on demand.
    if (code == QLatin1String(kEnglish))
        return true;
    return state().tables.contains(code);
}

namespace {
// Reads the table's bytes on this thread and parses them on a worker; a table that cannot be read
// gives a finished future holding nothing.
QFuture<TablePtr> startTableLoad(const QString &code)
{
    std::optional<QByteArray> bytes;
    try {
        const auto &reader = state().reader;
        bytes = reader ? reader(code) : readResourceTable(code);
    } catch (...) {
        // A reader that throws is treated like a table that cannot be read.
        bytes.reset();
    }
    if (!bytes)
        return QtFuture::makeReadyFuture<TablePtr>(nullptr);
    // The worker owns its bytes and parseTable uses nothing else, so the shared state is not
    // touched from the other thread.
    return QtConcurrent::run([data = std::move(*bytes)] { return parseTable(data); });
}
} // namespace

QCoro::Task<> ensureLanguageLoaded(QString code)
{
    if (isLanguageLoaded(code) || !isSupportedLanguage(code))
        co_return;
    const quint64 generation = state().generation;
    const TablePtr table = co_await startTableLoad(code);
    State &s = state();
    // While this waited, a reset may have happened or another call may have stored the same table;
    // in both cases this result is dropped. A failed load stores nothing, so a later call tries
    // again.
    if (!table || s.generation != generation || s.tables.contains(code))
        co_return;
    s.tables.insert(code, table);
}

QCoro::Task<> setLanguage(QString code)
{
    const quint64 generation = state().generation;
    co_await ensureLanguageLoaded(code);
    if (state().generation != generation)
        co_return;
    // Switched only after the load, so that texts do not drop to English in between. A failed load
    // still switches the language, and lookups then find English texts. The notifier comes last,
    // so that its listeners already read the new language.
    state().current = code;
    languageChanges().set(code);
}

QCoro::Task<> loadLanguagePreference(const Preferences &prefs)
{
    // The preferences are read before the first wait, so the reference is not needed after that. A
    // stored code is used as it is, without a check against the supported languages.
    auto stored = prefs.string(QString::fromLatin1(kLanguagePreference));
    const QString code = stored ? *stored : detectDeviceLanguage();
    co_await setLanguage(code);
}

QString detectDeviceLanguage(const QStringList &preferredLocales)
{
    for (const QString &name : preferredLocales) {
        const QLocale locale(name);
        // QLocale turns a name it does not know into the C locale, which says nothing about the
        // user's language.
        if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
            continue;
        // The region is dropped and the first supported language wins: "nl_NL", "pt_PT", "de_DE"
        // gives "pt".
        const QString code = QLocale::languageToCode(locale.language()).toLower();
        if (isSupportedLanguage(code))
            return code;
    }
    return QString::fromLatin1(kEnglish);
}

QString detectDeviceLanguage()
{
    return detectDeviceLanguage(QLocale::system().uiLanguages());
}

void resetForTesting()
{
    State &s = state();
    // The notifier object outlives resets, so that a reference taken earlier stays valid.
    auto changes = std::move(s.changes);
    // Reader and generation have to be saved before the assignment below clears them. The higher
    // generation makes loads still under way discard their tables.
    auto reader = std::move(s.reader);
    const quint64 generation = s.generation + 1;
    s = State{};
    s.generation = generation;
    s.reader = std::move(reader);
    s.changes = std::move(changes);
    // Set after the fresh state is complete, so listeners hear of the return to English when
    // lookups already use it.
    if (s.changes)
        s.changes->set(s.current);
}

void setTableReaderForTesting(std::function<std::optional<QByteArray>(const QString &code)> reader)
{
    // Tables already loaded are not read again. An empty function brings back the resource files.
    state().reader = std::move(reader);
}

} // namespace i18n
