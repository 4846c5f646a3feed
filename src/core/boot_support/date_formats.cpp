/*
 * Keeps one process-wide table from language code to QLocale, filled by initDateFormats and read
 * by localeFor. Formatting goes through that lookup and then turns the digits Western.
 */
#include "core/boot_support/date_formats.h"

#include <QDateTime>
#include <QHash>

#include <stdexcept>

#include "core/l10n/translations.h"

namespace {

// A cache of the system's locale data: the same for every context.
QHash<QString, QLocale> &locales()
{
    static QHash<QString, QLocale> table;
    return table;
}

} // namespace

QCoro::Task<> date_formats::initDateFormats()
{
    QHash<QString, QLocale> table;
    for (const i18n::Language &language : i18n::supportedLanguages()) {
        const QLocale locale(language.dateLocale);
        // QLocale falls back to the C locale for a name it does not know, so C here means the data
        // is missing.
        if (locale.language() == QLocale::C)
            throw std::runtime_error("no date formats for " + language.code.toStdString());
        table.insert(language.code, locale);
    }
    // The table is replaced only once it is complete; a throw above leaves the former one as it
    // was.
    locales() = std::move(table);
    co_return;
}

bool date_formats::initialized()
{
    return !locales().isEmpty();
}

QLocale date_formats::localeFor(const QString &languageCode)
{
    // An unknown code, or a call before the table is filled, gets US English.
    return locales().value(languageCode, QLocale(QLocale::English, QLocale::UnitedStates));
}

QString date_formats::westernDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Both digit blocks run in order from zero, so the offset is the digit: U+0663 minus
        // U+0660 is 3, giving '3'.
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(char16_t(u'0' + (u - 0x0660)));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(char16_t(u'0' + (u - 0x06F0)));
    }
    return out;
}

QString date_formats::format(const QDateTime &when, const QString &format, const QString &languageCode)
{
    return westernDigits(localeFor(languageCode).toString(when, format));
}

void date_formats::resetForTesting()
{
    locales().clear();
}
