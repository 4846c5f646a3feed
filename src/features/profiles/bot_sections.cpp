/*
 * Fills a bot's card from m_facts, the one store that the loaders write and the panels are drawn
 * from. The constructor draws the panels with empty facts and starts load(), which looks up the
 * bot's record, sets off the owner's name on its own and then waits for the commands. Each arrival
 * changes m_facts and calls rebuild(), which throws the old panels away and draws them all again,
 * so nothing may be kept in the widgets themselves. The coroutines hold a QPointer to the widget
 * and test it after a wait before touching members, because the card can be closed meanwhile. The
 * two actions at the end leave m_facts alone and hand their result to the caller.
 */
#include "features/profiles/bot_sections.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/composer/composer_insert.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/server_status_rules.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/community/bot_service.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "core/utils/text/bot_command_docs.h"
#include "features/bots/bot_permissions_dialog.h"
#include "features/home/account_pane.h"
#include "features/profiles/profile_parts.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/theme/app_theme.h"

namespace profiles {
namespace {

// These code points lie in Unicode's private use area, so they mean something only in the font
// from glyph::iconFont(); a label showing one must set that font.
constexpr char16_t kBotTerminalGlyph = 0xeb8e;
constexpr char16_t kBotGrantedGlyph = 0xe8e8;
constexpr char16_t kBotOriginGlyph = 0xea67;
constexpr char16_t kBotCheckGlyph = 0xe5ca;

// Reads a field leniently: an absent key, a null or a row that is no object gives an empty text,
// and so does a bool, a fraction or a nested value.
QString botRowText(const Json &row, const char *key)
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (it == row.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // An id may come as a number: 42 reads as "42" and can then be compared with m_botId like an
    // id sent as text.
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return {};
}

// Gives 0 for anything that is not a JSON number, so a number sent as text, such as "8", also
// reads as 0. A fraction loses its decimals: 8.9 becomes 8.
qint64 botRowNumber(const Json &row, const char *key)
{
    const auto it = row.is_object() ? row.find(key) : row.end();
    if (it == row.end() || !it->is_number())
        return 0;
    // The range test is written as a negation so that NaN, which fails every comparison, also ends
    // as 0. Converting a double outside the range of qint64 would be undefined behaviour.
    const double value = it->get<double>();
    // Truncated as the server's numbers are read everywhere; out of range reads as nothing.
    if (!(value > -9.0e18 && value < 9.0e18))
        return 0;
    return qint64(value);
}

// A block that reacts to a click (a command row).
class BotCommandRow : public QWidget
{
public:
    explicit BotCommandRow(std::function<void()> onClick, QWidget *parent = nullptr)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Acts on release, and only while the pointer is still inside the row, so a user can press,
    // drag away and let go without choosing the command. An empty std::function would throw when
    // called, hence the last test.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// The day is that of the user's own time zone: 23:30 UTC on the 1st shows as the 2nd for someone
// two hours ahead.
QString botInstallDay(const QString &isoText, const QString &localeName)
{
    if (isoText.trimmed().isEmpty())
        return {};
    const QDateTime when = QDateTime::fromString(isoText.trimmed(), Qt::ISODateWithMs);
    if (!when.isValid())
        return {};
    return home::mediumDate(when.toLocalTime().date(), localeName, QStringLiteral("yMMMd"));
}

BotSections::BotSections(SessionContext &session, QString botId, CommunityTarget server, QWidget *parent)
    : QWidget(parent), m_session(&session), m_botId(std::move(botId)), m_server(std::move(server))
{
    setObjectName(QStringLiteral("profile-bot-sections"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // Drawn once before loading so that the panels stand there at once with their "none" lines. A
    // QCoro task runs up to its first wait when called, so without a server load() has already set
    // m_loaded when the constructor returns, and changed() is not emitted.
    rebuild();
    async::detach(this, load(), "loading a bot's card");
}

// m_loaded and the closing changed() mean that the record and the commands are done. The owner's
// name runs beside them and may come later with a changed() of its own.
QCoro::Task<> BotSections::load()
{
    QPointer<BotSections> self(this);
    if (!m_session || m_server.baseUrl.isEmpty()) {
        m_loaded = true;
        co_return;
    }
    auto listing = m_session->bots().listInstalledBots(m_server);
    const ListLoad<Json> rows = co_await std::move(listing);
    if (!self || !m_session)
        co_return;
    for (const Json &row : rows.items) {
        // Ids are compared as text. If no row matches, m_facts keeps its defaults: nothing
        // granted, no usage and no origin panel.
        if (botRowText(row, "id") != m_botId)
            continue;
        m_facts.description = botRowText(row, "description");
        m_facts.usage = botRowText(row, "usage");
        m_facts.requested = botRowNumber(row, "requested_permissions");
        m_facts.granted = botRowNumber(row, "permissions");
        m_facts.installedAt = botRowText(row, "installed_at");
        // The installer's name comes from the cached member data alone; without a nickname there
        // it stays empty and rebuild() leaves the "added by" line out. The owner gets a profile
        // request as a second try.
        m_facts.installedByName = memberName(botRowText(row, "installed_by"));
        async::detach(this, loadOwnerName(botRowText(row, "owner_user_id")), "a bot owner's name");
        break;
    }
    // Shows the record now instead of holding it back until the second request, for the commands,
    // is answered.
    rebuild();
    auto commands = loadCommands();
    co_await std::move(commands);
    if (!self)
        co_return;
    m_loaded = true;
    Q_EMIT changed();
}

// Gives the nickname on m_server as far as the cache knows it, trimmed, and an empty text
// otherwise. It sends no request, so it can be called between waits.
QString BotSections::memberName(const QString &userId) const
{
    if (userId.isEmpty() || !m_session)
        return {};
    const std::optional<CommunityMemberOverlay> overlay = overlayOn(m_session->caches(), m_server, userId);
    return overlay && overlay->nickname ? overlay->nickname->trimmed() : QString();
}

QCoro::Task<> BotSections::loadOwnerName(QString ownerId)
{
    if (ownerId.isEmpty() || !m_session)
        co_return;
    // This branch has no wait, so it ends inside the call made by load(), whose own changed() then
    // covers it. The branch below ends later and has to emit the signal itself.
    if (const QString nick = memberName(ownerId); !nick.isEmpty()) {
        m_facts.ownerName = nick;
        rebuild();
        co_return;
    }
    QPointer<BotSections> self(this);
    auto asking = m_session->profiles().getProfile(ownerId);
    const std::optional<User> owner = co_await std::move(asking);
    if (!self || !owner)
        co_return;
    m_facts.ownerName = owner->displayName().value_or(owner->username()).trimmed();
    // value_or() covers an absent display name only. One made of spaces, "  ", is present but
    // trims to nothing, and the username takes over here.
    if (m_facts.ownerName.isEmpty())
        m_facts.ownerName = owner->username().trimmed();
    rebuild();
    Q_EMIT changed();
}

// Asks for the commands of the whole server and keeps those of this bot. It uses m_session without
// a test, relying on load(), which tests it and then calls this with no wait in between.
QCoro::Task<> BotSections::loadCommands()
{
    QPointer<BotSections> self(this);
    auto loading = m_session->bots().loadCommands(m_server);
    const QList<Json> rows = co_await std::move(loading);
    if (!self)
        co_return;
    Json array = Json::array();
    for (const Json &row : rows)
        array.push_back(row);
    QList<BotCommand> mine;
    for (const BotCommand &command : BotCommand::listFrom(array))
        if (command.botId() == m_botId)
            mine.append(command);
    // Nothing was stored before, so the panel already shows the right state and needs no redraw.
    if (mine.isEmpty())
        co_return;
    m_facts.commands = std::move(mine);
    rebuild();
}

// mutedLines() finds these labels by their object name. Plain text format makes Qt show markup in
// a name or description as typed. The label has no parent yet; the caller must add it to a layout,
// which gives it one.
QLabel *BotSections::muted(const QString &text)
{
    auto *label = new QLabel(text);
    label->setObjectName(QStringLiteral("bot-muted"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondary());
    label->setPalette(palette);
    return label;
}

// Appends a titled panel to the card, so the order of calls in rebuild() is the order on screen.
// `body` is overwritten with the new panel's own layout, and what the caller adds next lands
// there.
QWidget *BotSections::panel(char16_t code, const QString &titleKey, QVBoxLayout *&body)
{
    auto *panel = new ProfilePanel(this);
    panel->setObjectName(QStringLiteral("bot-panel-") + titleKey);
    panel->column()->setContentsMargins(14, 14, 14, 14);
    panel->column()->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    auto *icon = new QLabel(QString(QChar(code)));
    icon->setFont(glyph::iconFont(16));
    QPalette tint = icon->palette();
    tint.setColor(QPalette::WindowText, AppColors::primaryLight());
    icon->setPalette(tint);
    head->addWidget(icon);
    auto *title = new QLabel(i18n::tr(titleKey).toUpper());
    title->setFont(TextStyleSpec{11, 700}.font());
    QPalette secondary = title->palette();
    secondary.setColor(QPalette::WindowText, AppColors::textSecondary());
    title->setPalette(secondary);
    head->addWidget(title, 1);
    panel->column()->addLayout(head);
    body = new QVBoxLayout;
    body->setSpacing(0);
    panel->column()->addLayout(body);
    m_column->addWidget(panel);
    return panel;
}

void BotSections::rebuild()
{
    // takeAt() hands the layout item over, and deleting it does not delete its widget, so both are
    // released here. deleteLater() lets a panel outlive the event being handled, and hide() keeps
    // it out of commandRows(), mutedLines() and grantedLabels() until it is gone.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old panel is about to be deleted. The pointer stays null if no origin panel is made
    // below, which is how provenance() tells that there is none.
    m_provenance = nullptr;
    // What one can ask it.
    QVBoxLayout *body = nullptr;
    panel(kBotTerminalGlyph, QStringLiteral("bot_what_it_can_do"), body);
    const QString usage = m_facts.usage.trimmed();
    if (!usage.isEmpty()) {
        auto *text = new QLabel(usage);
        text->setObjectName(QStringLiteral("bot-usage"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        body->addWidget(text);
    }
    if (!usage.isEmpty() && !m_facts.commands.isEmpty())
        body->addSpacing(10);
    if (usage.isEmpty() && m_facts.commands.isEmpty())
        body->addWidget(muted(i18n::tr(QStringLiteral("bot_commands_none"))));
    for (const BotCommand &command : m_facts.commands) {
        const QString name = command.name();
        // The name is copied, as m_facts.commands can be replaced while the row lives. For "ping"
        // the composer gets "/ping " with a space, ready for arguments. The text is handed over
        // before the signal, since the card closes on commandChosen().
        auto *row = new BotCommandRow([this, name] {
            if (!m_session)
                return;
            m_session->composerInsert().request(QStringLiteral("/") + name + QLatin1Char(' '));
            Q_EMIT commandChosen();
        });
        row->setObjectName(QStringLiteral("bot-command-") + name);
        auto *lines = new QVBoxLayout(row);
        lines->setContentsMargins(0, 6, 0, 6);
        lines->setSpacing(2);
        // Its object name shares the "bot-command-" prefix with the rows, so commandRows() has to
        // leave it out by name.
        auto *signature = new QLabel(botdocs::commandSignature(command));
        signature->setObjectName(QStringLiteral("bot-command-signature"));
        signature->setTextFormat(Qt::PlainText);
        QFont bold = TextStyleSpec{14, 700}.font();
        signature->setFont(bold);
        QPalette light = signature->palette();
        light.setColor(QPalette::WindowText, AppColors::primaryLight());
        signature->setPalette(light);
        lines->addWidget(signature);
        if (const QString about = command.description().trimmed(); !about.isEmpty()) {
            auto *text = new QLabel(about);
            text->setTextFormat(Qt::PlainText);
            text->setWordWrap(true);
            lines->addWidget(text);
        }
        for (const CommandOption &option : command.options())
            lines->addWidget(muted(botdocs::optionSummary(option)));
        body->addWidget(row);
    }
    // What it may do here.
    panel(kBotGrantedGlyph, QStringLiteral("bot_may_do_here"), body);
    const auto granted = botdocs::grantedList(m_facts.granted);
    if (granted.empty())
        body->addWidget(muted(i18n::tr(QStringLiteral("bot_granted_nothing"))));
    for (const permissions::PermissionInfo &entry : granted) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("bot-granted"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(8);
        auto *mark = new QLabel(QString(QChar(kBotCheckGlyph)));
        mark->setFont(glyph::iconFont(16));
        QPalette green = mark->palette();
        green.setColor(QPalette::WindowText, AppColors::success());
        mark->setPalette(green);
        row->addWidget(mark);
        auto *label = new QLabel(entry.label);
        label->setObjectName(QStringLiteral("bot-granted-label"));
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label, 1);
        body->addWidget(line);
    }
    // Where it came from.
    const QString owner = m_facts.ownerName.trimmed();
    const QString installer = m_facts.installedByName.trimmed();
    // Without a maker or an installer there is nothing to say, and an install date alone does not
    // bring the panel up.
    if (owner.isEmpty() && installer.isEmpty())
        return;
    m_provenance = panel(kBotOriginGlyph, QStringLiteral("bot_where_from"), body);
    if (!owner.isEmpty())
        body->addWidget(muted(i18n::tr(QStringLiteral("bot_made_by")).replace(QStringLiteral("{name}"), owner)));
    if (!installer.isEmpty()) {
        if (!owner.isEmpty())
            body->addSpacing(4);
        const QString day = botInstallDay(m_facts.installedAt, i18n::getDateLocale());
        // The date goes in before the name, so a nickname that happens to contain "{date}" is
        // shown as it is and not replaced.
        QString line = day.isEmpty() ? i18n::tr(QStringLiteral("bot_added_by"))
                                     : i18n::tr(QStringLiteral("bot_added_by_on")).replace(QStringLiteral("{date}"), day);
        body->addWidget(muted(line.replace(QStringLiteral("{name}"), installer)));
    }
}

QList<QWidget *> BotSections::commandRows() const
{
    QList<QWidget *> rows;
    // Panels replaced by rebuild() remain children until Qt deletes them. isVisibleTo(this) skips
    // them because they were hidden, yet it still counts current rows while the card itself is not
    // on screen.
    for (QWidget *w : findChildren<QWidget *>())
        if (w->objectName().startsWith(QStringLiteral("bot-command-")) &&
            w->objectName() != QStringLiteral("bot-command-signature") && w->isVisibleTo(this))
            rows.append(w);
    return rows;
}

QStringList BotSections::mutedLines() const
{
    QStringList lines;
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("bot-muted")))
        if (label->isVisibleTo(this))
            lines << label->text();
    return lines;
}

QStringList BotSections::grantedLabels() const
{
    QStringList labels;
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("bot-granted-label")))
        if (label->isVisibleTo(this))
            labels << label->text();
    return labels;
}

// Three results: nullopt if the dialog ended without a choice or the card or session went away,
// false if there is no server or the change was refused, true if it was accepted. Callers must
// tell nullopt from false, as only the latter is a failure.
QCoro::Task<std::optional<bool>> BotSections::editPermissions(QWidget *over, QString botName)
{
    QPointer<BotSections> self(this);
    if (!m_session)
        co_return std::nullopt;
    auto asking = bots_ui::showBotPermissionsDialog(over, botName, m_facts.requested,
                                                    (m_session->app().offgridMode() ? AppMode::offgrid : AppMode::core),
                                                    m_facts.granted);
    const std::optional<bots_ui::BotPermissionsChoice> choice = co_await std::move(asking);
    if (!self || !choice || !m_session)
        co_return std::nullopt;
    if (m_server.baseUrl.isEmpty())
        co_return false;
    // A choice that carries no bits is sent as 0, which grants nothing.
    auto sending = m_session->bots().setBotPermissions(m_server, m_botId, choice->bits.value_or(0));
    const bool ok = co_await std::move(sending);
    co_return ok;
}

// Has the same three results as editPermissions(). The server is tested after the question, so
// without one the user is still asked and the answer is then false.
QCoro::Task<std::optional<bool>> BotSections::removeFromServer(QWidget *over)
{
    QPointer<BotSections> self(this);
    auto asking = DangerConfirmDialog::ask(over, i18n::tr(QStringLiteral("bot_remove_from_server")),
                                           i18n::tr(QStringLiteral("bot_remove_from_server_confirm")),
                                           i18n::tr(QStringLiteral("remove")));
    const bool yes = co_await std::move(asking);
    if (!self || !yes || !m_session)
        co_return std::nullopt;
    if (m_server.baseUrl.isEmpty())
        co_return false;
    auto removing = m_session->bots().uninstallBot(m_server, m_botId);
    // No member is used after this wait, so the card may be gone by then and the caller still gets
    // the result.
    const bool ok = co_await std::move(removing);
    co_return ok;
}

} // namespace profiles
