/*
 * Asks the yes-or-no question shown before a bot is removed from a server. One helper builds the
 * dialog with its column layout, another adds buttons that end the dialog accepted or rejected,
 * and the coroutine fills in the text, waits for the answer and turns it into a bool.
 */
#include "features/server_settings/bot_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kDialogWidth = 420; // px

// The column becomes the dialog's layout, so callers append through dialog->layout(). With an
// empty title no heading label is made and the first widget added tops the dialog.
QDialog *newDialog(QWidget *parent, const QString &name, const QString &title)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(kDialogWidth);
    auto *column = new QVBoxLayout(dialog);
    if (!title.isEmpty()) {
        auto *heading = new QLabel(title, dialog);
        heading->setTextFormat(Qt::PlainText);
        QFont f = heading->font();
        f.setBold(true);
        heading->setFont(f);
        column->addWidget(heading);
    }
    return dialog;
}

// One key serves as both translation key and object name, so renaming it changes the label lookup
// and what the button is found by.
QPushButton *addButton(QDialog *dialog, QDialogButtonBox *buttons, const QString &key, bool accepts)
{
    QPushButton *b = buttons->addButton(i18n::tr(key), accepts ? QDialogButtonBox::AcceptRole
                                                               : QDialogButtonBox::RejectRole);
    b->setObjectName(key);
    setButtonVariant(b, ButtonVariant::text);
    QObject::connect(b, &QPushButton::clicked, dialog, accepts ? &QDialog::accept : &QDialog::reject);
    return b;
}
} // namespace

QCoro::Task<bool> confirmBotRemoval(QWidget *parent)
{
    QDialog *dialog = newDialog(parent, QStringLiteral("bot_remove_dialog"), QString());
    auto *text = new QLabel(i18n::tr("bot_remove_from_server_confirm"), dialog);
    text->setWordWrap(true);
    dialog->layout()->addWidget(text);
    auto *buttons = new QDialogButtonBox(dialog);
    addButton(dialog, buttons, QStringLiteral("cancel"), false);
    QPushButton *remove = addButton(dialog, buttons, QStringLiteral("remove"), true);
    remove->setStyleSheet(QStringLiteral("color: %1").arg(AppColors::danger().name()));
    dialog->layout()->addWidget(buttons);
    // The parent may delete the dialog while the coroutine is suspended; the guarded pointer keeps
    // deleteLater off a dangling address.
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (open)
        open->deleteLater();
    // Anything but Accepted, such as cancel or closing the window, counts as no.
    co_return result == QDialog::Accepted;
}

} // namespace server_settings
