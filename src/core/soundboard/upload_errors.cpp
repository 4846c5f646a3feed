/*
 * Picks the translation key for a failed sound request and formats clip lengths. The exception
 * overload unwraps an ApiException and passes its status and text to the status overload, which
 * searches the lowercased text for known words.
 */
#include "core/soundboard/upload_errors.h"

#include <QStringList>

#include <cmath>

#include "core/api/api_errors.h"

namespace soundboard {

QString uploadErrorKey(qint64 status, const QString &errorText)
{
    const QString text = errorText.toLower();
    const auto has = [&text](const char *words) { return text.contains(QLatin1String(words)); };
    // The first match wins, so order matters: a text with both "emoji" and "name" yields the emoji
    // key.
    if (status == 400 || status == 413) {
        if (has("file size"))
            return QStringLiteral("soundboard_error_too_big");
        if (has("mp3"))
            return QStringLiteral("soundboard_error_format");
        if (has("5000 ms"))
            return QStringLiteral("soundboard_error_window");
        if (has("emoji"))
            return QStringLiteral("soundboard_error_emoji");
        if (has("name"))
            return QStringLiteral("soundboard_error_name");
        return QStringLiteral("soundboard_error_failed");
    }
    if (status == 403) {
        if (has("limit"))
            return QStringLiteral("soundboard_error_limit");
        // Compared whole, unlike its neighbours: a longer text that merely contains "timed_out"
        // goes on to the later tests.
        if (text == QLatin1String("timed_out"))
            return QStringLiteral("soundboard_timed_out");
        if (has("blocked"))
            return QStringLiteral("soundboard_blocked");
        return QStringLiteral("soundboard_no_permission");
    }
    if (status == 409)
        return QStringLiteral("soundboard_error_name_taken");
    return QStringLiteral("soundboard_error_failed");
}

QString uploadErrorKey(std::exception_ptr error)
{
    try {
        // Rethrowing a null exception_ptr is undefined, so null skips to the general key.
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return uploadErrorKey(e.status, e.error);
    } catch (...) {
    }
    return QStringLiteral("soundboard_error_failed");
}

QString soundboardSeconds(qint64 ms, const QString &language)
{
    static const QStringList comma{QStringLiteral("pl"), QStringLiteral("de"), QStringLiteral("ru"),
                                   QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("pt"),
                                   QStringLiteral("tr")};
    // QString::number always writes a point, whatever the locale: 1234 ms gives "1.2". Language
    // codes must match exactly, so "pt-BR" keeps the point.
    QString text = QString::number(double(ms) / 1000.0, 'f', 1);
    if (comma.contains(language))
        text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

} // namespace soundboard
