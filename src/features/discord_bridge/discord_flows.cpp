/*
 * Runs the user-facing flows of the bridge as coroutines: importing a guild, bridging one channel,
 * showing the status and disconnecting. The first two go through ensureConnected(), which links
 * the server if needed, before they open their own dialog. The window and the bridge may both
 * disappear during a wait, so each flow tests what it still needs when it resumes and ends quietly
 * if that is gone. Parameters are taken by value so that they live in the coroutine and not in the
 * caller.
 */
#include "discord_flows.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/bridge_services.h"
#include "core/l10n/translations.h"
#include "core/services/community/channel_service.h"
#include "core/services/discord_bridge/app_import_ops.h"
#include "features/discord_bridge/discord_channel_picker.h"
#include "features/discord_bridge/discord_dialogs.h"

namespace discord {
namespace {

QString orDiscord(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("Discord") : name;
}

QLabel *bodyLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    // Guild and channel names come from outside, so markup in them is shown as written and not
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Opens `dialog`, waits for its end and deletes it then. The window it hangs under may have
// taken it between its end and this frame's turn, so it is deleted only when it still exists.
QCoro::Task<int> runDialog(QDialog *dialog)
{
    QPointer<QDialog> alive(dialog);
    const int result = co_await dialogs::openAndWait(dialog);
    if (alive)
        alive->deleteLater();
    co_return result;
}

} // namespace

// Collects what the flows need from a session. The two callbacks run later, possibly after the
// session has ended, so they hold a guarded pointer: makeOps then returns null and channelName an
// empty string, and the flows handle both.
FlowDeps FlowDeps::forSession(SessionContext &session)
{
    FlowDeps deps;
    deps.bridge = &session.discordBridge();
    deps.timers = &session.app().timers();
    deps.clock = &session.app().clock();
    QPointer<SessionContext> owner(&session);
    deps.makeOps = [owner](const CommunityTarget &target) -> std::shared_ptr<DiscordImportOps> {
        if (!owner)
            return nullptr;
        return std::make_shared<AppImportOps>(importOpsServicesOf(*owner), target);
    };
    deps.channelName = [owner](const QString &channelId) {
        return owner ? owner->channels().knownChannelNames().value(channelId) : QString();
    };
    return deps;
}

// Returns true when the server is linked, either already or after the user has authorised it in
// the browser. Errors are shown here as a toast, so callers just stop on false.
QCoro::Task<bool> ensureConnected(QPointer<QWidget> context, FlowDeps deps, QString apiUrl, QString serverId,
                                  std::optional<QString> channelId)
{
    if (!deps.bridge || !deps.timers || !deps.clock)
        co_return false;
    auto connecting = deps.bridge->connect(apiUrl, serverId, channelId);
    const ConnectOutcome outcome = co_await std::move(connecting);
    if (!context || !deps.bridge)
        co_return false;
    if (outcome.error) {
        // The error is a translation key, not finished text.
        snack(context, i18n::tr(*outcome.error));
        co_return false;
    }
    // A guild name in the answer means the link already exists, so no waiting dialog is needed.
    if (outcome.guildName)
        co_return true;
    auto *wait = new DiscordWaitDialog(*deps.bridge, *deps.timers, *deps.clock, serverId,
                                       outcome.url.value_or(QString()), overlay::hostFor(context));
    const int result = co_await runDialog(wait);
    co_return result == QDialog::Accepted;
}

QCoro::Task<> startDiscordImport(QPointer<QWidget> context, FlowDeps deps, QString apiUrl, QString serverId)
{
    const bool linked = co_await ensureConnected(context, deps, apiUrl, serverId);
    if (!linked || !context || !deps.bridge)
        co_return;
    std::shared_ptr<DiscordImportOps> ops =
        deps.makeOps ? deps.makeOps(CommunityTarget::atUrl(apiUrl, serverId)) : nullptr;
    // Null when there is no factory or the session ended in the meantime; the import dialog uses
    // its operations without testing them, so it must not be opened then.
    if (!ops)
        co_return;
    auto *dialog = new DiscordImportDialog(*deps.bridge, ops, serverId, overlay::hostFor(context));
    co_await runDialog(dialog);
}

QCoro::Task<> startDiscordChannelBridge(QPointer<QWidget> context, FlowDeps deps, QString apiUrl, QString channelId,
                                        QString channelName, QString serverId)
{
    const bool linked = co_await ensureConnected(context, deps, apiUrl, serverId, channelId);
    if (!linked || !context || !deps.bridge)
        co_return;
    auto *picker =
        new DiscordChannelPicker(*deps.bridge, serverId, channelId, channelName, overlay::hostFor(context));
    // runDialog() is not used here because it schedules the picker's deletion itself, while the
    // chosen name has to be read first. The guard covers a picker that was deleted along with its
    // window.
    QPointer<DiscordChannelPicker> guard(picker);
    const int result = co_await dialogs::openAndWait(picker);
    const QString picked = guard ? guard->chosenName() : QString();
    if (guard)
        picker->deleteLater();
    // The toast appears only after a confirmed choice and needs the window to be there still.
    if (result != QDialog::Accepted || !context)
        co_return;
    snack(context, i18n::trArgs(QStringLiteral("discord_pick_done"),
                                {{QStringLiteral("channel"), channelName}, {QStringLiteral("discord"), picked}}));
}

// Asks the bridge for the link state and shows one of three bodies: not linked, linked without
// pairs, or one line for each pair. A failed request gives a toast and no dialog.
QCoro::Task<> showDiscordStatus(QPointer<QWidget> context, FlowDeps deps, QString serverId)
{
    if (!deps.bridge)
        co_return;
    auto checking = deps.bridge->status(serverId);
    const std::optional<LinkStatus> status = co_await std::move(checking);
    if (!context)
        co_return;
    if (!status) {
        snack(context, i18n::tr(QStringLiteral("discord_bridge_failed")));
        co_return;
    }
    auto *dialog = new DiscordDialog(overlay::hostFor(context));
    dialog->setObjectName(QStringLiteral("discord_status_dialog"));
    dialog->setTitle(status->linked ? i18n::trArgs(QStringLiteral("discord_connected"),
                                                   {{QStringLiteral("name"), orDiscord(status->guildName)}})
                                    : i18n::tr(QStringLiteral("discord_bridge_title")));
    QString body;
    if (!status->linked) {
        body = i18n::tr(QStringLiteral("discord_status_none"));
    } else if (status->pairs.isEmpty()) {
        body = i18n::tr(QStringLiteral("discord_status_empty"));
    } else {
        QStringList lines;
        for (const auto &[channelId, discordName] : status->pairs) {
            // A channel whose name is not known is listed by its id. With the names "general" and
            // "chat" the line reads "#general  ↔  #chat".
            QString name = deps.channelName ? deps.channelName(channelId) : QString();
            if (name.isEmpty())
                name = channelId;
            lines << QStringLiteral("#") + name + QStringLiteral("  \u2194  #") + discordName;
        }
        body = lines.join(QLatin1Char('\n'));
    }
    dialog->setBody(bodyLabel(body));
    // The plain pointer is enough here: the button is a descendant of the dialog, so its click
    // cannot come after the dialog is gone.
    dialog->addAction(i18n::tr(QStringLiteral("close")), [dialog] { dialog->accept(); });
    co_await runDialog(dialog);
}

// Returns true only when the user confirmed and the bridge reported the link as removed. The
// status is read first, both to name the guild in the question and to stop early when nothing is
// linked.
QCoro::Task<bool> confirmDiscordDisconnect(QPointer<QWidget> context, FlowDeps deps, QString serverId)
{
    if (!deps.bridge)
        co_return false;
    auto checking = deps.bridge->status(serverId);
    const std::optional<LinkStatus> status = co_await std::move(checking);
    if (!context)
        co_return false;
    if (!status) {
        snack(context, i18n::tr(QStringLiteral("discord_bridge_failed")));
        co_return false;
    }
    if (!status->linked) {
        snack(context, i18n::tr(QStringLiteral("discord_status_none")));
        co_return false;
    }
    auto *dialog = new DiscordDialog(overlay::hostFor(context));
    dialog->setObjectName(QStringLiteral("discord_disconnect_dialog"));
    dialog->setTitle(i18n::tr(QStringLiteral("discord_disconnect")));
    dialog->setBody(bodyLabel(i18n::trArgs(QStringLiteral("discord_disconnect_confirm"),
                                           {{QStringLiteral("name"), orDiscord(status->guildName)}})));
    dialog->addAction(i18n::tr(QStringLiteral("cancel")), [dialog] { dialog->reject(); });
    QPushButton *remove =
        dialog->addAction(i18n::tr(QStringLiteral("discord_disconnect")), [dialog] { dialog->accept(); });
    DiscordDialog::setDestructive(remove);
    const int result = co_await runDialog(dialog);
    // The question may stay open for a long time, so the window and the bridge are tested again
    // before the link is removed.
    if (result != QDialog::Accepted || !context || !deps.bridge)
        co_return false;
    auto removing = deps.bridge->disconnect(serverId);
    const bool removed = co_await std::move(removing);
    // If the window vanished during the request the toast is left out, but the caller still gets
    // the real result.
    if (!removed && context)
        snack(context, i18n::tr(QStringLiteral("discord_bridge_failed")));
    co_return removed;
}

} // namespace discord
