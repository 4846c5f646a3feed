#include "features/composer/composer_plus_menu.h"

#include <QMenu>
#include <QToolButton>

#include "core/l10n/translations.h"
#include "features/composer/message_input.h"

void openPlusMenu(MessageInput &input, QToolButton &plus)
{
    const MessageInputHandlers &h = input.handlers();
    if (!h.onPickFile || !h.onCreatePoll) {
        if (h.onPickFile)
            h.onPickFile();
        else if (h.onCreatePoll)
            h.onCreatePoll();
        return;
    }
    QPointer<MessageInput> self(&input);
    auto *menu = new QMenu(&input);
    menu->setObjectName(QStringLiteral("composer_plus_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(i18n::tr(QStringLiteral("add_file")), &input,
                    [self] {
                        if (self && self->handlers().onPickFile)
                            self->handlers().onPickFile();
                    })
        ->setObjectName(QStringLiteral("add_file"));
    menu->addAction(i18n::tr(QStringLiteral("create_poll")), &input,
                    [self] {
                        if (self && self->handlers().onCreatePoll)
                            self->handlers().onCreatePoll();
                    })
        ->setObjectName(QStringLiteral("create_poll"));
    menu->popup(plus.mapToGlobal(QPoint(0, -menu->sizeHint().height())));
}
