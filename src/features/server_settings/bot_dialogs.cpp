#include "features/server_settings/bot_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/l10n/translations.h"
#include "core/server_settings/bot_rules.h"
#include "core/theme/app_colors.h"
#include "core/utils/permissions/permissions.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/theme/style_roles.h"

namespace server_settings {

namespace {
constexpr int kDialogWidth = 420; // px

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

QCoro::Task<std::optional<Json>> pickBot(QWidget *parent, QList<Json> bots, QSet<QString> ownIds)
{
    QDialog *dialog = newDialog(parent, QStringLiteral("bot_picker"), i18n::tr("bot_picker_title"));
    auto *list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("bot_picker_list"));
    for (const Json &bot : bots) {
        QString label = botName(bot);
        if (ownIds.contains(botId(bot)))
            label += QStringLiteral(" · ") + i18n::tr("bot_picker_own");
        list->addItem(label);
    }
    dialog->layout()->addWidget(list);
    auto *buttons = new QDialogButtonBox(dialog);
    addButton(dialog, buttons, QStringLiteral("cancel"), false);
    QPushButton *add = addButton(dialog, buttons, QStringLiteral("add"), true);
    add->setEnabled(false);
    QObject::connect(list, &QListWidget::currentRowChanged, add, [add](int row) { add->setEnabled(row >= 0); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog, &QDialog::accept);
    dialog->layout()->addWidget(buttons);

    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (!open)
        co_return std::nullopt;
    const int row = list->currentRow();
    open->deleteLater();
    if (result != QDialog::Accepted || row < 0 || row >= bots.size())
        co_return std::nullopt;
    co_return bots.at(row);
}

QCoro::Task<std::optional<BotPermissionsChoice>> askBotPermissions(QWidget *parent, QString botName,
                                                                   qint64 requested, bool offgrid,
                                                                   std::optional<qint64> granted)
{
    QDialog *dialog = newDialog(parent, QStringLiteral("bot_permissions"),
                                i18n::trArgs("bot_permissions_title", {{QStringLiteral("name"), botName}}));
    const QList<qint64> offered = offeredBotBits(requested, offgrid);
    QList<QPointer<QCheckBox>> boxes;
    if (offered.isEmpty()) {
        auto *none = new QLabel(i18n::tr("bot_permissions_none"), dialog);
        none->setWordWrap(true);
        dialog->layout()->addWidget(none);
    }
    for (const qint64 bit : offered) {
        auto *box = new QCheckBox(permissions::permissionName(bit), dialog);
        box->setObjectName(QStringLiteral("bot_bit_%1").arg(bit));
        box->setProperty("bit", QVariant::fromValue(bit));
        // A new install grants what the bot asks for; an edit starts from what it holds.
        box->setChecked(granted ? (*granted & bit) != 0 : true);
        dialog->layout()->addWidget(box);
        boxes << box;
    }
    auto *buttons = new QDialogButtonBox(dialog);
    addButton(dialog, buttons, QStringLiteral("cancel"), false);
    addButton(dialog, buttons, QStringLiteral("save"), true);
    dialog->layout()->addWidget(buttons);

    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (!open || result != QDialog::Accepted) {
        if (open)
            open->deleteLater();
        co_return std::nullopt;
    }
    qint64 bits = 0;
    for (const QPointer<QCheckBox> &box : boxes)
        if (box && box->isChecked())
            bits |= box->property("bit").toLongLong();
    open->deleteLater();
    if (offered.isEmpty())
        co_return BotPermissionsChoice{};
    co_return BotPermissionsChoice{bits};
}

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
    QPointer<QDialog> open(dialog);
    auto showing = dialogs::openAndWait(dialog);
    const int result = co_await std::move(showing);
    if (open)
        open->deleteLater();
    co_return result == QDialog::Accepted;
}

} // namespace server_settings
