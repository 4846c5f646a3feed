#pragma once
// Date formatting data of the nine UI languages. Arabic dates use the Western digits 0-9.
#include <QLocale>
#include <QString>
#include <qcoro/qcorotask.h>

namespace date_formats {

// Start-up: prepares the locale of each UI language; fails when one of them is missing.
QCoro::Task<> initDateFormats();
bool initialized();

// The locale that formats dates for a language code (en, pl, ...).
QLocale localeFor(const QString &languageCode);
// Arabic-Indic and Eastern Arabic-Indic digits replaced by 0-9.
QString westernDigits(const QString &text);
// A date or time formatted in `languageCode` with `format`, digits made Western.
QString format(const QDateTime &when, const QString &format, const QString &languageCode);

void resetForTesting();

} // namespace date_formats
