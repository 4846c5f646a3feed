/*
 * Runs two clan dialogs as coroutines that keep the UI running while they wait. Anchor, session
 * and controller come in as QPointers because each can be destroyed before the coroutine resumes;
 * giveClanTag therefore tests its own again after the choice. A shared helper builds the titled
 * frame, the coroutine fills it, waits for it to end and then deletes it through a guard. What
 * giveClanTag learns from its dialog is one server, and that server's settings are opened next.
 */
#include "features/voice/activities/quorin_world/quorin_world_clans.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/activities/quorin_world_clans.h"
#include "core/api/token_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/l10n/translations.h"
#include "features/cosmetics/clan_tag_picker.h"
#include "features/server_settings/open_settings.h"
#include "features/server_settings/server_settings_dialog.h"
#include "kit/controls/dialogs/dialog_wait.h"

namespace quorin_world_view {

namespace {

// The layout is a QVBoxLayout that holds just the title so far. Both callers cast dialog->layout()
// back to that type without a check, so a different layout here would break them.
QDialog *titledDialog(QWidget *parent, const QString &titleKey, const QString &name)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(i18n::tr(titleKey));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(i18n::tr(titleKey), dialog);
    QFont big = title->font();
    big.setPixelSize(18);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);
    return dialog;
}

} // namespace

QCoro::Task<> wearClan(QPointer<QWidget> anchor, QPointer<SessionContext> session)
{
    if (!anchor || !session)
        co_return;
    QDialog *dialog = titledDialog(anchor->window(), QStringLiteral("quorin_world_wear_clan"),
                                   QStringLiteral("quorin_world_wear_clan"));
    dialog->setFixedWidth(420);
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    column->addWidget(new cosmetics::ClanTagPicker(*session, std::nullopt, false, dialog));
    auto *close = new QPushButton(i18n::tr(QStringLiteral("close")), dialog);
    close->setObjectName(QStringLiteral("close"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addWidget(close, 0, Qt::AlignRight);
    // The dialog is a child of the anchor's window and can be destroyed with it during the wait,
    // so it is deleted afterwards only if the guard still points to it.
    QPointer<QDialog> guard(dialog);
    co_await dialogs::openAndWait(dialog);
    if (guard)
        guard->deleteLater();
}

QCoro::Task<> giveClanTag(QPointer<QWidget> anchor, QPointer<HomeController> controller)
{
    if (!anchor || !controller)
        co_return;
    const QList<Server> servers =
        activities::untaggedServersOfMine(controller->state().servers, controller->app().tokens().currentUserId());
    if (servers.isEmpty())
        co_return;
    std::optional<Server> chosen;
    if (servers.size() == 1) {
        chosen = servers.front();
    } else {
        QDialog *dialog = titledDialog(anchor->window(), QStringLiteral("quorin_world_give_clan_tag_which"),
                                       QStringLiteral("quorin_world_give_clan_tag"));
        auto *column = static_cast<QVBoxLayout *>(dialog->layout());
        // Shared by this coroutine and the click handlers. It stays empty when the dialog closes
        // without a choice, and the check below then ends the function.
        auto picked = std::make_shared<std::optional<Server>>();
        for (const Server &s : servers) {
            auto *entry = new QPushButton(s.name(), dialog);
            entry->setObjectName(QStringLiteral("quorin_world_give_clan_tag_") + s.id());
            entry->setFlat(true);
            entry->setStyleSheet(QStringLiteral("text-align: left;"));
            // The server is captured by value since the click comes long after the loop variable
            // is gone. It is stored before accept(), because accepting ends the wait that reads
            // it.
            QObject::connect(entry, &QPushButton::clicked, dialog, [dialog, picked, s] {
                *picked = s;
                dialog->accept();
            });
            column->addWidget(entry);
        }
        QPointer<QDialog> guard(dialog);
        co_await dialogs::openAndWait(dialog);
        if (guard)
            guard->deleteLater();
        chosen = *picked;
    }
    // Time may have passed in the dialog, so anchor and controller are tested again before they
    // are used.
    if (!chosen || !anchor || !controller)
        co_return;
    // The settings reload the server list after a change, so a new tag is known at once.
    QPointer<ServerSettingsDialog> settings = server_settings::openFromHome(anchor, *controller, *chosen);
    // Only a visible dialog is waited for: one that has already closed would not emit finished for
    // this wait.
    if (settings && settings->isVisible())
        co_await qCoro(settings.data(), &QDialog::finished);
}

} // namespace quorin_world_view
