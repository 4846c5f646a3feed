/*
 * Settles what pressing a link button does, which hint a select shows and which required form
 * fields are blank.
 */
#include "core/composer/components.h"

#include <QUrl>

#include "core/l10n/translations.h"
#include "core/utils/links/open_link.h"

namespace components {

LinkAction linkActionFor(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return LinkAction::none;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    // An address that strict parsing rejects is still copied.
    return parsed.isValid() && links::isOpenableLink(parsed) ? LinkAction::launch : LinkAction::copy;
}

QString selectHint(const SelectComponent &select)
{
    return select.placeholder().isEmpty() ? i18n::tr(QStringLiteral("interaction_select_hint")) : select.placeholder();
}

QSet<QString> missingRequired(const InteractionModal &modal, const QMap<QString, QString> &texts)
{
    QSet<QString> out;
    // An id with no entry in texts reads as an empty string, so an untouched required field is
    // reported too.
    for (const ModalField &f : modal.fields())
        if (f.required() && texts.value(f.customId()).trimmed().isEmpty())
            out.insert(f.customId());
    return out;
}

} // namespace components
