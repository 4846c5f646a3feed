/*
 * Lets the user pick a way to add a server and carries the chosen flow through to its result.
 * AddServerMenu::addServer packs the caller's callbacks into flows and hands them to run, which
 * opens the menu, waits for it to close and then awaits the one flow that matches the choice; only
 * a successful account upgrade opens the menu again. The dialogs delete themselves on closing, so
 * their answers are copied into shared holders from the accepted signal, before the deletion. Each
 * opened menu loads the free-server quota on its own, and that answer controls how the hosted row
 * looks and what a click on it does. Joining by invite has its own dialog, which stays open on an
 * error and is accepted only after the server has been joined.
 */
#include "features/home/add_server_menu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/style_roles.h"
#include "core/analytics/analytics.h"
#include "core/api/token_manager.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/link_rules.h"
#include "core/l10n/translations.h"
#include "core/models/record_rules.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/links/internal_links.h"
#include "features/home/create_server_dialog.h"

namespace {

constexpr int kIconTile = 52;  // px
constexpr int kRowRadius = 14; // px
constexpr int kAddServerMenuInset = 20;     // px
constexpr int kErrorLines = 3;

} // namespace

// ---- AddServerRow

AddServerRow::AddServerRow(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
    : QPushButton(parent), m_title(new QLabel(title, this)), m_subtitle(new QLabel(subtitle, this)),
      m_trailing(new QLabel(QStringLiteral("›"), this))
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    auto *tile = new QLabel(icon, this);
    tile->setFixedSize(kIconTile, kIconTile);
    tile->setAlignment(Qt::AlignCenter);
    QFont iconFont = tile->font();
    iconFont.setPixelSize(22);
    tile->setFont(iconFont);
    layout->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    QFont subtitleFont = m_subtitle->font();
    subtitleFont.setWeight(QFont::Normal);
    subtitleFont.setPixelSize(12);
    m_subtitle->setFont(subtitleFont);
    QPalette subtitlePalette = m_subtitle->palette();
    subtitlePalette.setColor(QPalette::WindowText, AppColors::textSecondary());
    m_subtitle->setPalette(subtitlePalette);
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    layout->addLayout(texts, 1);
    layout->addWidget(m_trailing);
    // The labels cover most of the button. Letting the mouse pass through them keeps clicks, hover
    // and the hand cursor with the button itself.
    for (QLabel *label : {tile, m_title, m_subtitle, m_trailing})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The tile plus the layout's margins of 10 px above and below: 52 + 20 = 72 px, even when both
    // texts are short.
    setMinimumHeight(kIconTile + 20);
}

QSize AddServerRow::sizeHint() const
{
    // QPushButton computes its hint from its own text and icon, which are unset here, so the size
    // has to come from the layout that holds the labels.
    return layout()->sizeHint();
}

int AddServerRow::heightForWidth(int width) const
{
    // The subtitle wraps, so a narrower row needs more height; without this the wrapped lines
    // could be cut off.
    return layout()->totalHeightForWidth(width);
}

void AddServerRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

QString AddServerRow::subtitle() const
{
    return m_subtitle->text();
}

QString AddServerRow::title() const
{
    return m_title->text();
}

void AddServerRow::setTrailing(const QString &mark)
{
    m_trailing->setText(mark);
    // Has to follow setText, because the visibility depends on which mark is now set.
    refreshTrailing();
}

void AddServerRow::refreshTrailing()
{
    // A disabled row's chevron is not drawn; its other marks (progress, refresh, lock) are.
    m_trailing->setVisible(isEnabled() || m_trailing->text() != QStringLiteral("›"));
}

QString AddServerRow::trailing() const
{
    // isVisibleTo asks whether the mark would show if the row did, so the answer is right even
    // before the menu is on screen. A hidden chevron reads as an empty string.
    return m_trailing->isVisibleTo(this) ? m_trailing->text() : QString();
}

void AddServerRow::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void AddServerRow::changeEvent(QEvent *event)
{
    // showQuota sets the mark before it enables the row. Going from loading to canCreate, the
    // chevron is set while the row is still disabled and so gets hidden; the enabling that follows
    // arrives here and shows it again.
    if (event->type() == QEvent::EnabledChange)
        refreshTrailing();
    QPushButton::changeEvent(event);
}

void AddServerRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppColors::primary();
    // A pen is centred on the outline, so the 2 px highlight border reaches 1 px outwards. The
    // inset of 1 px keeps that half inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_highlighted) {
        // The highlight fades from left to right, from alpha 40 at the icon's side to 8 at the
        // mark's side.
        QLinearGradient fill(box.topLeft(), box.topRight());
        fill.setColorAt(0, colors::withAlpha8(accent, 40));
        fill.setColorAt(1, colors::withAlpha8(accent, 8));
        p.setBrush(fill);
        p.setPen(QPen(accent, 2));
    } else {
        p.setBrush(underMouse() && isEnabled() ? colors::withAlpha8(AppColors::onSurface(), 12) : Qt::transparent);
        p.setPen(QPen(colors::withAlpha8(AppColors::onSurface(), 40), 1));
    }
    p.drawRoundedRect(box, kRowRadius, kRowRadius);
    p.setPen(Qt::NoPen);
    p.setBrush(colors::withAlpha8(accent, m_highlighted ? 90 : 30));
    // Relies on the icon label being the first item of the layout. The button paints the rounded
    // tile behind it, and the label, being a child widget, then draws its icon on top.
    const QRect tile = layout()->itemAt(0)->geometry();
    p.drawRoundedRect(QRectF(tile), 12, 12);
    if (!isEnabled())
        p.fillRect(rect(), Qt::transparent);
}

// ---- AddServerMenu

AddServerMenu::AddServerMenu(SessionContext &session, bool guest, QWidget *parent)
    : QDialog(parent), m_session(&session)
{
    setObjectName(QStringLiteral("add_server_menu"));
    setWindowTitle(i18n::tr(QStringLiteral("add_server")));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kAddServerMenuInset, kAddServerMenuInset, kAddServerMenuInset, kAddServerMenuInset);
    column->setSpacing(10);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(i18n::tr(QStringLiteral("add_server")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::Black);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("add_server_close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(i18n::tr(QStringLiteral("close")));
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    auto *subtitle = new QLabel(i18n::tr(QStringLiteral("add_server_subtitle")), this);
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    // A guest gets one locked row that leads to the account upgrade; an account gets the hosted
    // and self-host rows. Joining by invite is offered to both. Code that touches m_hosted must
    // therefore allow for a guest's menu, as showQuota does.
    if (guest) {
        m_locked = new AddServerRow(QStringLiteral("☁"), i18n::tr(QStringLiteral("create_new_server")),
                                    i18n::tr(QStringLiteral("guest_create_server_locked")), this);
        m_locked->setObjectName(QStringLiteral("add_server_locked"));
        m_locked->setTrailing(QStringLiteral("🔒"));
        connect(m_locked, &QPushButton::clicked, this, [this] { choose(Choice::upgrade); });
        column->addWidget(m_locked);
    } else {
        m_hosted =
            new AddServerRow(QStringLiteral("☁"), i18n::tr(QStringLiteral("vebrin_hosted_free")), QString(), this);
        m_hosted->setObjectName(QStringLiteral("add_server_hosted"));
        connect(m_hosted, &QPushButton::clicked, this, [this] {
            // The look is worked out at the click, so one row serves two purposes: it creates a
            // server when the quota permits and retries when the quota could not be loaded. In
            // other looks a click does nothing.
            switch (quotaLook()) {
            case home::invite::QuotaRowLook::canCreate:
                choose(Choice::createHosted);
                break;
            case home::invite::QuotaRowLook::failed:
                // Both inputs of quotaLook are cleared before the row is redrawn from them;
                // otherwise it would keep its failed look during the new request.
                m_quotaFailed = false;
                m_quota.reset();
                showQuota();
                async::detach(this, loadQuota(), "loading the free-server quota");
                break;
            default:
                break;
            }
        });
        column->addWidget(m_hosted);
        m_selfHost = new AddServerRow(QStringLiteral("🖥"), i18n::tr(QStringLiteral("self_host")),
                                      i18n::tr(QStringLiteral("self_host_desc")), this);
        m_selfHost->setObjectName(QStringLiteral("add_server_self_host"));
        connect(m_selfHost, &QPushButton::clicked, this, [this] { choose(Choice::selfHost); });
        column->addWidget(m_selfHost);
    }
    m_join = new AddServerRow(QStringLiteral("🔗"), i18n::tr(QStringLiteral("join_by_invite")),
                              i18n::tr(QStringLiteral("join_by_invite_desc")), this);
    m_join->setObjectName(QStringLiteral("add_server_join"));
    connect(m_join, &QPushButton::clicked, this, [this] { choose(Choice::join); });
    column->addWidget(m_join);
    column->addStretch(1);
    // Draws the hosted row once before the reply, so that it does not appear with an empty
    // subtitle and the default mark.
    showQuota();
    // Asked once per opening, for guests too.
    async::detach(this, loadQuota(), "loading the free-server quota");
}

home::invite::QuotaRowLook AddServerMenu::quotaLook() const
{
    return home::invite::quotaRowLook(m_quota, m_quotaFailed);
}

void AddServerMenu::choose(Choice choice)
{
    // Stored before accept(), because accept() emits the signal whose handler in run reads the
    // choice.
    m_choice = choice;
    accept();
}

void AddServerMenu::showQuota()
{
    // A guest's menu has no hosted row to update, though its quota is loaded as well.
    if (!m_hosted)
        return;
    const home::invite::QuotaRowLook look = quotaLook();
    m_hosted->setSubtitle(home::invite::quotaRowSubtitle(look, m_quota));
    using Look = home::invite::QuotaRowLook;
    m_hosted->setTrailing(look == Look::loading  ? QStringLiteral("…")
                          : look == Look::failed ? QStringLiteral("⟳")
                                                 : QStringLiteral("›"));
    // Loading is highlighted but disabled, canCreate highlighted and enabled, failed plain and
    // enabled so that a click can retry. Every other look is plain and disabled, and its chevron
    // is hidden by AddServerRow. As the row is disabled while loading, repeated clicks cannot
    // start parallel requests.
    m_hosted->setHighlighted(look == Look::loading || look == Look::canCreate);
    m_hosted->setEnabled(look == Look::canCreate || look == Look::failed);
}

QCoro::Task<> AddServerMenu::loadQuota()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto loading = m_session->servers().loadFreeTierQuota();
    const std::optional<FreeTierQuota> quota = co_await std::move(loading);
    // The menu can be closed and deleted while the request runs; from here on its members may be
    // touched only if the guard still holds.
    if (!guard)
        co_return;
    m_quota = quota;
    // The flag is needed besides the empty quota, since an empty quota alone also describes a
    // request that has not been answered yet.
    m_quotaFailed = !quota.has_value();
    showQuota();
    emit quotaSettled();
}

QCoro::Task<> AddServerMenu::run(SessionContext &session, QWidget *host, Flows flows)
{
    // The session and the host come in as references or raw pointers and may disappear during any
    // wait, so both are watched and checked after each wait that is followed by more use of them.
    QPointer<SessionContext> guard(&session);
    QPointer<QWidget> hostGuard(host);
    // Every choice leaves the loop by co_return except a successful upgrade, which goes round
    // again.
    for (;;) {
        // Guest status is read anew in each round, so the menu after an upgrade can offer the
        // account's rows.
        auto *menu = new AddServerMenu(session, session.app().tokens().isGuest(), overlay::hostFor(host));
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The choice is taken when the menu closes, before it is deleted.
        auto chosen = std::make_shared<Choice>(Choice::none);
        // Only an accepted menu writes its choice. The close button and Escape reject it, chosen
        // stays at none, and the run ends without starting a flow.
        QObject::connect(menu, &QDialog::accepted, menu, [menu, chosen] { *chosen = menu->choice(); });
        co_await dialogs::openAndWait(menu);
        const Choice choice = *chosen;
        if (!guard || !hostGuard)
            co_return;
        switch (choice) {
        case Choice::none:
            co_return;
        case Choice::createHosted:
            // A flow that was not supplied ends the run quietly.
            if (flows.createHosted) {
                auto creating = flows.createHosted();
                co_await std::move(creating);
            }
            co_return;
        case Choice::selfHost:
            if (flows.selfHost) {
                auto creating = flows.selfHost();
                co_await std::move(creating);
            }
            co_return;
        case Choice::join: {
            auto joining = JoinDialog::run(session, host, flows.toast, flows.joined);
            co_await std::move(joining);
            co_return;
        }
        case Choice::upgrade: {
            // Detached rather than awaited, so that the upgrade does not wait for the analytics
            // call.
            async::detach(session.app().analytics().capture(QStringLiteral("upgrade_prompt_shown"),
                                                            Json{{"trigger", "add_server"}}),
                          "upgrade prompt analytics");
            if (!flows.upgradeAccount)
                co_return;
            auto upgrading = flows.upgradeAccount();
            const bool upgraded = co_await std::move(upgrading);
            // The upgrade was another wait, so the guards are tested again before the next round
            // uses the session and the host. A declined upgrade ends the run instead of bringing
            // the menu back.
            if (!upgraded || !guard || !hostGuard)
                co_return;
            break; // open the dialog again, now with the account's rows
        }
        }
    }
}

namespace {

using CreationFlow = QCoro::Task<> (*)(SessionContext &, QWidget *, server_creation::Hooks);

// Takes everything by value: the coroutine keeps its own copies of the guards and hooks while it
// waits and does not depend on the captures of the lambda that called it. The session and host are
// checked at the start because the flow takes the session by reference.
QCoro::Task<> runCreation(CreationFlow flow, QPointer<SessionContext> session, QPointer<QWidget> host,
                          server_creation::Hooks hooks)
{
    if (!session || !host)
        co_return;
    auto creating = flow(*session, host, std::move(hooks));
    co_await std::move(creating);
}

} // namespace

QCoro::Task<std::optional<QString>> AddServerMenu::addServer(SessionContext &session, QWidget *host,
                                                             std::function<void(const QString &)> toast,
                                                             std::function<QCoro::Task<bool>()> upgradeAccount,
                                                             Opening opening)
{
    // Shared by the callbacks and this coroutine, with three outcomes for the caller: no value
    // when nothing was added, an empty string when a server was added but its id is unknown, and
    // otherwise the id.
    auto added = std::make_shared<std::optional<QString>>();
    const QPointer<SessionContext> sessionGuard(&session);
    const QPointer<QWidget> hostGuard(host);
    server_creation::Hooks hooks;
    hooks.toast = toast;
    hooks.created = [added](const std::optional<QString> &id) { *added = id.value_or(QString()); };
    // Copied after the common hooks are set, so that the changes below affect only the free hosted
    // flow; self-hosting keeps the plain hooks.
    server_creation::Hooks hosted = hooks;
    if (opening.openNow)
        hosted.created = [added, openNow = opening.openNow](const std::optional<QString> &id) {
            // With openNow the id goes straight to that callback and the result stays without a
            // value, so the caller is not told to open the same server a second time. Without an
            // id there is nothing to open, and the empty string reports the creation instead.
            if (id)
                openNow(*id);
            else
                *added = QString();
        };
    hosted.whenReady = opening.whenReady;
    Flows flows;
    flows.createHosted = [sessionGuard, hostGuard, hosted] {
        return runCreation(&server_creation::createFreeTier, sessionGuard, hostGuard, hosted);
    };
    flows.selfHost = [sessionGuard, hostGuard, hooks] {
        return runCreation(&server_creation::createSelfHosted, sessionGuard, hostGuard, hooks);
    };
    flows.joined = [added](const QString &id) { *added = id; };
    // Moved only now, since hooks.toast above needed its own copy first.
    flows.toast = std::move(toast);
    flows.upgradeAccount = std::move(upgradeAccount);
    auto running = run(session, host, std::move(flows));
    co_await std::move(running);
    co_return std::optional<QString>(*added);
}

// ---- JoinDialog

JoinDialog::JoinDialog(SessionContext &session, QWidget *parent)
    : QDialog(parent), m_session(&session), m_field(new QLineEdit(this)), m_error(new QLabel(this)),
      m_cancel(new QPushButton(i18n::tr(QStringLiteral("cancel")), this)),
      m_join(new QPushButton(i18n::tr(QStringLiteral("join_server")), this))
{
    setObjectName(QStringLiteral("join_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("join_by_invite")));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    auto *title = new QLabel(i18n::tr(QStringLiteral("join_by_invite")), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(new QLabel(i18n::tr(QStringLiteral("paste_invite_code")), this));
    m_field->setObjectName(QStringLiteral("join_code"));
    m_field->setPlaceholderText(i18n::tr(QStringLiteral("invite_code_hint")));
    column->addWidget(m_field);
    m_error->setObjectName(QStringLiteral("join_error"));
    m_error->setWordWrap(true);
    // Room for at most three lines of the label's font: with a line spacing of 16 px that is 48
    // px. A longer message is cut instead of stretching the dialog.
    m_error->setMaximumHeight(m_error->fontMetrics().lineSpacing() * kErrorLines);
    QPalette errorPalette = m_error->palette();
    errorPalette.setColor(QPalette::WindowText, AppColors::danger());
    m_error->setPalette(errorPalette);
    m_error->hide();
    column->addWidget(m_error);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    setButtonVariant(m_cancel, ButtonVariant::text);
    m_cancel->setObjectName(QStringLiteral("join_cancel"));
    m_join->setObjectName(QStringLiteral("join_submit"));
    setButtonVariant(m_join, ButtonVariant::filled);
    m_join->setDefault(true);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_join);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_join, &QPushButton::clicked, this, [this] { async::detach(this, join(), "joining by invite"); });
    // Goes through the button rather than calling join() directly: click() does nothing on a
    // disabled button, so Return is ignored while a join is under way.
    connect(m_field, &QLineEdit::returnPressed, m_join, &QPushButton::click);
    // textEdited reports changes by the user and not those made by setText, so an old error
    // disappears as soon as the code is corrected.
    connect(m_field, &QLineEdit::textEdited, this, [this] { setError(QString()); });
    m_field->setFocus();
}

QString JoinDialog::errorText() const
{
    // Gives the message even when the dialog itself is not on screen, and an empty string while no
    // error is set.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void JoinDialog::setError(const QString &text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

void JoinDialog::setJoining(bool joining)
{
    // The flag is what join() tests to refuse a second start; the disabled buttons and the "…"
    // show the same state to the user.
    m_joining = joining;
    m_cancel->setEnabled(!joining);
    m_join->setEnabled(!joining);
    m_join->setText(joining ? QStringLiteral("…") : i18n::tr(QStringLiteral("join_server")));
}

QCoro::Task<> JoinDialog::join()
{
    if (m_joining || !m_session)
        co_return;
    async::OwnerGuard guard(this);
    // Only a well-formed code is ever sent; anything else is refused here.
    const std::optional<QString> code = home::invite::joinCodeFromInput(m_field->text());
    if (!code) {
        setError(i18n::tr(QStringLiteral("invalid_invite_code")));
        // Emitted on each path that ends with the dialog still alive: a refused code, a successful
        // join and a failed one. An ignored start or a deleted dialog emits nothing.
        emit joinSettled();
        co_return;
    }
    setJoining(true);
    setError(QString());
    auto joining = m_session->invites().joinServer(*code);
    const JoinResult result = co_await std::move(joining);
    if (!guard)
        co_return;
    // Must be stored before accept(), whose signal makes run copy it.
    m_result = result;
    if (result.kind == JoinResult::Kind::ok) {
        // On success the buttons stay disabled, as the dialog is about to close; only a failure
        // re-enables them below, with the typed code left in the field for another try.
        emit joinSettled();
        accept();
        co_return;
    }
    setJoining(false);
    setError(home::invite::joinErrorText(result));
    emit joinSettled();
}

QCoro::Task<> JoinDialog::run(SessionContext &session, QWidget *host, std::function<void(const QString &)> toast,
                              std::function<void(const QString &)> joined)
{
    QPointer<QWidget> hostGuard(host);
    auto *dialog = new JoinDialog(session, overlay::hostFor(host));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto joinedResult = std::make_shared<std::optional<JoinResult>>();
    // Copies the JoinResult while the dialog still exists. A cancelled dialog leaves the holder
    // empty, which is how run tells the two endings apart.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, joinedResult] { *joinedResult = dialog->result(); });
    co_await dialogs::openAndWait(dialog);
    if (!*joinedResult || !hostGuard)
        co_return;
    // The first star opens the shared holder, the second the optional, which was checked just
    // above.
    const JoinResult result = **joinedResult;
    if (toast)
        toast(home::invite::joinedText(result.name.value_or(QString())));
    // A missing id is passed on as an empty string, so addServer still reports that a server was
    // added.
    if (joined)
        joined(result.serverId.value_or(QString()));
}
