// Bot commands in a channel: the server's commands reach the composer's slash list and forms; a
// command typed in full or sent from the form runs in a strip above the composer, where the bot's
// answer, buttons and forms show in place.
#include <QVBoxLayout>

#include "core/api/api_clients.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/services/community/bot_service.h"
#include "core/services/community/command_refresh.h"
#include "core/services/messaging/drafts.h"
#include "features/chat/chat_view.h"
#include "features/composer/bot_chooser_dialog.h"
#include "features/composer/composer_field.h"
#include "features/composer/message_components.h"
#include "features/composer/message_input.h"
#include "features/composer/message_input_commands.h"

namespace {

// Gives the JSON a bot receives for one checked option: a bool stays a bool, int and qint64 both
// become a 64-bit number, and any other type takes the default branch and goes out as text, so a
// double is sent as a string.
Json optionJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
        return value.toLongLong();
    default:
        return value.toString().toStdString();
    }
}

} // namespace

// Keeps the commands twice: parsed in m_botCommands, which typed lines are matched against, and as
// raw JSON in the input. Both are replaced whole, so a reload also drops commands that are gone.
QCoro::Task<> ChatView::loadBotCommands()
{
    if (!m_session || !m_input)
        co_return;
    // The view may be destroyed while the request is out, so no member is touched after the await
    // before this pointer is checked.
    QPointer<ChatView> self(this);
    auto loading = m_session->bots().loadCommands(m_state->target(), m_state->channel().id);
    const QList<Json> commands = co_await std::move(loading);
    if (!self || !m_input)
        co_return;
    Json list = Json::array();
    for (const Json &c : commands)
        list.push_back(c);
    // The list has to be parsed before the next line moves it away.
    m_botCommands = BotCommand::listFrom(list);
    m_input->setBotCommands(std::move(list));
}

void ChatView::followBotCommandChanges()
{
    if (!m_session)
        return;
    const std::shared_ptr<WsClient> socket = m_session->api().communityWs;
    // Calling this again on the same socket does nothing; a new socket object gets a new
    // CommandRefresh, and the assignment destroys the old one.
    if (m_commandRefresh && m_commandRefresh->listensOn(socket))
        return;
    m_commandRefresh = std::make_unique<CommandRefresh>(
        socket, m_session->app().timers(), this, [this] { async::detach(this, loadBotCommands(), "bot commands"); });
}

// Converts the options first and touches the screen only when none is refused, so a refusal leaves
// the composer's text and an open strip as they were.
std::optional<QString> ChatView::runBotCommand(const BotCommand &command, const QMap<QString, QString> &texts)
{
    if (!command.canRun()) {
        showNotice(QStringLiteral("command_unsupported"));
        return std::nullopt;
    }
    // Typed names of members and roles become their ids; channels stay as typed.
    const QList<Member> &members = m_commands->members();
    // Roles are found only through the members that hold them, so a role nobody in the list has
    // stays unresolved. The first match wins.
    const composer::OptionResolver resolve = [&members](CommandOptionType type,
                                                        const QString &text) -> std::optional<QString> {
        const QString wanted = text.toLower();
        for (const Member &m : members) {
            if (type == CommandOptionType::user && (m.userId() == text || m.effectiveName().toLower() == wanted ||
                                                    (m.profile() && m.profile()->username().toLower() == wanted)))
                return m.userId();
            if (type == CommandOptionType::role)
                for (const Role &r : m.roles())
                    if (r.id() == text || r.name().toLower() == wanted)
                        return r.id();
        }
        return std::nullopt;
    };
    Json options = Json::object();
    for (const CommandOption &option : command.inputOptions()) {
        const QString text = texts.value(option.name());
        // An option left empty is not sent at all: its key is missing from the JSON.
        if (text.isEmpty())
            continue;
        const composer::SlashOptionValue value = composer::slashOptionValue(option, text, resolve);
        if (value.error) {
            const i18n::Args args{{QStringLiteral("option"), option.name()},
                                  {QStringLiteral("value"), text},
                                  {QStringLiteral("min"), option.min() ? QString::number(*option.min()) : QString()},
                                  {QStringLiteral("max"), option.max() ? QString::number(*option.max()) : QString()}};
            showNoticeText(option.name() + QStringLiteral(": ") + i18n::trArgs(*value.error, args));
            return option.name();
        }
        options[option.name().toStdString()] = optionJson(value.value);
    }
    // The clear comes first; after restore it would wipe whatever the draft had put back.
    m_composer->clear();
    if (m_draft)
        m_draft->restore();
    showCommandStrip(command, std::move(options));
    return std::nullopt;
}

// At most one strip is open: the old one is closed before its pointer is overwritten.
void ChatView::showCommandStrip(const BotCommand &command, Json options)
{
    closeCommandStrip();
    MessageComponents::Options o;
    o.target = InteractionTarget{QString(), m_state->channel().id, command.botId(), command.name(), std::move(options)};
    o.botName = command.botName();
    o.done = [self = QPointer<ChatView>(this)] {
        if (self)
            self->closeCommandStrip();
    };
    m_commandStrip = MessageComponents::forServer(*m_session, m_state->target().baseUrl, std::move(o));
    m_commandStrip->setObjectName(QStringLiteral("chat-command-strip"));
    // The cast relies on the column having a QVBoxLayout. With the input at index 3 the strip
    // takes 3 and the input moves to 4, directly below it.
    auto *column = static_cast<QVBoxLayout *>(m_composerColumn->layout());
    column->insertWidget(column->indexOf(m_input), m_commandStrip);
}

void ChatView::closeCommandStrip()
{
    if (!m_commandStrip)
        return;
    // The close can come from the strip's own done callback, so the strip is hidden now and
    // deleted later from the event loop.
    m_commandStrip->hide();
    m_commandStrip->deleteLater();
    m_commandStrip = nullptr;
}

// Answers whether the line named a bot command, not whether it ran: true also covers a refused
// option and a chooser that is still open.
bool ChatView::runTypedBotCommand(const QString &line)
{
    const QList<BotCommand> matches = BotCommand::matchAll(m_botCommands, line);
    if (matches.isEmpty())
        return false;
    if (matches.size() == 1) {
        runTypedCommand(matches.first(), line);
        return true;
    }
    if (const std::optional<BotCommand> remembered = composer::rememberedChoice(matches, m_botPick, line)) {
        runTypedCommand(*remembered, line);
        return true;
    }
    async::detach(this, chooseBotAndRun(matches, line), "bot chooser");
    return true;
}

// The candidates and the line are taken by value because the caller has returned long before the
// dialog is answered.
QCoro::Task<> ChatView::chooseBotAndRun(QList<BotCommand> candidates, QString line)
{
    if (!m_session)
        co_return;
    QPointer<ChatView> self(this);
    auto asking = BotChooserDialog::ask(this, m_session->app().ui().images(), std::move(candidates));
    const std::optional<BotCommand> chosen = co_await std::move(asking);
    if (!self || !chosen)
        co_return;
    runTypedCommand(*chosen, line);
}

void ChatView::runTypedCommand(const BotCommand &command, const QString &line)
{
    // The remembered bot counts for one run, even when an option is then refused.
    m_botPick.reset();
    (void)runBotCommand(command, optionsFromArgs(command, BotCommand::argsIn(line)));
}
