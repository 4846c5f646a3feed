/*
 * Builds three modal staff dialogs, for a user, a server and a bot, on one base that supplies the
 * scrolling body, the notice line, the reason field and the busy state. The dialogs reach services
 * through callbacks they are given; the openers at the end fill these with coroutines over the
 * session. A click runs a guarded coroutine: it returns if one is already busy, disables the
 * buttons, awaits the callback, then updates state and shows a notice. A sheet deletes itself on
 * close, so a coroutine must check its QPointer after an await before touching a member.
 */
#include "features/staff/staff_sheets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "core/theme/app_colors.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/tips/loaders.h"

namespace staff {

namespace {

QColor dangerText()
{
    return AppColors::pick(QColor(0xFFE57373), QColor(0xFFA8231C));
}

// HexArgb writes the colour as #AARRGGBB, a form Qt style sheets accept, so a translucent colour
// keeps its alpha. The string is fixed when built: a label or button styled with it keeps that
// colour until it is styled again.
QString textStyle(const QColor &c)
{
    return QStringLiteral("color: %1;").arg(c.name(QColor::HexArgb));
}

QString dangerFillStyle()
{
    // The disabled background is derived from the same fill: darker(140) divides the HSV value by
    // 1.4, so a red whose brightest channel is 244 drops to about 174.
    const QColor fill = AppColors::pick(QColor(0xFFF44336), QColor(0xFFB42318));
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                          " padding: 6px 14px; font-weight: 600; } QPushButton:disabled { background: %2; }")
        .arg(fill.name(), fill.darker(140).name());
}

} // namespace

// Cuts an ISO timestamp down to its day: the first ten characters of YYYY-MM-DDThh:mm:ss are
// YYYY-MM-DD. A missing value or one shorter than ten characters gives an empty string; the text
// is not otherwise checked to be a date.
QString dateOf(const std::optional<QString> &iso)
{
    if (!iso || iso->size() < 10)
        return {};
    return iso->left(10);
}

// ---- StaffSheet

StaffSheet::StaffSheet(QString title, QWidget *parent) : QDialog(parent), m_notice(new QLabel), m_reason(new QLineEdit)
{
    // Closing the sheet destroys it, including through the close button, since QDialog::reject
    // ends in done(), which honours this attribute. Coroutines may still be awaiting an answer at
    // that point, hence the QPointer each of them holds.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(title);
    auto *outer = new QVBoxLayout(this);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);
    // The notice sits in the outer layout, below the scroll area, so it stays in view while the
    // body scrolls and survives when a sheet rebuilds its body.
    m_notice->setParent(this);
    m_notice->setObjectName(QStringLiteral("staff_notice"));
    m_notice->setWordWrap(true);
    m_notice->hide();
    outer->addWidget(m_notice);
    // The field gets an owner here but no place in a layout; each sheet puts it where it needs it.
    // The explicit hide() persists through later reparenting, so a sheet must show the field
    // itself.
    m_reason->setParent(this);
    m_reason->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(i18n::tr(QStringLiteral("close")), this);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    outer->addLayout(buttons);
}

// Finds a button at any depth by its object name, which is the key passed to action() or set by
// hand; null when there is none, for instance for a control the sheet does not offer in its
// present state.
QPushButton *StaffSheet::button(const QString &key) const
{
    return findChild<QPushButton *>(key);
}

void StaffSheet::showNotice(const QString &key, bool error)
{
    m_notice->setText(i18n::tr(key));
    // The untranslated key and the error flag are kept as properties, so the notice can be
    // identified without depending on the language of its text.
    m_notice->setProperty("noticeKey", key);
    m_notice->setProperty("noticeError", error);
    m_notice->setStyleSheet(textStyle(error ? dangerText() : AppColors::primaryLight()));
    m_notice->show();
}

// Reaches the buttons that exist now, hidden ones too, and leaves "close" enabled so the sheet can
// be left while a request is pending. Buttons made later take their state from m_busy in action(),
// so the flag has to be set as well as the widgets.
void StaffSheet::setBusy(bool busy)
{
    m_busy = busy;
    for (QPushButton *b : findChildren<QPushButton *>())
        if (b->objectName() != QLatin1String("close"))
            b->setEnabled(!busy);
}

QString StaffSheet::reason() const
{
    // isVisible() also depends on the ancestors, so the text counts only while the field is really
    // shown on an open sheet. Text left in a hidden field is therefore not sent with another
    // operation. "  spam " comes back as "spam".
    return m_reason->isVisible() ? m_reason->text().trimmed() : QString();
}

// Makes a flat button that can be found by `key` and labelled from `textKey`; the two differ where
// one button has two wordings. The caller connects the click. The button has no parent until
// `into` belongs to a widget's layout.
QPushButton *StaffSheet::action(QVBoxLayout *into, const QString &key, const QString &textKey, bool danger)
{
    auto *b = new QPushButton(i18n::tr(textKey));
    b->setObjectName(key);
    b->setProperty("textKey", textKey);
    b->setFlat(true);
    if (danger)
        b->setStyleSheet(textStyle(dangerText()));
    // A rebuild can happen while an operation is pending, for instance when the bridge answer
    // arrives; without this the new buttons would be clickable in the middle of it.
    b->setEnabled(!m_busy);
    into->addWidget(b);
    return b;
}

// ---- the user sheet

StaffUserSheet::StaffUserSheet(QString userId, QString displayName, UserSheetOps ops, QWidget *parent)
    : StaffSheet(i18n::tr(QStringLiteral("staff_actions")), parent), m_userId(std::move(userId)),
      m_name(std::move(displayName)), m_ops(std::move(ops)), m_header(new QLabel)
{
    setObjectName(QStringLiteral("staff-user-sheet"));
    setFixedWidth(kWidth);
    m_header->setObjectName(QStringLiteral("staff-user-header"));
    // Names come from users, so they are shown as plain text; with Qt's automatic format a name
    // containing tags could be rendered as rich text.
    m_header->setTextFormat(Qt::PlainText);
    QFont f = m_header->font();
    f.setBold(true);
    f.setPixelSize(16);
    m_header->setFont(f);
    body()->addWidget(m_header);
    m_reason->setObjectName(QStringLiteral("staff_ban_reason"));
    m_reason->setPlaceholderText(i18n::tr(QStringLiteral("staff_ban_reason")));
    // The first rebuild gives the sheet its content before any answer. The two loads then run
    // independently and each rebuilds when done, so they may finish in either order: a bridge
    // answer that comes first is kept in m_blocked and gets its button once the user has loaded.
    rebuild();
    async::detach(this, load(), "staff user load");
    async::detach(this, loadBridge(), "staff bridge state");
}

// Fetches the user and redraws; also used to refresh the sheet after a successful action. An empty
// result replaces what was held before, so the header falls back to the name the sheet was opened
// with and the controls go away, leaving an error notice.
QCoro::Task<> StaffUserSheet::load()
{
    if (!m_ops.loadUser)
        co_return;
    const QPointer<StaffUserSheet> self(this);
    auto loading = m_ops.loadUser(m_userId);
    std::optional<StaffUser> user = co_await std::move(loading);
    if (!self)
        co_return;
    m_user = std::move(user);
    // Cleared on failure too, otherwise the loader would keep turning next to the error.
    m_loading = false;
    if (!m_user)
        showNotice(QStringLiteral("action_failed"), true);
    rebuild();
}

QCoro::Task<> StaffUserSheet::loadBridge()
{
    if (!m_ops.bridgeBlocked)
        co_return;
    const QPointer<StaffUserSheet> self(this);
    auto asking = m_ops.bridgeBlocked(m_userId);
    const std::optional<bool> blocked = co_await std::move(asking);
    if (!self)
        co_return;
    // No answer leaves m_blocked empty, and rebuild() then omits the bridge button, because
    // without the current state there is nothing to toggle. No notice is shown for this.
    m_blocked = blocked;
    rebuild();
}

// Starts an operation unless one is already pending; a second request is dropped, not queued. An
// empty function is ignored.
void StaffUserSheet::run(std::function<QCoro::Task<StaffResult>()> operation)
{
    if (m_busy || !operation)
        return;
    async::detach(this, runTask(std::move(operation)), "staff action");
}

// Gate for bans: with an empty or blank reason it shows a notice and the operation is never
// started. The operation does not receive the reason from here, so the caller must have captured
// it already.
void StaffUserSheet::requireReason(std::function<QCoro::Task<StaffResult>()> operation)
{
    if (reason().isEmpty()) {
        showNotice(QStringLiteral("staff_reason_required"), true);
        return;
    }
    run(std::move(operation));
}

// Takes the operation by value so that the function and what it captured live in the coroutine
// frame for the whole await, after the click handler has returned.
QCoro::Task<> StaffUserSheet::runTask(std::function<QCoro::Task<StaffResult>()> operation)
{
    const QPointer<StaffUserSheet> self(this);
    setBusy(true);
    auto running = operation();
    const StaffResult result = co_await std::move(running);
    if (!self)
        co_return;
    // Released before the reload, so that the buttons rebuilt by load() come out enabled. If that
    // reload fails, its error notice replaces the success notice shown here.
    setBusy(false);
    showNotice(result.key, !result.ok);
    if (result.ok) {
        auto reloading = load();
        co_await std::move(reloading);
    }
}

// Asks for the opposite of the known state: with m_blocked false it sends true. The reason is
// passed along but, unlike for a ban, may be empty. The service's answer, not the requested value,
// becomes the new state.
QCoro::Task<> StaffUserSheet::toggleBridge()
{
    if (m_busy || !m_blocked || !m_ops.setBridgeBlocked)
        co_return;
    const QPointer<StaffUserSheet> self(this);
    setBusy(true);
    auto setting = m_ops.setBridgeBlocked(m_userId, !*m_blocked, reason());
    const std::optional<bool> answer = co_await std::move(setting);
    if (!self)
        co_return;
    setBusy(false);
    // An empty answer means failure and keeps the old state, so the button still offers the same
    // change. The notice follows what was answered: true reads as blocked, false as unblocked.
    if (answer)
        m_blocked = answer;
    rebuild();
    if (!answer)
        showNotice(QStringLiteral("action_failed"), true);
    else
        showNotice(*answer ? QStringLiteral("staff_discord_blocked") : QStringLiteral("staff_discord_unblocked"), false);
}

// Redraws the sheet from m_user, m_loading and m_blocked by throwing the old controls away and
// making new ones. It stops early with only a loader while loading, and with nothing below the
// header when no user was found.
void StaffUserSheet::rebuild()
{
    if (m_user) {
        // A missing and an empty display name both fall back to the username, so user "ana"
        // without a display name reads "ana (@ana)".
        const QString name = m_user->displayName().value_or(QString()).isEmpty() ? m_user->username()
                                                                                   : *m_user->displayName();
        m_header->setText(name + QStringLiteral(" (@") + m_user->username() + QLatin1Char(')'));
    } else {
        m_header->setText(m_name);
    }
    // The reason field outlives the rebuilt controls (it keeps what was typed).
    m_reason->setParent(this);
    // The field has to leave m_content before the delete below, because a widget deletes its
    // children with it.
    m_reason->hide();
    delete m_content;
    m_content = new QWidget;
    // The old label was a child of the deleted content, so the pointer is cleared here; it stays
    // null unless the user is banned.
    m_banned = nullptr;
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 4, 0, 0);
    body()->addWidget(m_content);
    if (m_loading) {
        column->addWidget(new CustomLoader(20), 0, Qt::AlignHCenter);
        m_reason->hide();
        return;
    }
    if (!m_user) {
        m_reason->hide();
        return;
    }
    const StaffUser user = *m_user;
    const bool banned = user.bannedAt().has_value();
    if (banned) {
        QString text = i18n::trArgs(QStringLiteral("staff_banned_since"),
                                    {{"date", dateOf(std::optional<QString>(user.bannedAt()->text()))}});
        if (user.banReason() && !user.banReason()->isEmpty())
            text += QStringLiteral(": ") + *user.banReason();
        m_banned = new QLabel(text, m_content);
        m_banned->setObjectName(QStringLiteral("staff-banned-notice"));
        m_banned->setWordWrap(true);
        m_banned->setTextFormat(Qt::PlainText);
        m_banned->setStyleSheet(QStringLiteral("background: %1; padding: 8px; border-radius: 6px;")
                                    .arg(AppColors::dangerSoft().name(QColor::HexArgb)));
        column->addWidget(m_banned);
    }
    const QString id = m_userId;
    // The callback is checked at the click, not here, so the button appears even when the callback
    // is unset and then does nothing. The id is captured by value for the operation.
    connect(action(column, QStringLiteral("staff_reset_avatar"), QStringLiteral("staff_reset_avatar"), false),
            &QPushButton::clicked, this, [this, id] {
                if (m_ops.resetAvatar)
                    run([this, id] { return m_ops.resetAvatar(id); });
            });
    connect(action(column, QStringLiteral("staff_reset_display_name"), QStringLiteral("staff_reset_display_name"),
                   false),
            &QPushButton::clicked, this, [this, id] {
                if (m_ops.resetDisplayName)
                    run([this, id] { return m_ops.resetDisplayName(id); });
            });
    if (m_blocked) {
        // The object name stays the same in both states and only the wording changes, so look at
        // the text key to tell them apart. Only the blocking direction gets the danger colour.
        QPushButton *bridge = action(column, QStringLiteral("staff_discord_block"),
                                     *m_blocked ? QStringLiteral("staff_discord_unblock")
                                                : QStringLiteral("staff_discord_block"),
                                     !*m_blocked);
        connect(bridge, &QPushButton::clicked, this,
                [this] { async::detach(this, toggleBridge(), "staff bridge block"); });
    }
    if (!banned) {
        // Reparenting leaves the field hidden, so it needs show() before its text counts in
        // reason().
        m_reason->setParent(m_content);
        m_reason->show();
        column->addWidget(m_reason);
        connect(action(column, QStringLiteral("staff_ban_account"), QStringLiteral("staff_ban_account"), true),
                &QPushButton::clicked, this, [this, id] {
                    // The reason is read at the click and captured by value, so edits made while
                    // the ban is pending do not change what is sent.
                    const QString why = reason();
                    if (m_ops.setUserBan)
                        requireReason([this, id, why] { return m_ops.setUserBan(id, true, why); });
                });
    } else {
        m_reason->setParent(this);
        m_reason->hide();
        connect(action(column, QStringLiteral("staff_unban_account"), QStringLiteral("staff_unban_account"), false),
                &QPushButton::clicked, this, [this, id] {
                    if (m_ops.setUserBan)
                        run([this, id] { return m_ops.setUserBan(id, false, QString()); });
                });
    }
    if (!user.servers().isEmpty()) {
        column->addWidget(new QLabel(i18n::tr(QStringLiteral("staff_owned_servers")), m_content));
        for (const StaffUserServer &server : user.servers()) {
            auto *row = new QHBoxLayout;
            auto *name = new QLabel(server.name(), m_content);
            name->setTextFormat(Qt::PlainText);
            row->addWidget(name, 1);
            auto *holder = new QVBoxLayout;
            const bool listed = !server.publicListingBanned();
            // The server id makes the object name unique per row: server "42" gets
            // "staff_listing_42". The wording and the danger colour follow the present state, and
            // the click asks for the opposite.
            QPushButton *b = action(holder, QStringLiteral("staff_listing_") + server.id(),
                                    listed ? QStringLiteral("staff_ban_listing") : QStringLiteral("staff_lift_listing_ban"),
                                    listed);
            if (!listed)
                b->setStyleSheet(textStyle(AppColors::primaryLight()));
            const QString serverId = server.id();
            // `listed` is the state when the row was drawn. It stays in step because a successful
            // operation reloads the user and rebuilds the rows. A ban goes through the reason
            // check; a lift does not and sends an empty reason.
            connect(b, &QPushButton::clicked, this, [this, serverId, listed] {
                if (!m_ops.setServerListingBan)
                    return;
                if (listed) {
                    const QString why = reason();
                    requireReason([this, serverId, why] { return m_ops.setServerListingBan(serverId, true, why); });
                } else {
                    run([this, serverId] { return m_ops.setServerListingBan(serverId, false, QString()); });
                }
            });
            row->addLayout(holder);
            // The row's button had no parent while `holder` stood alone; adding the row to the
            // column's layout hands it to m_content, from where setBusy() can find it and the next
            // rebuild deletes it.
            column->addLayout(row);
        }
    }
}

// ---- the server sheet

StaffServerSheet::StaffServerSheet(Server server, ServerSheetOps ops, QWidget *parent)
    : StaffSheet(i18n::tr(server.publicListingBanned() ? QStringLiteral("staff_lift_listing_ban")
                                                        : QStringLiteral("staff_ban_listing")),
                 parent),
      m_server(std::move(server)), m_ops(std::move(ops)), m_banned(m_server.publicListingBanned()),
      m_title(new QLabel), m_bridge(new QPushButton)
{
    // The initialisers depend on order: the base title reads `server` before it is moved from, and
    // m_banned reads m_server afterwards. m_server must therefore stay declared ahead of m_banned.
    setObjectName(QStringLiteral("staff-server-sheet"));
    setFixedWidth(420);
    m_title->setObjectName(QStringLiteral("staff-server-title"));
    body()->addWidget(m_title);
    auto *name = new QLabel(m_server.name());
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    // Caps a long name at about two lines: with a line spacing of 17 px the limit is 2 * 17 + 4 =
    // 38 px.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 4);
    body()->addWidget(name);
    m_text = new QLabel;
    m_text->setWordWrap(true);
    body()->addWidget(m_text);
    m_reason->setObjectName(QStringLiteral("staff_listing_reason"));
    m_reason->setPlaceholderText(i18n::tr(QStringLiteral("staff_listing_reason_hint")));
    m_reason->setParent(nullptr);
    body()->addWidget(m_reason);
    m_bridge->setObjectName(QStringLiteral("staff_discord_pause"));
    m_bridge->setFlat(true);
    // Hidden until the bridge state is known; syncBridge() shows it.
    m_bridge->hide();
    body()->addWidget(m_bridge);
    connect(m_bridge, &QPushButton::clicked, this, [this] { async::detach(this, toggleBridge(), "staff bridge pause"); });
    m_confirm = new QPushButton;
    m_confirm->setObjectName(QStringLiteral("staff_listing_confirm"));
    body()->addWidget(m_confirm);
    connect(m_confirm, &QPushButton::clicked, this, [this] { async::detach(this, submit(), "staff listing ban"); });
    syncListing();
    if (m_ops.bridgePaused) {
        // The coroutine lambda captures nothing and takes the sheet as a parameter. Parameters are
        // copied into the coroutine frame, while captures would live in the temporary closure,
        // which is gone by the time the answer arrives.
        const QPointer<StaffServerSheet> self(this);
        async::detach(
            this,
            [](QPointer<StaffServerSheet> sheet) -> QCoro::Task<> {
                auto asking = sheet->m_ops.bridgePaused(sheet->m_server.id());
                const std::optional<bool> paused = co_await std::move(asking);
                if (!sheet)
                    co_return;
                sheet->m_paused = paused;
                sheet->syncBridge();
            }(self),
            "staff bridge state");
    }
}

// Brings title, body text, reason field and confirm button in line with m_banned; must be called
// after each change of it. The confirm button names the action that would come next, so a banned
// server shows the lift wording.
void StaffServerSheet::syncListing()
{
    const QString title = i18n::tr(m_banned ? QStringLiteral("staff_lift_listing_ban") : QStringLiteral("staff_ban_listing"));
    setWindowTitle(title);
    m_title->setText(title);
    m_text->setText(i18n::tr(m_banned ? QStringLiteral("staff_listing_lift_body") : QStringLiteral("staff_listing_ban_body")));
    // Hiding the field for a lift also makes reason() return an empty string, so the reason typed
    // for the ban is not sent again with the lift.
    m_reason->setVisible(!m_banned);
    m_confirm->setText(title);
    // An empty style sheet removes the red fill left from the ban state.
    m_confirm->setStyleSheet(m_banned ? QString() : dangerFillStyle());
}

// Shows the pause button only when a state is known, worded for the opposite action: a paused
// server offers to resume, in the lighter colour, and a running one offers to pause, in the danger
// colour.
void StaffServerSheet::syncBridge()
{
    m_bridge->setVisible(m_paused.has_value());
    if (!m_paused)
        return;
    m_bridge->setText(i18n::tr(*m_paused ? QStringLiteral("staff_discord_resume") : QStringLiteral("staff_discord_pause")));
    m_bridge->setStyleSheet(textStyle(*m_paused ? AppColors::primaryLight() : dangerText()));
}

// Sends the opposite of m_banned and flips it only on success, so after a failure a second click
// repeats the same request. From m_banned false, a successful click sends true and the next one
// sends false. The reason may be empty here.
QCoro::Task<> StaffServerSheet::submit()
{
    if (m_busy || !m_ops.setListingBan)
        co_return;
    const QPointer<StaffServerSheet> self(this);
    setBusy(true);
    auto setting = m_ops.setListingBan(m_server.id(), !m_banned, reason());
    const StaffResult result = co_await std::move(setting);
    if (!self)
        co_return;
    setBusy(false);
    // After a success the sheet offers the way back: it holds the listing state now in force.
    if (result.ok) {
        m_banned = !m_banned;
        syncListing();
    }
    showNotice(result.key, !result.ok);
}

QCoro::Task<> StaffServerSheet::toggleBridge()
{
    if (m_busy || !m_paused || !m_ops.setBridgePaused)
        co_return;
    const QPointer<StaffServerSheet> self(this);
    setBusy(true);
    auto setting = m_ops.setBridgePaused(m_server.id(), !*m_paused, reason());
    const std::optional<bool> answer = co_await std::move(setting);
    if (!self)
        co_return;
    setBusy(false);
    // The answered state is taken over as it is; an empty answer keeps the old one. The button is
    // then updated in place, since this sheet keeps its widgets for its whole life.
    if (answer)
        m_paused = answer;
    syncBridge();
    if (!answer)
        showNotice(QStringLiteral("action_failed"), true);
    else
        showNotice(*answer ? QStringLiteral("staff_discord_paused") : QStringLiteral("staff_discord_resumed"), false);
}

// ---- the bot sheet

StaffBotSheet::StaffBotSheet(QString botId, QString botName, SetBan setBan, QWidget *parent)
    : StaffSheet(i18n::tr(QStringLiteral("staff_ban_listing")), parent), m_botId(std::move(botId)),
      m_setBan(std::move(setBan))
{
    setObjectName(QStringLiteral("staff-bot-sheet"));
    setFixedWidth(420);
    auto *name = new QLabel(botName);
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    body()->addWidget(name);
    auto *text = new QLabel(i18n::tr(QStringLiteral("staff_bot_listing_ban_body")));
    text->setWordWrap(true);
    body()->addWidget(text);
    m_reason->setObjectName(QStringLiteral("staff_listing_reason"));
    m_reason->setPlaceholderText(i18n::tr(QStringLiteral("staff_listing_reason_hint")));
    m_reason->setParent(nullptr);
    body()->addWidget(m_reason);
    // Needed because the base hid the field explicitly, and such a widget stays hidden when its
    // sheet opens.
    m_reason->show();
    auto *confirm = new QPushButton(i18n::tr(QStringLiteral("staff_ban_listing")));
    confirm->setObjectName(QStringLiteral("staff_listing_confirm"));
    confirm->setStyleSheet(dangerFillStyle());
    body()->addWidget(confirm);
    connect(confirm, &QPushButton::clicked, this, [this] { async::detach(this, submit(), "staff bot listing ban"); });
}

// Sends `true` each time: this sheet only bans and offers no lift. A success changes nothing but
// the notice, and the reason may be empty.
QCoro::Task<> StaffBotSheet::submit()
{
    if (m_busy || !m_setBan)
        co_return;
    const QPointer<StaffBotSheet> self(this);
    setBusy(true);
    auto setting = m_setBan(m_botId, true, reason());
    const StaffResult result = co_await std::move(setting);
    if (!self)
        co_return;
    setBusy(false);
    showNotice(result.key, !result.ok);
}

// ---- openers

namespace {

// The sheets' operations through the session's services; a session gone answers a failure. Each
// is a plain function of its arguments, so nothing it awaits lives in a closure.
const StaffResult kGone{false, QStringLiteral("action_failed")};

// The arguments are taken by value, so they live in the coroutine frame during the await. The
// session is checked once, before its service is used, and not touched after the await. With the
// session gone the empty result reads as a failed load.
QCoro::Task<std::optional<StaffUser>> loadUserVia(QPointer<SessionContext> s, QString id)
{
    if (!s)
        co_return std::nullopt;
    auto loading = s->staff().loadUser(id);
    co_return co_await std::move(loading);
}

QCoro::Task<StaffResult> userBanVia(QPointer<SessionContext> s, QString id, bool banned, QString reason)
{
    if (!s)
        co_return kGone;
    auto setting = s->staff().setUserBan(id, banned, reason);
    co_return co_await std::move(setting);
}

// One path for both resets: `avatar` true resets the picture, false the display name.
QCoro::Task<StaffResult> resetVia(QPointer<SessionContext> s, QString id, bool avatar)
{
    if (!s)
        co_return kGone;
    if (avatar) {
        auto resetting = s->staff().resetAvatar(id);
        co_return co_await std::move(resetting);
    }
    auto resetting = s->staff().resetDisplayName(id);
    co_return co_await std::move(resetting);
}

QCoro::Task<StaffResult> serverBanVia(QPointer<SessionContext> s, QString id, bool banned, QString reason)
{
    if (!s)
        co_return kGone;
    auto setting = s->staff().setServerListingBan(id, banned, reason);
    co_return co_await std::move(setting);
}

QCoro::Task<StaffResult> botBanVia(QPointer<SessionContext> s, QString id, bool banned, QString reason)
{
    if (!s)
        co_return kGone;
    auto setting = s->staff().setBotListingBan(id, banned, reason);
    co_return co_await std::move(setting);
}

// Asks for the bridge state of either a user or a server. Just one of the two ids is set, chosen
// by `user`, and the flag read from the reply must match that choice: userBlocked for a user,
// serverPaused for a server. An empty result means unknown, which callers keep apart from false.
QCoro::Task<std::optional<bool>> bridgeFlagVia(QPointer<SessionContext> s, QString id, bool user)
{
    if (!s)
        co_return std::nullopt;
    std::optional<QString> userId;
    std::optional<QString> serverId;
    (user ? userId : serverId) = id;
    auto asking = s->discordBridge().staffState(userId, serverId);
    const std::optional<discord::StaffState> state = co_await std::move(asking);
    if (!state)
        co_return std::nullopt;
    co_return user ? state->userBlocked : state->serverPaused;
}

// `on` is the wanted state: blocked for a user, paused for a server. The result is the state the
// service answers with, or empty on failure, which the sheets show as an error.
QCoro::Task<std::optional<bool>> setBridgeVia(QPointer<SessionContext> s, QString id, bool user, bool on,
                                              QString reason)
{
    if (!s)
        co_return std::nullopt;
    if (user) {
        auto setting = s->discordBridge().setUserBlocked(id, on, reason);
        co_return co_await std::move(setting);
    }
    auto setting = s->discordBridge().setServerPaused(id, on, reason);
    co_return co_await std::move(setting);
}

} // namespace

QCoro::Task<> showStaffUserSheet(QWidget *context, SessionContext &session, QString displayName, QString userId)
{
    // The callbacks hold a QPointer because the sheet can still be open when the session ends; a
    // click then gets a failure result. The reference itself is used only here, before the await.
    const QPointer<SessionContext> s(&session);
    UserSheetOps ops;
    ops.loadUser = [s](QString id) { return loadUserVia(s, id); };
    ops.setUserBan = [s](QString id, bool banned, QString reason) { return userBanVia(s, id, banned, reason); };
    ops.resetAvatar = [s](QString id) { return resetVia(s, id, true); };
    ops.resetDisplayName = [s](QString id) { return resetVia(s, id, false); };
    ops.setServerListingBan = [s](QString id, bool banned, QString reason) { return serverBanVia(s, id, banned, reason); };
    ops.bridgeBlocked = [s](QString id) { return bridgeFlagVia(s, id, true); };
    ops.setBridgeBlocked = [s](QString id, bool on, QString reason) { return setBridgeVia(s, id, true, on, reason); };
    // Mind the order: this function takes the display name first, the constructor the user id
    // first. Both are QString, so a swap would compile.
    auto *sheet = new StaffUserSheet(std::move(userId), std::move(displayName), std::move(ops), overlay::hostFor(context));
    auto waiting = dialogs::openAndWait(sheet);
    co_await std::move(waiting);
}

QCoro::Task<> showStaffServerSheet(QWidget *context, SessionContext &session, Server server)
{
    const QPointer<SessionContext> s(&session);
    ServerSheetOps ops;
    ops.setListingBan = [s](QString id, bool banned, QString reason) { return serverBanVia(s, id, banned, reason); };
    ops.bridgePaused = [s](QString id) { return bridgeFlagVia(s, id, false); };
    ops.setBridgePaused = [s](QString id, bool on, QString reason) { return setBridgeVia(s, id, false, on, reason); };
    auto *sheet = new StaffServerSheet(std::move(server), std::move(ops), overlay::hostFor(context));
    auto waiting = dialogs::openAndWait(sheet);
    // The sheet deletes itself on close, so the pointer must not be used after this await.
    co_await std::move(waiting);
}

QCoro::Task<> showStaffBotSheet(QWidget *context, SessionContext &session, QString botId, QString botName)
{
    const QPointer<SessionContext> s(&session);
    // The lambda drops nothing the sheet sends: id, flag and reason go on to botBanVia, which
    // supplies the failure result when the session is gone.
    auto *sheet = new StaffBotSheet(
        std::move(botId), std::move(botName),
        [s](QString id, bool banned, QString reason) { return botBanVia(s, id, banned, reason); },
        overlay::hostFor(context));
    auto waiting = dialogs::openAndWait(sheet);
    co_await std::move(waiting);
}

} // namespace staff
