/*
 * Lets the user enter a server address, checks that server, and leads on to signing in or creating
 * an account there. connectTo() clears the last result and starts attempt(), which fetches the
 * server info and ends in showInfo() or showFailure(). A certificate refusal takes a detour
 * through the trust dialogs and may start connectTo() again. The info and invite code kept from
 * the attempt are what openLogin() and openRegister() hand on, either to a surrounding flow host
 * or to the navigator. The free functions at the end run these screens in a dialog and return the
 * session it closes with, if there is one.
 */
#include "features/auth/offgrid/connect_server_screen.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/shell/offgrid_service.h"
#include "core/utils/links/open_link.h"
#include "core/utils/links/share_links.h"
#include "features/auth/offgrid/certificate_trust_dialog.h"
#include "features/auth/offgrid/offgrid_dialog_chrome.h"
#include "features/auth/offgrid/offgrid_flow_host.h"
#include "features/auth/offgrid/offgrid_glyphs.h"
#include "features/auth/offgrid/offgrid_server_card.h"
#include "features/auth/offgrid/offgrid_widgets.h"
#include "features/auth/offgrid/server_auth_screens.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/forms/form_field.h"
#include "kit/navigation/navigator.h"

namespace {
// There is no default label, so unknown and any unlisted value reach the last return. Of the two
// TLS kinds, only tls leads attempt() to the certificate dialogs; tlsHandshake just shows its
// message.
QString key(NetworkFailureKind kind)
{
    switch (kind) {
    case NetworkFailureKind::dns:
        return QStringLiteral("offgrid_err_dns");
    case NetworkFailureKind::refused:
        return QStringLiteral("offgrid_err_refused");
    case NetworkFailureKind::tls:
        return QStringLiteral("offgrid_err_tls");
    case NetworkFailureKind::tlsHandshake:
        return QStringLiteral("offgrid_err_tls_handshake");
    case NetworkFailureKind::timeout:
        return QStringLiteral("offgrid_err_timeout");
    case NetworkFailureKind::notVebrin:
        return QStringLiteral("offgrid_err_not_vebrin");
    case NetworkFailureKind::notOffgrid:
        return QStringLiteral("offgrid_err_not_offgrid");
    case NetworkFailureKind::http:
        return QStringLiteral("offgrid_err_http");
    case NetworkFailureKind::unknown:
        break;
    }
    return QStringLiteral("offgrid_err_unknown");
}

// A closed server still counts while it can be claimed. Closed and claimable gives true, closed
// and not claimable gives false, and a server that is not closed gives true.
bool hasRegistration(const OffgridServerInfo &info)
{
    return !(info.isClosed() && !info.claimAvailable());
}

// What a failed attempt tried (host, port, with or without TLS), then the failure's own detail.
QString attemptDetails(const QString &address, const QString &detail)
{
    // An address that yields no host has nothing useful to report as tried, so only the failure's
    // own detail is returned, which may be empty.
    const QUrl url(OffgridServerStore::normalizeUrl(address));
    if (url.host().isEmpty())
        return detail;
    const bool tls = url.scheme() == QLatin1String("https");
    // An explicit port wins; otherwise the scheme decides, 443 for https and 80 for anything else.
    const QString tried =
        i18n::trArgs(QStringLiteral("offgrid_details_tried"),
                     {{QStringLiteral("host"), url.host()},
                      {QStringLiteral("port"), QString::number(url.port(tls ? 443 : 80))},
                      {QStringLiteral("tls"), i18n::tr(tls ? QStringLiteral("offgrid_details_tls_on")
                                                           : QStringLiteral("offgrid_details_tls_off"))}});
    return detail.isEmpty() ? tried : tried + QLatin1Char('\n') + detail;
}
} // namespace

// m_infoColumn is built on m_infoBox, so the class has to declare m_infoBox first: members are
// initialized in declaration order, not in the order written here.
ConnectServerScreen::ConnectServerScreen(AppContext &app, OnOffgridSession onSession, QWidget *parent)
    : QWidget(parent), m_app(app), m_onSession(std::move(onSession)),
      m_address(new FormField(QStringLiteral("offgrid_host_label"))), m_hint(offgrid_ui::makeNote()),
      m_connect(new BusyButton(ButtonVariant::filled)), m_error(offgrid_ui::makeErrorText()),
      m_detailsToggle(offgrid_ui::makeTextButton()), m_details(new QLabel), m_infoBox(new QWidget),
      m_infoColumn(new QVBoxLayout(m_infoBox)), m_signIn(new QPushButton), m_create(new QPushButton),
      m_closedNote(offgrid_ui::makeNote()),
      m_selfHost(new GlyphButton(QString(), offgrid_glyphs::openInNew, 16, ButtonVariant::text))
{
    setObjectName(QStringLiteral("offgrid_connect_screen"));
    m_address->input()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase |
                                            Qt::ImhNoPredictiveText);
    // Submitting from the field does not go through the connect button, so the busy flag is
    // checked here to keep a second attempt from starting beside a running one.
    connect(m_address, &FormField::submitted, this, [this] {
        if (!m_busy)
            connectTo();
    });
    connect(m_connect, &QPushButton::clicked, this, [this] { connectTo(); });
    connect(m_detailsToggle, &QPushButton::clicked, this, [this] { m_details->setVisible(m_details->isHidden()); });
    connect(m_signIn, &QPushButton::clicked, this, &ConnectServerScreen::openLogin);
    connect(m_create, &QPushButton::clicked, this, &ConnectServerScreen::openRegister);
    connect(m_selfHost, &QPushButton::clicked, this, [] { links::openUrl(selfHostUrl(), nullptr); });

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_address);
    column->addSpacing(8);
    column->addWidget(m_hint);
    column->addSpacing(16);
    column->addWidget(m_connect);
    // The gaps around the error and the self-host link are widgets rather than layout spacings,
    // because they have to be hidden together with their neighbours.
    auto *errorGap = new QWidget;
    errorGap->setFixedHeight(16);
    column->addWidget(errorGap);
    column->addWidget(m_error);
    column->addWidget(m_detailsToggle, 0, Qt::AlignHCenter);
    m_details->setObjectName(QStringLiteral("offgrid_details"));
    m_details->setWordWrap(true);
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont small = m_details->font();
    small.setPixelSize(12);
    m_details->setFont(small);
    column->addWidget(m_details);

    m_infoColumn->setContentsMargins(0, 24, 0, 0);
    m_infoColumn->setSpacing(0);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    setButtonVariant(m_signIn, ButtonVariant::outlined);
    setButtonVariant(m_create, ButtonVariant::filled);
    buttons->addWidget(m_signIn, 1);
    buttons->addWidget(m_create, 1);
    m_infoColumn->addLayout(buttons);
    m_closedNote->setAlignment(Qt::AlignHCenter);
    m_infoColumn->addSpacing(12);
    m_infoColumn->addWidget(m_closedNote);
    m_infoBox->hide();
    column->addWidget(m_infoBox);
    auto *selfHostGap = new QWidget;
    selfHostGap->setFixedHeight(24);
    column->addWidget(selfHostGap);
    column->addWidget(m_selfHost, 0, Qt::AlignHCenter);
    // Reads the state at the moment a signal arrives, so m_info and m_error must be up to date
    // before attemptStarted or attemptFinished is emitted.
    const auto sync = [this, selfHostGap, errorGap] {
        selfHostGap->setVisible(!m_info);
        m_selfHost->setVisible(!m_info);
        errorGap->setVisible(!m_error->isHidden());
    };
    connect(this, &ConnectServerScreen::attemptFinished, selfHostGap, sync);
    connect(this, &ConnectServerScreen::attemptStarted, selfHostGap, sync);
    // The sync above does not run until the first attempt, so the starting state is set by hand.
    errorGap->hide();
    m_details->hide();
    m_detailsToggle->hide();

    m_body = new OffgridDialogBody(QStringLiteral("offgrid_connect_cta"), content, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_body);
    retranslate();
}

QString ConnectServerScreen::selfHostUrl()
{
    return QStringLiteral("https://") + QString::fromLatin1(links::kBuiltInBaseDomains[0]) +
           QStringLiteral("/self-host");
}

// The notOffgrid text is looked up without a host argument; the other texts receive the address as
// typed.
QString ConnectServerScreen::messageFor(NetworkFailureKind kind, const QString &host)
{
    if (kind == NetworkFailureKind::notOffgrid)
        return i18n::tr(key(kind));
    return i18n::trArgs(key(kind), {{QStringLiteral("host"), host}});
}

// Tells whether the user may be asked about a certificate at all. The app's own servers are
// excluded, so a bad certificate there stays an error and cannot be accepted by hand.
bool ConnectServerScreen::mayOfferTrust(const QString &host, qint64 port)
{
    const QString h = host.toLower();
    if (h.isEmpty())
        return false;
    const QUrl core(env(QStringLiteral("CORE_SERVER_URL")));
    // Host and port must both match, with the port filled in from the scheme when the URL names
    // none: a core URL with https and no port matches 443 only. An invalid URL, or one without a
    // host, skips this test.
    if (core.isValid() && !core.host().isEmpty() && core.host().toLower() == h &&
        core.port(core.scheme() == QLatin1String("http") ? 80 : 443) == port)
        return false;
    if (h == links::appHost())
        return false;
    for (const QString &domain : links::serverBaseDomains())
        if (h == domain.toLower() || h.endsWith(QLatin1Char('.') + domain.toLower()))
            return false;
    return true;
}

QString ConnectServerScreen::errorText() const
{
    // connectTo() hides the label without clearing it, so the text alone could be that of an
    // earlier attempt.
    return m_error->isHidden() ? QString() : m_error->text();
}
QString ConnectServerScreen::detailsText() const
{
    // Returns the text even while the details are folded away; detailsShown() tells the two states
    // apart.
    return m_details->text();
}
bool ConnectServerScreen::detailsShown() const
{
    return !m_details->isHidden();
}

// Keeps the flag and the button in step. The flag is what the address field's submit handler
// checks.
void ConnectServerScreen::setBusy(bool busy)
{
    m_busy = busy;
    m_connect->setBusy(busy);
}

// Without an input the field's text is used. Blank text ends in a message before anything is
// reset, so no request is made.
void ConnectServerScreen::connectTo(std::optional<QString> input, bool retry)
{
    const QString text = input.value_or(m_address->text());
    if (text.trimmed().isEmpty()) {
        showFailure(i18n::tr(QStringLiteral("offgrid_enter_host")), {});
        return;
    }
    const auto [address, code] = OffgridService::splitInvite(text);
    // The field keeps the bare address; an invite code that came with it lives on in m_inviteCode.
    if (m_address->text() != address)
        m_address->setText(address);
    setBusy(true);
    m_error->hide();
    m_details->setText({});
    m_details->hide();
    m_detailsToggle->hide();
    m_info.reset();
    m_infoBox->hide();
    // A retry passes the address already split from its code, so taking the code again would lose
    // the invite. An ordinary attempt always replaces it, so a code from an earlier server cannot
    // linger.
    if (!retry)
        m_inviteCode = code;
    // Emitted after the resets above, because the listeners look at m_info and the error label.
    Q_EMIT attemptStarted();
    async::detach(this, attempt(address), "offgrid connect");
}

// The address is taken by value since connectTo() returns, and its local copy ends, while this is
// still running.
QCoro::Task<> ConnectServerScreen::attempt(QString address)
{
    // The screen can be destroyed during any wait below, so the guard is tested after each one
    // before a member is touched.
    async::OwnerGuard guard(this);
    std::optional<OffgridServerInfo> info;
    std::optional<OffgridConnectException> refused;
    QString otherFailure;
    try {
        auto fetching = m_app.offgrid().fetchInfo(address);
        info = co_await std::move(fetching);
    } catch (const OffgridConnectException &e) {
        // Failures are only recorded here and handled below, because C++ does not allow co_await
        // inside a catch block.
        refused = e;
    } catch (...) {
        otherFailure = async::describe(std::current_exception());
    }
    if (!guard)
        co_return;
    if (info) {
        // Runs before the info is shown, so any question about the media certificate comes first.
        // The answer has no influence here: the server info appears whether the user accepts or
        // declines.
        auto settling = ensureMediaTrusted(*info);
        co_await std::move(settling);
        if (!guard)
            co_return;
        m_info = std::move(info);
        setBusy(false);
        showInfo();
        Q_EMIT attemptFinished();
        co_return;
    }
    if (refused) {
        if (refused->kind == NetworkFailureKind::tls) {
            auto handling = handleUntrustedCertificate(address);
            const bool handled = co_await std::move(handling);
            // Handled means that the outcome is already on screen, that a new attempt has started,
            // or that the screen is gone. Otherwise the refusal falls through to the plain error
            // message.
            if (!guard || handled)
                co_return;
        }
        showFailure(messageFor(refused->kind, address), attemptDetails(address, refused->detail));
        co_return;
    }
    showFailure(messageFor(NetworkFailureKind::unknown, address), attemptDetails(address, otherFailure));
}

// Returns false when no dialog applies and the caller should report the error itself. Once a
// dialog has been shown it returns true, even if the screen was destroyed meanwhile.
QCoro::Task<bool> ConnectServerScreen::handleUntrustedCertificate(QString address)
{
    async::OwnerGuard guard(this);
    const std::optional<RejectedCertificate> rejection = m_app.trustStore().takeRejection();
    if (!rejection)
        co_return false;
    // The store's rejection may stem from another connection, so its host must be the one this
    // attempt was for. Host names are compared without regard to case.
    const QString host = QUrl(OffgridServerStore::normalizeUrl(address)).host();
    if (host.isEmpty() || host.compare(rejection->host, Qt::CaseInsensitive) != 0)
        co_return false;
    if (!mayOfferTrust(rejection->host, rejection->port))
        co_return false;
    if (rejection->pinChanged) {
        auto asking = showCertificateChangedDialog(this, m_app.trustStore(), *rejection);
        const bool forgot = co_await std::move(asking);
        if (!guard)
            co_return true;
        // Nothing reconnects on this path, even after the old pin is forgotten. The user has to
        // press connect again, and the new certificate then has to be accepted as an unpinned one.
        showFailure(forgot ? i18n::tr(QStringLiteral("offgrid_cert_forgotten"))
                           : i18n::trArgs(QStringLiteral("offgrid_cert_changed_body"),
                                          {{QStringLiteral("host"), rejection->hostPort()}}),
                    {});
        co_return true;
    }
    auto asking = showCertificateTrustDialog(this, m_app.trustStore(), *rejection);
    const bool trusted = co_await std::move(asking);
    if (!guard)
        co_return true;
    // The pin is stored by now, so the same address is tried again with the invite code kept. The
    // new attempt takes over the busy state, which is why it is not cleared here.
    if (trusted)
        connectTo(address, true);
    else
        showFailure(i18n::trArgs(QStringLiteral("offgrid_err_tls"), {{QStringLiteral("host"), address}}), {});
    co_return true;
}

// The media server can present a certificate of its own, so it is probed separately. No rejection,
// or a host that may not be offered for trust, ends this without a question.
QCoro::Task<> ConnectServerScreen::ensureMediaTrusted(OffgridServerInfo info)
{
    async::OwnerGuard guard(this);
    auto probing = m_app.offgrid().probeMediaCertificate(info.livekitUrl());
    const std::optional<RejectedCertificate> rejection = co_await std::move(probing);
    if (!guard || !rejection || !mayOfferTrust(rejection->host, rejection->port))
        co_return;
    if (rejection->pinChanged) {
        auto asking = showCertificateChangedDialog(this, m_app.trustStore(), *rejection);
        co_await std::move(asking);
    } else {
        // The last argument adds the line that says the certificate belongs to the media
        // connection.
        auto asking = showCertificateTrustDialog(this, m_app.trustStore(), *rejection, true);
        co_await std::move(asking);
    }
}

// Ends an attempt, and also reports blank input, where no attempt was started. The details start
// folded, and the toggle appears only if there are some. The signal comes last because its
// listeners read the error label.
void ConnectServerScreen::showFailure(const QString &error, const QString &details)
{
    setBusy(false);
    m_error->setText(error);
    m_error->show();
    m_details->setText(details);
    m_details->hide();
    m_detailsToggle->setVisible(!details.isEmpty());
    Q_EMIT attemptFinished();
}

// Needs m_info to be set, as it is dereferenced without a check. It can run again after each
// successful attempt, so the previous card is replaced rather than added to.
void ConnectServerScreen::showInfo()
{
    if (m_card) {
        m_infoColumn->removeWidget(m_card);
        m_card->deleteLater();
    }
    m_card = new OffgridServerCard(m_app.ui().images(), *m_info, m_infoBox);
    m_infoColumn->insertWidget(0, m_card);
    m_infoColumn->insertSpacing(1, 16);
    // Only one spacing below the card, however often the info changes.
    while (m_infoColumn->count() > 5) {
        // Without a card the column has three items: buttons, spacing, note. The first card and
        // its spacing make five. On the next call the old card is taken out but its spacing stays,
        // so inserting again makes six, and the leftover sits at index 2, where it is deleted.
        QLayoutItem *item = m_infoColumn->takeAt(2);
        if (item->spacerItem())
            delete item;
        else {
            // Anything other than a spacing belongs to the column, so it is put back and the loop
            // stops.
            m_infoColumn->insertItem(2, item);
            break;
        }
    }
    // Either the create button or the closed note is shown, never both. Signing in stays possible
    // in both cases.
    const bool registration = hasRegistration(*m_info);
    m_create->setVisible(registration);
    m_closedNote->setVisible(!registration);
    m_infoBox->show();
    // The sheet grows with the card rather than scrolling it.
    if (OffgridDialog *dialog = OffgridDialog::of(this))
        dialog->requestFit();
}

// A surrounding flow host takes precedence over the navigator. If that host has no login callback,
// nothing happens; the navigator is not used as a fallback.
void ConnectServerScreen::openLogin()
{
    if (!m_info)
        return;
    if (OffgridFlowHost *host = OffgridFlowHost::maybeOf(this)) {
        if (host->onLogin)
            host->onLogin(*m_info, m_inviteCode);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        AppContext *app = &m_app;
        // The route holds copies of the info, code and callback because it builds its screen on
        // its own and must not depend on this one. The app context is held by pointer and has to
        // outlive the route.
        navigator->push(
            {QStringLiteral("offgrid_login"), [app, info = *m_info, code = m_inviteCode, onSession = m_onSession] {
                 return new ServerLoginScreen(*app, info, code, onSession);
             }});
    }
}

// Works like openLogin(), with the host's register callback and the registration screen.
void ConnectServerScreen::openRegister()
{
    if (!m_info)
        return;
    if (OffgridFlowHost *host = OffgridFlowHost::maybeOf(this)) {
        if (host->onRegister)
            host->onRegister(*m_info, m_inviteCode);
        return;
    }
    if (Navigator *navigator = Navigator::of(this)) {
        AppContext *app = &m_app;
        navigator->push(
            {QStringLiteral("offgrid_register"), [app, info = *m_info, code = m_inviteCode, onSession = m_onSession] {
                 return new ServerRegisterScreen(*app, info, code, onSession);
             }});
    }
}

// Sets the fixed texts, both at construction and on a language change. The current error and
// details are left as they are, in the language they were made in.
void ConnectServerScreen::retranslate()
{
    m_address->input()->setPlaceholderText(i18n::tr(QStringLiteral("offgrid_host_hint")));
    m_hint->setText(i18n::tr(QStringLiteral("offgrid_connect_hint")));
    m_connect->setText(i18n::tr(QStringLiteral("offgrid_connect")));
    m_detailsToggle->setText(i18n::tr(QStringLiteral("offgrid_details")));
    m_signIn->setText(i18n::tr(QStringLiteral("sign_in")));
    m_create->setText(i18n::tr(QStringLiteral("create_account")));
    m_closedNote->setText(i18n::tr(QStringLiteral("offgrid_registration_closed")));
    m_selfHost->setText(i18n::tr(QStringLiteral("offgrid_self_host_cta")));
}

void ConnectServerScreen::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// The flow host is looked up here and not in the constructor, because the screen can be created
// without a parent, as the dialog route below does, and placed in its surroundings afterwards.
void ConnectServerScreen::showEvent(QShowEvent *event)
{
    // The note on what offgrid means shows only in the dialog; the sign-in card says it already.
    m_hint->setVisible(!OffgridFlowHost::maybeOf(this));
    QWidget::showEvent(event);
}

// ---- dialogs ------------------------------------------------------------------------------------

namespace {
// The pointer form of any_cast gives null for an empty or differently typed value instead of
// throwing, so a dialog closed without a session becomes nullopt.
std::optional<OffgridSessionResult> sessionOf(const std::any &value)
{
    if (const auto *result = std::any_cast<OffgridSessionResult>(&value))
        return *result;
    return std::nullopt;
}

// The callback is made before the dialog exists, so it shares a cell that is filled in later. If
// the dialog has already been destroyed, the QPointer is null and the result is dropped.
OnOffgridSession closingWith(const std::shared_ptr<QPointer<OffgridDialog>> &handle)
{
    return [handle](const OffgridSessionResult &result) {
        if (*handle)
            (*handle)->finishWith(std::any(result));
    };
}
} // namespace

QCoro::Task<std::optional<OffgridSessionResult>> showConnectServerDialog(QWidget *context, AppContext &app)
{
    auto handle = std::make_shared<QPointer<OffgridDialog>>();
    AppContext *a = &app;
    // The same handle goes to the callback inside the route and to showOffgridDialog(); that is
    // how a session reported by a screen reaches the dialog it must close.
    Route first{QStringLiteral("offgrid_connect"),
                [a, onSession = closingWith(handle)] { return new ConnectServerScreen(*a, onSession); }};
    auto showing = showOffgridDialog(context, std::move(first), handle);
    const std::any value = co_await std::move(showing);
    co_return sessionOf(value);
}

QCoro::Task<std::optional<OffgridSessionResult>> showServerLoginDialog(QWidget *context, AppContext &app,
                                                                       OffgridBookmark bookmark)
{
    // The context may be destroyed while the server info is being fetched, so it is watched and
    // tested again before a dialog is opened on it.
    const QPointer<QWidget> guard(context);
    // The lambda captures by reference, which holds because the bookmark is a by-value parameter
    // and lives in the coroutine frame throughout the wait.
    auto fetching = caught([&] { return app.offgrid().fetchInfo(bookmark.url); });
    const Caught<OffgridServerInfo> fetched = co_await std::move(fetching);
    if (fetched.error)
        qCInfo(lcAuth).noquote() << QStringLiteral("[auth] saved server info failed: ") +
                                        async::describe(fetched.error);
    const std::optional<OffgridServerInfo> &info = fetched.value;
    // A failed fetch is only logged, and the caller gets nullopt, the same as when the user closes
    // the dialog without signing in.
    if (!info || !guard)
        co_return std::nullopt;
    auto handle = std::make_shared<QPointer<OffgridDialog>>();
    AppContext *a = &app;
    // A saved server brings no invite code, so the login screen gets an empty one.
    Route first{QStringLiteral("offgrid_login"), [a, i = *info, onSession = closingWith(handle)] {
                    return new ServerLoginScreen(*a, i, QString(), onSession);
                }};
    auto showing = showOffgridDialog(guard.data(), std::move(first), handle);
    const std::any value = co_await std::move(showing);
    co_return sessionOf(value);
}

QString sessionExpiredMessage(const QString &host)
{
    return i18n::trArgs(QStringLiteral("offgrid_session_expired"), {{QStringLiteral("host"), host}});
}
