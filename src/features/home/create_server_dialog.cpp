/*
 * Asks for a new server's name and visibility, then creates it by one of two coroutine flows. The
 * self-hosted flow registers the server behind a busy dialog and shows the returned token; the
 * free-tier flow hands the creation to the premiere as a callback. Both report through the
 * caller's hooks, any of which may be empty. The session and the widgets can vanish during an
 * await, so the flows hold them in QPointers and test these before further use.
 */
#include "features/home/create_server_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include "core/api/request_failure.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/invite_rules.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/services/community/server_service.h"
#include "core/services/env.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/generators/server_name_suggestion.h"
#include "core/utils/links/share_links.h"
#include "features/servers/server_premiere.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"

namespace {

constexpr int kCreateServerDialogErrorLines = 3;
constexpr int kDialogWidth = 400; // px

QLabel *titleLabel(const QString &text, QWidget *parent)
{
    auto *title = new QLabel(text, parent);
    QFont font = title->font();
    font.setPixelSize(20);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    return title;
}

// Shown while a self-hosted registration runs: it cannot be dismissed, so the flow stays modal
// until the token's dialog is up.
class BusyDialog : public QDialog
{
public:
    explicit BusyDialog(QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("create_server_busy"));
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 20);
        layout->addWidget(new QLabel(i18n::tr(QStringLiteral("creating_server")), this));
    }
    void reject() override {} // neither Esc nor the window's close ends it
    // Calls done() directly, because the overridden reject() would leave the dialog open.
    void finish() { done(QDialog::Accepted); }
};

// A reply without a "server" object gives nullopt. The flows still treat that as a created server,
// only one whose id is unknown.
std::optional<QString> serverIdOf(const Json &response)
{
    const Json *server = json::member(response, "server");
    if (!server || !server->is_object())
        return std::nullopt;
    return rules::anyAsText(*server, "id");
}

void logCreationFailure(const QString &prefix, std::exception_ptr error)
{
    qCWarning(lcHome).noquote() << home::invite::creationFailureLine(prefix, error);
}

} // namespace

// ---- CreateServerDialog

CreateServerDialog::CreateServerDialog(std::optional<QString> myName, QWidget *parent)
    : QDialog(parent), m_myName(std::move(myName)), m_name(new QLineEdit(this)), m_dice(new QToolButton(this)),
      m_error(new QLabel(this)), m_public(new QCheckBox(i18n::tr(QStringLiteral("public_server")), this)),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")), this)),
      m_ok(new QPushButton(i18n::tr(QStringLiteral("ok")), this))
{
    setObjectName(QStringLiteral("create_server_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("create_new_server")));
    setFixedWidth(kDialogWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->addWidget(titleLabel(i18n::tr(QStringLiteral("create_new_server")), this));
    column->addWidget(new QLabel(i18n::tr(QStringLiteral("server_name")), this));
    auto *nameRow = new QHBoxLayout;
    m_name->setObjectName(QStringLiteral("server_name"));
    m_name->setPlaceholderText(i18n::tr(QStringLiteral("server_name")));
    // The limit holds for setText() too, so a longer suggestion would be cut to fit. The ok
    // handler still checks the name, since a length cap says nothing about an empty one.
    m_name->setMaxLength(home::invite::kMaxServerNameLength);
    nameRow->addWidget(m_name, 1);
    m_dice->setObjectName(QStringLiteral("server_name_reroll"));
    m_dice->setText(QStringLiteral("🎲"));
    m_dice->setToolTip(i18n::tr(QStringLiteral("server_name_reroll")));
    nameRow->addWidget(m_dice);
    column->addLayout(nameRow);
    m_error->setObjectName(QStringLiteral("server_name_error"));
    m_error->setWordWrap(true);
    // Caps the wrapped message at three lines: with a line spacing of 16 px the label grows to 48
    // px at most and longer text is clipped.
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * kCreateServerDialogErrorLines);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, AppColors::danger());
    m_error->setPalette(errorPalette);
    m_error->hide();
    column->addWidget(m_error);
    m_public->setObjectName(QStringLiteral("public_server"));
    setSwitchLook(m_public);
    m_public->setChecked(true);
    column->addWidget(m_public);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("create_cancel"));
    setButtonVariant(m_cancel, ButtonVariant::text);
    m_ok->setObjectName(QStringLiteral("create_ok"));
    setButtonVariant(m_ok, ButtonVariant::filled);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_ok);
    column->addLayout(buttons);

    // There is no current name to pass for the first suggestion. The text is selected so that
    // typing replaces it.
    m_name->setText(suggestServerName(m_myName, QString()));
    m_name->selectAll();
    m_name->setFocus();
    connect(m_dice, &QToolButton::clicked, this, &CreateServerDialog::suggest);
    // textEdited fires for the user's edits but not for setText(), which is why suggest() hides
    // the error itself.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_error->hide(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // serverNameError() returns a translation key, or an empty string for an acceptable name.
        // On an error the dialog stays open with the text as typed.
        const QString error = home::invite::serverNameError(m_name->text());
        if (!error.isEmpty()) {
            m_error->setText(i18n::tr(error));
            m_error->show();
            return;
        }
        accept();
    });
}

void CreateServerDialog::suggest()
{
    // The present text goes in along with the user's name, so the generator knows what the field
    // already holds.
    m_name->setText(suggestServerName(m_myName, m_name->text()));
    m_name->selectAll();
    m_error->hide();
    m_name->setFocus();
}

QString CreateServerDialog::nameError() const
{
    // isVisibleTo() asks whether the label itself is hidden, so the answer holds even while the
    // dialog is not on screen.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

CreateServerChoice CreateServerDialog::choice() const
{
    // Spaces around the name are dropped here, not in the field: "  Den " is handed on as "Den".
    return CreateServerChoice{m_name->text().trimmed(), m_public->isChecked()};
}

QCoro::Task<std::optional<CreateServerChoice>> CreateServerDialog::ask(SessionContext &session, QWidget *host)
{
    auto *dialog = new CreateServerDialog(session.profiles().cachedMyName(), overlay::hostFor(host));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on close, so its answer is copied into shared storage on accepted,
    // while the fields still exist. Cancelling leaves the storage empty, and the caller gets
    // nullopt.
    auto chosen = std::make_shared<std::optional<CreateServerChoice>>();
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->choice(); });
    co_await dialogs::openAndWait(dialog);
    co_return std::optional<CreateServerChoice>(*chosen);
}

// ---- ServerSetupInfoDialog

ServerSetupInfoDialog::ServerSetupInfoDialog(const QString &token, std::function<void(const QString &)> toast,
                                             std::function<void(const QUrl &)> openGuide, QWidget *parent)
    : QDialog(parent), m_token(new QLabel(token, this)), m_copy(new QPushButton(QStringLiteral("⧉"), this)),
      m_guide(new QPushButton(i18n::tr(QStringLiteral("open_self_host_guide")), this)),
      m_close(new QPushButton(i18n::tr(QStringLiteral("close")), this))
{
    setObjectName(QStringLiteral("server_setup_info"));
    setWindowTitle(i18n::tr(QStringLiteral("server_created")));
    setFixedWidth(kDialogWidth + 60);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->addWidget(titleLabel(i18n::tr(QStringLiteral("server_created")), this));
    auto *note = new QLabel(i18n::tr(QStringLiteral("server_setup_env_note")), this);
    note->setWordWrap(true);
    column->addWidget(note);
    auto *label = new QLabel(QStringLiteral("SERVER_TOKEN"), this);
    QFont small = label->font();
    small.setPixelSize(11);
    small.setBold(true);
    label->setFont(small);
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    m_token->setObjectName(QStringLiteral("server_token"));
    // Plain text keeps QLabel from reading characters of the token as markup, so what is shown is
    // what the copy button puts on the clipboard.
    m_token->setTextFormat(Qt::PlainText);
    m_token->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_token->setWordWrap(true);
    m_token->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    row->addWidget(m_token, 1);
    m_copy->setObjectName(QStringLiteral("server_token_copy"));
    m_copy->setToolTip(i18n::tr(QStringLiteral("copy")));
    setButtonVariant(m_copy, ButtonVariant::text);
    row->addWidget(m_copy);
    column->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_guide->setObjectName(QStringLiteral("open_self_host_guide"));
    setButtonVariant(m_guide, ButtonVariant::text);
    m_close->setObjectName(QStringLiteral("server_setup_close"));
    buttons->addWidget(m_guide);
    buttons->addWidget(m_close);
    column->addLayout(buttons);
    connect(m_copy, &QPushButton::clicked, this, [this, toast] {
        QApplication::clipboard()->setText(m_token->text());
        if (toast)
            toast(i18n::tr(QStringLiteral("copied")));
    });
    connect(m_guide, &QPushButton::clicked, this, [openGuide] {
        const QUrl url = server_creation::selfHostGuideUrl();
        // Without a handler from the caller, the guide opens through the desktop's own URL
        // handling.
        if (openGuide)
            openGuide(url);
        else
            QDesktopServices::openUrl(url);
    });
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- the flows

namespace server_creation {

QUrl selfHostGuideUrl()
{
    // A configured address is used whole, with nothing appended; the docs path is added only to
    // the app's base URL.
    const QString configured = env(QStringLiteral("SELF_HOST_GUIDE_URL"));
    return QUrl(configured.isEmpty() ? links::appBaseUrl() + QStringLiteral("/docs/self-host") : configured);
}

// Runs in a fixed order: ask, register behind the busy dialog, show the token, then call
// hooks.created. A cancelled dialog or a vanished session ends it silently before anything is
// registered.
QCoro::Task<> createSelfHosted(SessionContext &session, QWidget *host, Hooks hooks)
{
    QPointer<SessionContext> guard(&session);
    auto asking = CreateServerDialog::ask(session, host);
    const std::optional<CreateServerChoice> choice = co_await std::move(asking);
    if (!choice || !guard)
        co_return;
    // The session's root, not the opening view: the token's dialog must still find a place when
    // the view that started the flow has gone meanwhile.
    QPointer<QWidget> root(overlay::hostFor(host));
    // The busy dialog deletes itself on close and also dies with its parent, so each later use
    // tests this pointer first.
    QPointer<BusyDialog> busy = new BusyDialog(root);
    busy->setAttribute(Qt::WA_DeleteOnClose);
    busy->open();
    // caught() delivers a failure as a value instead of throwing it through this coroutine, so the
    // undismissable busy dialog can be closed on either outcome.
    auto creating = caught([&] { return session.servers().createServer(choice->name, choice->isPublic); });
    const Caught<Json> created = co_await std::move(creating);
    const std::exception_ptr error = created.error;
    const std::optional<Json> &response = created.value;
    if (error) {
        if (busy)
            busy->finish();
        // The failure is logged even if the session or the window has gone; the toast needs both.
        // hooks.created is not called on this path.
        logCreationFailure(QStringLiteral("Error creating server: "), error);
        if (guard && root && hooks.toast)
            hooks.toast(home::invite::creationFailureText(error));
        co_return;
    }
    // Past the error check the reply is present. A missing token, or a root that has gone, only
    // skips the token's dialog; the server exists either way and is still reported below.
    const std::optional<QString> token = rules::lenientText(*response, "token");
    if (token && root) {
        auto *info = new ServerSetupInfoDialog(*token, hooks.toast, hooks.openGuide, root);
        info->setAttribute(Qt::WA_DeleteOnClose);
        info->open(); // up before the busy dialog goes, so the flow is never without a modal
        if (busy)
            busy->finish();
        // The flow waits here until the token's dialog closes, so hooks.created runs after it.
        co_await dialogs::openAndWait(info);
    } else if (busy) {
        busy->finish();
    }
    if (hooks.created)
        hooks.created(serverIdOf(*response));
}

// The parameters are taken by value so that the coroutine's frame keeps its own copies across the
// await. A session that has gone gives nullopt with no request made, and an exception from the
// request passes on to whoever awaits this.
QCoro::Task<std::optional<QString>> provisionFreeTier(QPointer<SessionContext> session, QString name, bool isPublic)
{
    if (!session)
        co_return std::nullopt;
    auto creating = session->servers().createFreeTierServer(name, isPublic);
    const Json reply = co_await std::move(creating);
    co_return serverIdOf(reply);
}

QCoro::Task<> createFreeTier(SessionContext &session, QWidget *host, Hooks hooks)
{
    QPointer<SessionContext> guard(&session);
    // This flow plays on the host itself, not on the session's root, so it also stops when the
    // host has gone during the naming dialog.
    QPointer<QWidget> hostGuard(host);
    auto asking = CreateServerDialog::ask(session, host);
    const std::optional<CreateServerChoice> choice = co_await std::move(asking);
    if (!choice || !guard || !hostGuard)
        co_return;
    // The premiere hands a new id on itself; a reply without one reloads the list unselected.
    const QString name = choice->name;
    const bool isPublic = choice->isPublic;
    // Nothing is created yet: the premiere gets a callable that starts the request. It captures
    // the guard rather than the session, so a late call finds a null pointer instead of a dangling
    // reference.
    ServerPremiere::Provision provision = [guard, name, isPublic] { return provisionFreeTier(guard, name, isPublic); };
    // The hook is copied, not moved, because it is needed again below for a reply without an id.
    std::function<void(const QString &)> onCreated = [created = hooks.created](const QString &id) {
        if (created)
            created(id);
    };
    auto playing = caught([&] {
        return ServerPremiere::play(host, name, session.app().timers(), std::move(provision), std::move(onCreated),
                                    hooks.whenReady);
    });
    Caught<std::optional<QString>> played = co_await std::move(playing);
    const std::exception_ptr error = played.error;
    // The value is an optional inside an optional: the outer one is empty after a failure, the
    // inner one when no id is known. value_or() flattens both cases to nullopt.
    const std::optional<QString> id = played.value.value_or(std::nullopt);
    if (error) {
        logCreationFailure(QStringLiteral("Error creating free-tier server: "), error);
        if (guard && hostGuard && hooks.toast)
            hooks.toast(home::invite::creationFailureText(error));
        co_return;
    }
    // With an id such as "42" the hook is not called a second time here; with none, or an empty
    // one, it is called with nullopt.
    if ((!id || id->isEmpty()) && hooks.created)
        hooks.created(std::nullopt);
}

} // namespace server_creation
