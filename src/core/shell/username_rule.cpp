#include "core/shell/username_rule.h"

#include <QRegularExpression>

#include "core/l10n/translations.h"

namespace {
constexpr qsizetype kMinLength = 3;
constexpr qsizetype kMaxLength = 32;

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
}
} // namespace

std::optional<QString> usernameFieldErrorKey(const QString &text)
{
    // \z, not $: PCRE's $ also matches before a final newline.
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9._-]+\\z"));
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QStringLiteral("enter_username");
    if (name.size() < kMinLength)
        return QStringLiteral("username_too_short");
    if (name.size() > kMaxLength)
        return QStringLiteral("username_too_long");
    bool invalid = !allowed.match(name).hasMatch() || isSeparator(name.front()) || isSeparator(name.back());
    for (qsizetype i = 1; !invalid && i < name.size(); ++i)
        invalid = isSeparator(name.at(i - 1)) && isSeparator(name.at(i));
    if (invalid)
        return QStringLiteral("username_invalid_chars");
    return std::nullopt;
}

std::optional<QString> usernameFieldError(const QString &text)
{
    const auto key = usernameFieldErrorKey(text);
    if (!key)
        return std::nullopt;
    return i18n::tr(*key);
}
