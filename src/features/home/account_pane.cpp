/*
 * Builds the account footer of the settings and the dialogs it opens: a yes/no question for
 * destructive steps, a store picker for rating, and the feedback form. The pane's three rows only
 * start things; what a row opens is remembered in m_dialog, which logOut and forgetServer check so
 * that no question is put over another dialog. Both of these wait for the answer, let the holding
 * window close, and only then end the account or hand over the server id. Because a wait or a
 * closing window can delete the pane, whatever is needed afterwards is copied to locals first.
 * Offgrid mode decides which rows show and which of the two flows the last row runs.
 */
#include "features/home/account_pane.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/panel_rules.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/services/reward_service.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/in_window.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/session_host.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"

namespace {
constexpr int kInset = 20; // px around a dialog's content
constexpr Glyph kClose{0xe5cd};
constexpr Glyph kOpenInNew{0xe89e};
constexpr Glyph kReview{0xe560};
constexpr Glyph kLogout{0xe9ba};
constexpr Glyph kWindow{0xe069};
constexpr Glyph kLaptop{0xe31e};
constexpr Glyph kAndroid{0xe859};
constexpr Glyph kPhone{0xe325};

// Opens a QPainter on the dialog, so it may only run inside that dialog's paintEvent. The theme is
// built from the current palette on every call, so a changed palette shows at the next repaint
// with nothing stored to refresh.
void paintDialog(QWidget *dialog)
{
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(dialog);
    p.setRenderHint(QPainter::Antialiasing);
    decoration::paintBox(&p, QRectF(dialog->rect()), 0, theme.dialog.fill, theme.dialog.border);
}

KitText *secondaryText(const QString &text)
{
    return new KitText(text, TextStyleSpec{13, 400}, [] { return AppColors::textSecondary(); });
}

Glyph storeGlyph(qsizetype index)
{
    // Parallel to the order of RateAppStoresDialog::stores(): index 0 gives the window, 3 the
    // phone. The modulo keeps a longer list within the array, so a fifth store at index 4 would
    // get the window again; the index must not be negative.
    static const Glyph glyphs[] = {kWindow, kLaptop, kAndroid, kPhone};
    return glyphs[index % 4];
}

// A feedback of the account signed in to `app` goes through its central-service client.
FeedbackRoute feedbackRouteOf(AppContext &app)
{
    // The route holds the address of the app's reward service, so it is built afresh for a send
    // and not kept.
    return {.core = app.session().api().coreApi, .offgrid = app.offgridMode(), .rewards = &app.rewards()};
}
} // namespace

// ---- DangerConfirmDialog

DangerConfirmDialog::DangerConfirmDialog(const QString &title, const QString &body, const QString &confirmLabel,
                                         QWidget *parent)
    : QDialog(parent), m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")))),
      m_confirm(new QPushButton(confirmLabel))
{
    setObjectName(QStringLiteral("danger_confirm"));
    setModal(true);
    setWindowTitle(title);
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, kInset, kInset, 16);
    column->setSpacing(14);
    column->addWidget(new KitText(title, TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); }));
    column->addWidget(secondaryText(body));
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    setButtonVariant(m_cancel, ButtonVariant::text);
    m_cancel->setObjectName(QStringLiteral("danger_confirm_cancel"));
    m_confirm->setObjectName(QStringLiteral("danger_confirm_ok"));
    // The destructive answer is the red one.
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                            "border-radius: 13px; padding: 8px 18px; font-weight: 600; }")
                                 .arg(AppColors::danger().name()));
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    // Both buttons were created without a parent; they become children of the dialog, and are
    // deleted with it, when their row joins the dialog's layout here.
    column->addLayout(actions);
    // The two slots set the result code that the waiting coroutine compares with
    // QDialog::Accepted. Escape also rejects, so it counts as a cancel.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

void DangerConfirmDialog::paintEvent(QPaintEvent *)
{
    paintDialog(this);
}

// The texts are taken by value because they must live in the coroutine while it waits. The dialog
// deletes itself on closing, so after the wait only the returned code is used, not the pointer.
QCoro::Task<bool> DangerConfirmDialog::ask(QWidget *host, QString title, QString body, QString confirmLabel)
{
    auto *dialog = new DangerConfirmDialog(title, body, confirmLabel, overlay::hostFor(host));
    overlay::inWindow(dialog, host);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const int answer = co_await dialogs::openAndWait(dialog);
    co_return answer == QDialog::Accepted;
}

// ---- RateAppStoresDialog

QList<StoreLink> RateAppStoresDialog::stores()
{
    // Reordering these entries also changes their icons, since storeGlyph goes by position. The
    // labels serve as lookup keys too: they become part of the row's object name, which row()
    // searches for.
    return {{QStringLiteral("Microsoft Store"), QStringLiteral("STORE_LISTING_DESKTOP")},
            {QStringLiteral("Mac App Store"), QStringLiteral("STORE_LISTING_APPLE")},
            {QStringLiteral("Google Play"), QStringLiteral("STORE_LISTING_ANDROID")},
            {QStringLiteral("App Store"), QStringLiteral("STORE_LISTING_APPLE")}};
}

RateAppStoresDialog::RateAppStoresDialog(Launcher launch, QWidget *parent)
    : QDialog(parent), m_launch(std::move(launch)), m_close(new GlyphButton(QString(), kClose, 18, ButtonVariant::text))
{
    setObjectName(QStringLiteral("rate_app_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("rate_app")));
    setFixedWidth(kWidth);
    // An empty std::function throws when called, so a missing launcher is replaced here by the one
    // that asks the desktop to open the URL.
    if (!m_launch)
        m_launch = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kInset, 12, 12, kInset);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new KitText(i18n::tr(QStringLiteral("rate_app")), TextStyleSpec{18, 700},
                                    [] { return AppColors::onSurface(); }),
                        1);
    m_close->setObjectName(QStringLiteral("rate_app_close"));
    m_close->setToolTip(i18n::tr(QStringLiteral("close")));
    titleRow->addWidget(m_close);
    column->addLayout(titleRow);
    column->addWidget(secondaryText(i18n::tr(QStringLiteral("rate_app_pick_store"))));
    const QList<StoreLink> links = stores();
    for (qsizetype i = 0; i < links.size(); ++i) {
        const StoreLink &link = links[i];
        auto *row = new GlyphButton(link.label, storeGlyph(i), 20, ButtonVariant::text);
        row->setObjectName(QStringLiteral("rate_store_") + link.label);
        auto *openIcon = new GlyphButton(QString(), kOpenInNew, 16, ButtonVariant::text, row);
        // The icon is itself a button lying on top of the row. Without this attribute it would
        // swallow clicks on its area and the row would not react there.
        openIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 4, 0);
        rowLayout->addStretch(1);
        rowLayout->addWidget(openIcon);
        const QString listing = env(link.envKey);
        // A store without a listing in the environment stays visible but cannot be clicked.
        row->setEnabled(!listing.isEmpty());
        // The listing is captured by value because the list of links is a local that is gone by
        // the time of a click.
        connect(row, &QPushButton::clicked, this, [this, listing] {
            // The dialog closes at once; a listing that does not open is not reported.
            const QUrl url(listing);
            // A malformed listing skips the launch, yet the dialog is still accepted below.
            if (url.isValid() && m_launch)
                m_launch(url);
            accept();
        });
        column->addWidget(row);
        m_rows.append(row);
    }
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

QPushButton *RateAppStoresDialog::row(const QString &label) const
{
    // Compares the whole object name, so "App Store" does not find the "Mac App Store" row. An
    // unknown label gives null, which the caller has to expect.
    for (QPushButton *row : m_rows)
        if (row->objectName() == QStringLiteral("rate_store_") + label)
            return row;
    return nullptr;
}

void RateAppStoresDialog::paintEvent(QPaintEvent *)
{
    paintDialog(this);
}

// ---- AccountPane

AccountPane::AccountPane(SessionContext &session, Options options, QWidget *parent)
    : QWidget(parent), m_session(&session), m_options(std::move(options)),
      m_rate(new SettingsNavRow(glyphs::starBorder, QString(), false, {})),
      m_feedback(new SettingsNavRow(kReview, QString(), false, {})),
      m_account(new SettingsNavRow(kLogout, QString(), false, {}))
{
    setObjectName(QStringLiteral("account_pane"));
    m_rate->setObjectName(QStringLiteral("account_rate_app"));
    m_feedback->setObjectName(QStringLiteral("account_feedback"));
    m_account->setObjectName(QStringLiteral("account_log_out"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_rate);
    column->addWidget(m_feedback);
    column->addWidget(m_account);
    column->addStretch(1);
    m_account->setColor(AppColors::danger());

    m_rate->setOnTap([this] {
        auto *dialog = new RateAppStoresDialog(m_options.launchStore, overlay::hostFor(this));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // m_dialog is a QPointer: it turns null by itself once the closed dialog has been deleted,
        // which is what lets logOut and forgetServer ask again.
        m_dialog = dialog;
        dialog->open();
    });
    m_feedback->setOnTap([this] {
        FeedbackDialog::Sender send = m_options.sendFeedback;
        // The fallback sender holds a guarded pointer to the app rather than the pane, since the
        // form can call it at any later time. If the app is gone by then, or there was no session
        // at the tap, the form receives the failed result instead of a send. An injected sender is
        // copied, so m_options keeps it for the next opening.
        if (!send)
            send = [app = QPointer<AppContext>(m_session ? &m_session->app() : nullptr)](QString category,
                                                                                         QString message) {
                return app ? FeedbackService::send(feedbackRouteOf(*app), std::move(category), std::move(message))
                           : failedFeedback();
            };
        auto *dialog = new FeedbackDialog(std::move(send), {}, overlay::hostFor(this));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        m_dialog = dialog;
        dialog->open();
    });
    m_account->setOnTap([this] {
        // The mode is read at the tap, not when the pane is built, and is the same test that chose
        // the row's label in retranslate.
        if (offgrid())
            async::detach(this, forgetServer(), "forget server");
        else
            async::detach(this, logOut(), "log out");
    });
    // The rows were created with empty labels; this gives them their texts and first visibility,
    // so it has to come after they exist.
    retranslate();
}

bool AccountPane::offgrid() const
{
    // A session that is gone counts as not offgrid. A tap then leads to logOut, which returns at
    // once without a session.
    return m_session && m_session->app().offgridMode();
}

void AccountPane::retranslate()
{
    const bool off = offgrid();
    m_rate->setLabel(i18n::tr(QStringLiteral("rate_app")));
    m_feedback->setLabel(i18n::tr(QStringLiteral("feedback_title")));
    m_account->setLabel(i18n::tr(off ? QStringLiteral("offgrid_forget_server") : QStringLiteral("log_out")));
    m_rate->setVisible(!off);
    m_feedback->setVisible(!off);
    // Online the row is always there. Offgrid it needs a non-empty server id, the same condition
    // under which forgetServer goes on.
    m_account->setVisible(!off || (m_options.serverId && !m_options.serverId->isEmpty()));
}

void AccountPane::changeEvent(QEvent *event)
{
    // Visibility is recomputed together with the labels, as both live in retranslate.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void AccountPane::closeHolder()
{
    // The signal comes first so that a holder of any kind can react; the direct close below is
    // only for a top-level window that is a QDialog. Callers must treat the pane as possibly
    // deleted once this returns.
    Q_EMIT closeRequested();
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->close();
}

QCoro::Task<> AccountPane::logOut()
{
    if (m_dialog || !m_session)
        co_return;
    // Made before the wait, while the pane surely exists. After the wait it is tested first, so
    // that the short-circuit keeps m_session from being read on a deleted pane.
    async::OwnerGuard guard(this);
    // A guest account cannot be reached again once its tokens are gone: the question says so.
    const bool guest = m_session->app().tokens().isGuest();
    auto *dialog = new DangerConfirmDialog(
        i18n::tr(guest ? QStringLiteral("guest_sign_out_title") : QStringLiteral("log_out_confirm_title")),
        i18n::tr(guest ? QStringLiteral("guest_sign_out_body") : QStringLiteral("log_out_confirm_body")),
        i18n::tr(QStringLiteral("log_out")), overlay::hostFor(this));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    const int answer = co_await dialogs::openAndWait(dialog);
    if (!guard || answer != QDialog::Accepted || !m_session)
        co_return;
    // Fetched before closeHolder, because closing may delete the pane and with it m_session.
    QPointer<AppContext> app(&m_session->app());
    closeHolder();
    // The session's end deletes its windows (this pane's among them) together with its drafts,
    // queued messages and sockets, so the tokens go after this click has been handled.
    QTimer::singleShot(0, app, [app] {
        if (app)
            async::detach(app->tokens().clearTokens(), "log out");
    });
}

QCoro::Task<> AccountPane::forgetServer()
{
    // A copy in the coroutine, since the pane and its options may be gone when the id is passed on
    // at the end.
    const std::optional<QString> serverId = m_options.serverId;
    if (m_dialog || !serverId || serverId->isEmpty())
        co_return;
    async::OwnerGuard guard(this);
    auto *dialog = new DangerConfirmDialog(i18n::tr(QStringLiteral("offgrid_forget_server")),
                                           i18n::tr(QStringLiteral("offgrid_forget_server_confirm")),
                                           i18n::tr(QStringLiteral("offgrid_forget_server")), overlay::hostFor(this));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    const int answer = co_await dialogs::openAndWait(dialog);
    if (!guard || answer != QDialog::Accepted)
        co_return;
    // Copied out before the window closes, for the same reason as the id; from closeHolder on,
    // only locals are used.
    const auto forget = m_options.onForgetServer;
    closeHolder();
    if (forget)
        forget(*serverId);
}

QWidget *makeAccountPane(SessionContext &session, QWidget *parent)
{
    // With empty options the stores and the feedback use their defaults, and as no server id is
    // given, the last row stays hidden in offgrid mode.
    return new AccountPane(session, {}, parent);
}
