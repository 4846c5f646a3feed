#include "core/utils/text/poll_draft.h"

#include "core/utils/text/text_basics.h"

PollDraft PollDraft::parse(const QString &arguments)
{
    PollDraft draft;
    const QStringList parts = arguments.split(QLatin1Char('|'));
    draft.question = text::trimmed(parts.value(0));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString option = text::trimmed(parts.at(i));
        if (!option.isEmpty())
            draft.options.append(option);
    }
    return draft;
}
