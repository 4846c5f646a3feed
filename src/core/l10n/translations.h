#pragma once
// Every user-visible text is looked up by key in the table of the current language. English is
// always present; the other eight tables are loaded the first time their language is chosen and
// then kept for the life of the process.
//
// Always call these qualified (i18n::tr): inside a QObject subclass an unqualified `tr` is the
// class's own QObject::tr, which knows nothing of these tables.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_fwd.h"
#include "core/base/reactive.h"

class Preferences;

namespace i18n {

struct Language
{
    QString code;       // "en", "pl", ...
    QString name;       // as the language picker shows it, in the language itself
    QString dateLocale; // locale name for date formatting, "en_US", ...
};

// The nine languages in their fixed order (also the order of the supported locales).
const std::vector<Language> &supportedLanguages();
QStringList supportedLanguageCodes();
bool isSupportedLanguage(const QString &code);

// Placeholder values in insertion order: {{"count", "3"}, {"name", "Ada"}}.
using Args = std::vector<std::pair<QString, QString>>;

// The text of `key` in the current language, else in English, else the key itself.
QString tr(const QString &key);
// As tr, but `fallback` when no table holds the key.
QString trOr(const QString &key, const QString &fallback);
// Picks the plural variant from the "count" (or "n") argument, looks it up as tr does and fills
// every "{name}" placeholder, in the order of `args`. Values are inserted unchanged.
QString trArgs(const QString &key, const Args &args);
// Every text of the current language whose key starts with `prefix` (English where the current
// table lacks one), with the plural variants the current language has; ordered as English.
Json trWithPrefix(const QString &prefix);

// The plural form ("zero", "one", "two", "few", "many", "other") of `n` in language `code`.
QString pluralForm(const QString &code, qint64 n);

QString currentLanguage();
// Notifies listeners with the new code whenever the current language changes.
reactive::ValueNotifier<QString> &languageChanges();
// The locale name for date formatting of the current language ("en_US" for unknown codes).
QString getDateLocale();

// Loads the table of `code` when it is one of the eight loadable languages and not loaded yet.
// A table that fails to load is left out silently; a later call tries again.
QCoro::Task<> ensureLanguageLoaded(QString code);
bool isLanguageLoaded(const QString &code);
// Loads the table of `code`, then makes `code` current (even when the load failed or the code is
// not a supported one). Does not store the choice.
QCoro::Task<> setLanguage(QString code);
// Start-up: the "language" preference in `prefs`, else the device's language.
QCoro::Task<> loadLanguagePreference(const Preferences &prefs);

// The first of `preferredLocales` ("de-AT", "pt_BR", ...) whose language is supported, else "en".
QString detectDeviceLanguage(const QStringList &preferredLocales);
// The same over the operating system's preferred locales.
QString detectDeviceLanguage();

// Tests: back to a fresh process (English only, current "en"), and a replacement for the reader
// of a table's bytes (nullopt: the table cannot be read). An empty function restores the
// resources. English is always read from the resources.
void resetForTesting();
void setTableReaderForTesting(std::function<std::optional<QByteArray>(const QString &code)> reader);

} // namespace i18n
