/*
 * Follows a hosted server from reservation to running and shows one panel for its current state.
 * Two timers drive it: one asks for the status, the other redraws so that times derived from the
 * clock move on. Answers only change member state; render() then has hosting::provisioningView()
 * choose the panel and rewrites the widgets from it. A running server is added to the user's
 * servers by join(), and leave() ends the screen through finished(). Coroutines check an owner
 * guard after each wait, because the screen may be gone by then.
 */
#include "features/hosting/hosted_provisioning_screen.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/caught.h"
#include "core/analytics/analytics.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/hosting_service.h"
#include "core/theme/app_colors.h"
#include "features/hosting/provisioning_steps.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/theme/style_roles.h"

namespace hosting_ui {

namespace {

constexpr Glyph kErrorGlyph{0xe001};
constexpr Glyph kCheckGlyph{0xe86c};
constexpr Glyph kPauseGlyph{0xe036};
constexpr Glyph kScheduleGlyph{0xe8b5};
constexpr Glyph kCloseGlyph{0xe5cd};

// A fixed colour for the suspended panel; the other panels take their tint from AppColors.
QColor orange() { return QColor(0xF5, 0x9E, 0x0B); }

// The hold card's rounded ground, in the theme's card colour at paint time.
class CardGround : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::cardBackground());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

HostedProvisioningScreen::HostedProvisioningScreen(SessionContext &session, QString serverId, QString fallbackAddress,
                                                   QString interval, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)),
      m_fallbackAddress(std::move(fallbackAddress)), m_interval(std::move(interval)),
      m_openedAt(session.app().clock().now())
{
    setObjectName(QStringLiteral("hosted_provisioning"));
    // With cached prices the first render can already name the amount; otherwise the load started
    // below fills them in.
    if (const auto &cached = session.prices().cached())
        m_prices = *cached;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 8, 10);
    auto *heading = new KitText(QString(), TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); },
                                KitText::Mode::elide);
    // render() finds this heading by its object name and uses the result unchecked, so the two
    // names must stay the same.
    heading->setObjectName(QStringLiteral("hosted_provisioning_title"));
    bar->addWidget(heading, 1);
    auto *close = new GlyphButton(QString(), kCloseGlyph, 20, ButtonVariant::text);
    close->setObjectName(QStringLiteral("hosted_provisioning_close"));
    connect(close, &QAbstractButton::clicked, this, [this] { leave(std::nullopt); });
    m_close = close;
    bar->addWidget(close);
    outer->addLayout(bar);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 24);
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    auto *inner = new QVBoxLayout(column);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(14);
    centre->addStretch(1);
    // The large stretch factor gives the column nearly all the width until it reaches kMaxWidth;
    // beyond that the two side stretches share the rest and keep it centred.
    centre->addWidget(column, 100);
    centre->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    m_spinner = new CustomLoader(36);
    inner->addWidget(m_spinner, 0, Qt::AlignHCenter);
    // Holds at most one icon, which render() replaces on each run.
    m_iconSlot = new QVBoxLayout;
    m_iconSlot->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(m_iconSlot);
    m_title = new KitText(QString(), TextStyleSpec{20, 700}, [] { return AppColors::onSurface(); });
    m_title->setObjectName(QStringLiteral("hosted_panel_title"));
    m_title->setAlignment(Qt::AlignHCenter);
    inner->addWidget(m_title);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("hosted_panel_text"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignHCenter);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The text can be the service's own error message or a URL, so markup in it is shown literally
    // instead of being interpreted.
    m_text->setTextFormat(Qt::PlainText);
    inner->addWidget(m_text);
    m_steps = new ProvisioningSteps;
    inner->addWidget(m_steps);

    m_hold = new CardGround;
    m_hold->setObjectName(QStringLiteral("hosted_hold_card"));
    auto *hold = new QVBoxLayout(m_hold);
    hold->setContentsMargins(16, 12, 16, 12);
    hold->setSpacing(4);
    const auto small = [] { return AppColors::textSecondary(); };
    const auto strong = [] { return AppColors::onSurface(); };
    auto *addressLabel = new KitText(QString(), TextStyleSpec{12, 500}, small);
    // Also looked up by name in render(), so it has to be in the widget tree under this name
    // before the first render.
    addressLabel->setObjectName(QStringLiteral("hosted_address_label"));
    hold->addWidget(addressLabel);
    m_addressValue = new KitText(QString(), TextStyleSpec{15, 600}, strong);
    hold->addWidget(m_addressValue);
    m_holdLabel = new KitText(QString(), TextStyleSpec{12, 500}, small);
    hold->addWidget(m_holdLabel);
    m_holdValue = new KitText(QString(), TextStyleSpec{15, 600}, strong);
    m_holdValue->setObjectName(QStringLiteral("hosted_hold_value"));
    hold->addWidget(m_holdValue);
    inner->addWidget(m_hold);

    m_note = new KitText(QString(), TextStyleSpec{13, 400, 0, 1.4}, small);
    m_note->setObjectName(QStringLiteral("hosted_panel_note"));
    m_note->setAlignment(Qt::AlignHCenter);
    inner->addWidget(m_note);
    m_button = new GamifiedPrimaryButton(QString());
    m_button->setObjectName(QStringLiteral("hosted_panel_button"));
    inner->addWidget(m_button);
    inner->addStretch(1);

    async::detach(session.app().analytics().capture(QStringLiteral("hosted_provisioning_opened"),
                                                    Json{{"server_id", m_serverId.toStdString()}}),
                  "hosted provisioning opened");
    // The prices come later; the payment text without a price shows until then.
    const async::OwnerGuard guard(this);
    // The screen and the guard are passed as parameters, not captured: a coroutine lambda's
    // captures live in the lambda object, a temporary that is gone after this statement, while
    // parameters are kept in the coroutine's frame.
    async::detach(
        this,
        [](HostedProvisioningScreen *self, async::OwnerGuard guard) -> QCoro::Task<> {
            auto load = self->m_session->prices().load();
            PriceCatalog prices = co_await std::move(load);
            // The screen may have been destroyed during the load, so the guard is tested before
            // self is used.
            if (!guard)
                co_return;
            self->m_prices = std::move(prices);
            self->render();
        }(this, guard),
        "hosted prices");
    // Needs the widgets built above. It shows a first panel without waiting for the status request
    // that follows.
    render();
    pollNow();
    armTick();
}

// Both timers belong to the app's timer source and their callbacks use this screen, so they are
// cancelled with it.
HostedProvisioningScreen::~HostedProvisioningScreen()
{
    if (m_pollTimer)
        m_pollTimer->cancel();
    if (m_tickTimer)
        m_tickTimer->cancel();
}

void HostedProvisioningScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The labels are looked up in render(), so running it again puts them in the new language.
    if (event->type() == QEvent::LanguageChange)
        render();
}

void HostedProvisioningScreen::pollNow()
{
    async::detach(this, poll(), "hosted status");
    // Comes after the call to poll(): if that has already ended the polling, armPoll() sees
    // m_polling false and starts nothing.
    armPoll();
}

void HostedProvisioningScreen::armPoll()
{
    // Drops the pending timer first, so there is one chain of polls however often this is called.
    if (m_pollTimer)
        m_pollTimer->cancel();
    if (!m_polling)
        return;
    // Every 3 s, whether or not the last answer came: each answer writes the status it brings.
    m_pollTimer = m_session->app().timers().start(this, kPollEvery, [this] { pollNow(); });
}

// Each timer fires once and its callback arms the next, so redrawing goes on until leave() or the
// destructor cancels it. This keeps the hold countdown moving between status answers.
void HostedProvisioningScreen::armTick()
{
    m_tickTimer = m_session->app().timers().start(this, kTickEvery, [this] {
        render();
        armTick();
    });
}

// Fetches the status once and stores the outcome. A 404 refusal ends the polling with an error
// text, another failure is only counted and the last known status stays, and a success resets that
// count. A settled status ends the polling, and if the server is running it also starts join().
QCoro::Task<> HostedProvisioningScreen::poll()
{
    const async::OwnerGuard guard(this);
    auto call = caught(hosting::status(m_session->api().coreApi, m_serverId));
    Caught<HostingStatus> answer = co_await std::move(call);
    // Requests can overlap, so an older one may answer after the polling has ended. Dropping it
    // keeps the final status or error from being overwritten and join() from being started again.
    if (!guard || !m_polling)
        co_return;
    if (answer.error) {
        if (describeFailure(answer.error).isRefusal(404)) {
            m_polling = false;
            // pollNow() armed the next poll when this request went out, so clearing m_polling
            // alone would still let one more request start.
            if (m_pollTimer)
                m_pollTimer->cancel();
            m_error = i18n::tr(QStringLiteral("hosted_reservation_gone"));
        } else {
            ++m_failedPolls;
        }
        render();
        co_return;
    }
    // The value is read only here, after the error case has returned.
    m_status = std::move(*answer.value);
    m_failedPolls = 0;
    if (m_status->settled()) {
        m_polling = false;
        if (m_pollTimer)
            m_pollTimer->cancel();
        if (m_status->isRunning())
            async::detach(this, join(), "hosted join");
    }
    // Needed even when join() has rendered already: a settled status without a running server, or
    // an unsettled one, is shown by this call.
    render();
}

QCoro::Task<> HostedProvisioningScreen::join()
{
    // Lets one request run at a time and none after a success; after a failure a new call may try
    // again.
    if (m_joined || m_joining)
        co_return;
    const async::OwnerGuard guard(this);
    m_joining = true;
    // With m_joining set, the ready panel's button is drawn without an action, so the server
    // cannot be opened before it has been added.
    render();
    auto call = caught(hosting::addToMyServers(m_session->api().coreApi, m_serverId));
    Caught<void> done = co_await std::move(call);
    if (!guard)
        co_return;
    if (done.error)
        m_error = i18n::tr(QStringLiteral("hosted_join_failed"));
    else
        m_joined = true;
    // Must be cleared before render(), or the ready button would stay without its action until a
    // later redraw.
    m_joining = false;
    render();
}

// Ends the screen once; later calls do nothing. The close buttons pass no exit and emit
// finished(false, empty), opening the server emits finished(true, its id), and reserving again
// emits finished(true, empty), so a receiver needs both arguments to tell the three apart.
void HostedProvisioningScreen::leave(std::optional<Exit> exit)
{
    if (m_left)
        return;
    m_left = true;
    if (m_pollTimer)
        m_pollTimer->cancel();
    if (m_tickTimer)
        m_tickTimer->cancel();
    // Comes last because a receiver may close the window that owns this screen; the timers are
    // already stopped by then.
    emit finished(exit.has_value(), exit ? exit->serverId : QString());
}

// Redraws everything from member state and can be called at any time after construction. The
// switch only fills local values, which are then written to the widgets in one place, so nothing
// from the previous panel stays behind. A new panel needs its case here and, if it sets no button
// label, is left through the close button in the top bar.
void HostedProvisioningScreen::render()
{
    using hosting::Panel;
    const QDateTime now = m_session->app().clock().now();
    m_view = hosting::provisioningView({m_status, m_error, m_fallbackAddress, m_interval, m_failedPolls, m_openedAt, now});
    findChild<KitText *>(QStringLiteral("hosted_provisioning_title"))->setText(i18n::tr(QStringLiteral("hosted_provisioning_title")));

    bool spinner = false;
    std::optional<Glyph> glyph;
    std::function<QColor()> tint = [] { return AppColors::textSecondary(); };
    QString title;
    QString text;
    QString buttonLabel;
    std::function<void()> action;
    const auto closeAction = [this] { leave(std::nullopt); };
    // Null until the first successful answer. The ready, failed and payment cases use it
    // unchecked, so they rely on provisioningView() choosing them only when a status exists.
    const HostingStatus *s = m_status ? &*m_status : nullptr;
    switch (m_view.panel) {
    case Panel::Error:
        glyph = kErrorGlyph;
        tint = [] { return AppColors::danger(); };
        title = m_error;
        text = i18n::tr(QStringLiteral("hosted_support_hint"));
        buttonLabel = i18n::tr(QStringLiteral("close"));
        action = closeAction;
        break;
    case Panel::Checking:
        spinner = true;
        title = i18n::tr(QStringLiteral("hosted_checking_status"));
        text = m_view.address;
        break;
    case Panel::Ready:
        glyph = kCheckGlyph;
        tint = [] { return AppColors::success(); };
        title = i18n::tr(QStringLiteral("hosted_ready"));
        text = s->url().isEmpty() ? m_view.address : s->url();
        buttonLabel = i18n::tr(QStringLiteral("hosted_open_server"));
        // While joining, the action stays empty although the label is set, so the button is
        // visible but has nothing to run.
        if (!m_joining)
            action = [this] { leave(Exit{m_serverId}); };
        break;
    case Panel::Failed: {
        glyph = kErrorGlyph;
        tint = [] { return AppColors::danger(); };
        title = i18n::tr(QStringLiteral("hosted_failed"));
        const QString help = i18n::tr(QStringLiteral("hosted_failed_help"));
        // The service's message comes first, then a blank line and the general help; without a
        // message the help stands alone.
        text = s->error().isEmpty() ? help : s->error() + QStringLiteral("\n\n") + help;
        buttonLabel = i18n::tr(QStringLiteral("close"));
        action = closeAction;
        break;
    }
    case Panel::Restoring:
        spinner = true;
        title = i18n::tr(QStringLiteral("hosted_restoring"));
        text = i18n::tr(QStringLiteral("hosted_restoring_help"));
        buttonLabel = i18n::tr(QStringLiteral("close"));
        action = closeAction;
        break;
    case Panel::Suspended:
        glyph = kPauseGlyph;
        tint = [] { return orange(); };
        title = i18n::tr(QStringLiteral("hosted_suspended"));
        text = i18n::tr(QStringLiteral("hosted_suspended_help"));
        buttonLabel = i18n::tr(QStringLiteral("close"));
        action = closeAction;
        break;
    case Panel::AwaitingPayment: {
        spinner = true;
        title = i18n::tr(QStringLiteral("hosted_waiting_payment"));
        // The catalogue key is built from the size, so a size of "small" would look up
        // "hosting_small" for the chosen interval. If either is missing, the payment text gets an
        // empty price.
        const QString price = !s->size().isEmpty() && !m_interval.isEmpty()
                                  ? m_prices.amountOnly(QStringLiteral("hosting_") + s->size(), m_interval)
                                  : QString();
        text = hosting::paymentBody(price, s->size());
        break;
    }
    case Panel::HoldExpired:
        glyph = kScheduleGlyph;
        title = i18n::trArgs(QStringLiteral("hosted_hold_expired_title"), {{QStringLiteral("name"), m_view.address}});
        text = i18n::tr(QStringLiteral("hosted_hold_expired_body"));
        buttonLabel = i18n::tr(QStringLiteral("hosted_reserve_again"));
        // An exit without a server id tells the opener that the user wants a new reservation, not
        // this server.
        action = [this] { leave(Exit{QString()}); };
        break;
    case Panel::Building:
        spinner = true;
        title = i18n::tr(QStringLiteral("hosted_building"));
        text = m_view.address;
        break;
    }

    m_spinner->setVisible(spinner);
    // takeAt() hands over the layout item, and deleting the item does not delete its widget, so
    // both are deleted here.
    while (QLayoutItem *item = m_iconSlot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (glyph) {
        auto *icon = new GlyphView(*glyph, 48, tint);
        icon->setObjectName(QStringLiteral("hosted_panel_icon"));
        m_iconSlot->addWidget(icon, 0, Qt::AlignHCenter);
        m_icon = icon;
    } else {
        // The old icon was deleted above, so the pointer must not keep its value when the panel
        // has none.
        m_icon = nullptr;
    }
    m_title->setText(title);
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
    // Outside the building panel the steps get no status, so they do not keep showing an earlier
    // one.
    m_steps->setStatus(m_view.panel == Panel::Building ? m_status : std::nullopt, now);

    const bool hold = m_view.panel == Panel::AwaitingPayment;
    m_hold->setVisible(hold);
    if (hold) {
        findChild<KitText *>(QStringLiteral("hosted_address_label"))->setText(i18n::tr(QStringLiteral("hosted_your_address")));
        m_addressValue->setText(m_view.address);
        m_holdLabel->setText(i18n::tr(QStringLiteral("hosted_held_for_you")));
        // Without a known remaining time the card shows only the address; the countdown's label
        // and value are hidden together.
        m_holdLabel->setVisible(m_view.holdSeconds.has_value());
        m_holdValue->setVisible(m_view.holdSeconds.has_value());
        m_holdValue->setText(m_view.holdSeconds ? hosting::formatHoldRemaining(*m_view.holdSeconds) : QString());
    }
    const QString note = m_view.notes.join(QStringLiteral("\n\n"));
    m_note->setText(note);
    // Trimmed so that notes made only of blanks and the separating line breaks do not leave an
    // empty gap.
    m_note->setVisible(!note.trimmed().isEmpty());
    m_button->setVisible(!buttonLabel.isEmpty());
    m_button->setText(buttonLabel);
    // Set on each render, so the button never keeps the action of an earlier panel.
    m_button->setOnPressed(action);
}

// Shows the screen in a window of its own and returns at once, without waiting for it to close.
// The session is kept by pointer in the screen and must outlive the window. onExit runs only when
// the user opens the server or reserves again; closing the window itself does not emit finished(),
// and the screen's destructor then stops the timers.
void openHostedProvisioning(QWidget *parent, SessionContext &session, const QString &serverId,
                            const QString &fallbackAddress, const QString &interval,
                            std::function<void(const QString &serverId)> onExit)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("hosted_provisioning_window"));
    // Closing deletes the window and with it the screen, which is its child.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(520, 640);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *screen = new HostedProvisioningScreen(session, serverId, fallbackAddress, interval, dialog);
    layout->addWidget(screen);
    QObject::connect(screen, &HostedProvisioningScreen::finished, dialog,
                     [dialog, onExit](bool exited, const QString &server) {
                         // The callback runs before the window closes; a plain close skips it, and
                         // an empty callback is allowed.
                         if (onExit && exited)
                             onExit(server);
                         dialog->close();
                     });
    dialog->setWindowTitle(i18n::tr(QStringLiteral("hosted_provisioning_title")));
    dialog->show();
}

} // namespace hosting_ui
