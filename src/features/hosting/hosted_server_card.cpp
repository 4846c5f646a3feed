/*
 * Shows one hosted server from m_inputs: build() creates the widgets once with empty text, and
 * render() writes their text, colours and visibility. The constructor, setInputs(), a language
 * change and the two coroutines all go through render(), so state is changed first and drawn
 * after. exportData() and resume() each raise a busy flag, await the service, then open the
 * returned link and report through m_notify. Both check an owner guard after each await, because
 * the card can be destroyed meanwhile.
 */
#include "features/hosting/hosted_server_card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_clients.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/session_context.h"
#include "core/hosting/hosting_rules.h"
#include "core/l10n/translations.h"
#include "core/sparks/sparks_service.h"
#include "core/theme/app_colors.h"
#include "core/utils/links/open_link.h"
#include "features/hosting/hosted_provisioning_screen.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/theme/style_roles.h"

namespace hosting_ui {

namespace {

QColor toneColor(hosting::Tone tone)
{
    // There is no default case: Secondary leaves the switch and shares the final return with any
    // value outside the enum.
    switch (tone) {
    case hosting::Tone::Green:
        return AppColors::success();
    case hosting::Tone::Blue:
        return QColor(0x3B, 0x82, 0xF6);
    case hosting::Tone::Orange:
        return QColor(0xF5, 0x9E, 0x0B);
    case hosting::Tone::Red:
        return AppColors::danger();
    case hosting::Tone::Secondary:
        break;
    }
    return AppColors::textSecondary();
}

// A rounded box tinted with its colour.
class TintBox : public QWidget
{
public:
    // The tint is a function rather than a colour, so it is asked again at each paint and can
    // follow a changed palette without a new setTint().
    explicit TintBox(std::function<QColor()> tint, QWidget *parent = nullptr) : QWidget(parent), m_tint(std::move(tint)) {}
    void setTint(std::function<QColor()> tint)
    {
        m_tint = std::move(tint);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_tint();
        // This replaces the alpha the colour came with, so the fill is 12% opaque whatever the
        // tint returns.
        fill.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    std::function<QColor()> m_tint;
};

} // namespace

// build() must run before render(), which dereferences the widgets it creates. The session is kept
// as a plain pointer and must outlive the card.
HostedServerCard::HostedServerCard(SessionContext &session, Inputs inputs, Notify notify, QWidget *parent)
    : QWidget(parent), m_session(&session), m_inputs(std::move(inputs)), m_notify(std::move(notify))
{
    setObjectName(QStringLiteral("hosted_server_card"));
    build();
    render();
}

// Called once, from the constructor. The boxes start without a parent and get one when they are
// added to the outer layout, which stacks the card, the progress panel and the member note, with a
// stretch below to keep them at the top.
void HostedServerCard::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(10);
    auto *card = new TintBox([] { return AppColors::onSurface(); });
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    auto *title = new KitText(QString(), TextStyleSpec{16, 700}, [] { return AppColors::onSurface(); }, KitText::Mode::elide);
    // No member holds the title: render() finds it by this name and uses the result unchecked, so
    // the two strings must stay the same.
    title->setObjectName(QStringLiteral("hosted_card_title"));
    header->addWidget(title, 1);
    m_chip = new KitText(QString(), TextStyleSpec{12, 600}, [] { return AppColors::textSecondary(); }, KitText::Mode::elide);
    m_chip->setObjectName(QStringLiteral("hosted_card_chip"));
    header->addWidget(m_chip);
    column->addLayout(header);
    m_address = new KitText(QString(), TextStyleSpec{14, 500}, [] { return AppColors::onSurface(); });
    column->addWidget(m_address);
    m_plan = new KitText(QString(), TextStyleSpec{12, 400}, [] { return AppColors::textSecondary(); });
    m_plan->setObjectName(QStringLiteral("hosted_card_plan"));
    column->addWidget(m_plan);
    m_error = new KitText(QString(), TextStyleSpec{13, 500}, [] { return AppColors::danger(); });
    column->addWidget(m_error);

    auto *life = new TintBox([] { return AppColors::success(); });
    // Held as a QWidget because TintBox is local to this source; render() casts it back, so a box
    // of another type must not be stored here.
    m_lifeBox = life;
    auto *lifeColumn = new QVBoxLayout(life);
    lifeColumn->setContentsMargins(12, 10, 12, 10);
    m_life = new KitText(QString(), TextStyleSpec{13, 500, 0, 1.35}, [] { return AppColors::success(); });
    m_life->setObjectName(QStringLiteral("hosted_card_lifecycle"));
    lifeColumn->addWidget(m_life);
    m_bringBack = new GamifiedPrimaryButton(QString(), {}, glyphs::playArrow);
    m_bringBack->setObjectName(QStringLiteral("hosted_bring_back"));
    lifeColumn->addWidget(m_bringBack);
    column->addWidget(life);

    auto *buttons = new QHBoxLayout;
    m_export = new QPushButton;
    m_export->setObjectName(QStringLiteral("hosted_export"));
    setButtonVariant(m_export, ButtonVariant::outlined);
    connect(m_export, &QPushButton::clicked, this, [this] { async::detach(this, exportData(), "hosted export"); });
    buttons->addWidget(m_export);
    m_manage = new GamifiedPrimaryButton(QString(), {}, Glyph{0xe89e});
    m_manage->setObjectName(QStringLiteral("hosted_manage_subscription"));
    buttons->addWidget(m_manage);
    buttons->addStretch(1);
    column->addLayout(buttons);
    outer->addWidget(card);

    auto *progress = new TintBox([] { return QColor(0x3B, 0x82, 0xF6); });
    m_progress = progress;
    m_progress->setObjectName(QStringLiteral("hosted_progress_panel"));
    auto *progressColumn = new QVBoxLayout(progress);
    progressColumn->setContentsMargins(14, 12, 14, 12);
    m_progressText = new KitText(QString(), TextStyleSpec{13, 500}, [] { return AppColors::onSurface(); });
    progressColumn->addWidget(m_progressText);
    m_watch = new GamifiedPrimaryButton(QString(), {}, glyphs::visibility);
    m_watch->setObjectName(QStringLiteral("hosted_watch_setup"));
    progressColumn->addWidget(m_watch);
    outer->addWidget(progress);

    auto *over = new TintBox([] { return QColor(0xF5, 0x9E, 0x0B); });
    m_over = over;
    m_over->setObjectName(QStringLiteral("hosted_over_recommendation"));
    auto *overColumn = new QVBoxLayout(over);
    overColumn->setContentsMargins(12, 10, 12, 10);
    m_overText = new KitText(QString(), TextStyleSpec{13, 400, 0, 1.35}, [] { return AppColors::onSurface(); });
    overColumn->addWidget(m_overText);
    outer->addWidget(over);
    outer->addStretch(1);
}

// Replaces all inputs at once but leaves the busy flags alone, so an export or checkout under way
// still shows as busy after new data arrives.
void HostedServerCard::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    render();
}

void HostedServerCard::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The translated texts are fetched only inside render(), so a language switch needs a full
    // redraw to reach them.
    if (event->type() == QEvent::LanguageChange)
        render();
}

void HostedServerCard::render()
{
    const HostingStatus &status = m_inputs.status;
    const QString locale = i18n::getDateLocale();
    findChild<KitText *>(QStringLiteral("hosted_card_title"))->setText(i18n::tr(QStringLiteral("vebrin_hosted")));
    const hosting::Chip chip = hosting::statusChip(status.status());
    m_chip->setText(chip.label);
    // The tone is copied into the function because the label keeps it after the local chip is
    // gone.
    m_chip->setColorRole([tone = chip.tone] { return toneColor(tone); });
    // The full URL wins over the subdomain, and with neither the line is hidden. The same text
    // goes to the provisioning page below as its fallback address.
    const QString address = status.url().isEmpty() ? status.subdomain() : status.url();
    m_address->setText(address);
    m_address->setVisible(!address.isEmpty());
    const QString plan = hosting::planLine(status, m_inputs.subscription, locale);
    m_plan->setText(plan);
    m_plan->setVisible(!plan.isEmpty());
    m_error->setText(status.error());
    m_error->setVisible(!status.error().isEmpty());

    const hosting::Lifecycle life = hosting::lifecycle(status, m_inputs.subscription, locale);
    const auto tint = [tone = life.tone] { return toneColor(tone); };
    // Box and sentence take the same function, so their colours cannot drift apart.
    static_cast<TintBox *>(m_lifeBox)->setTint(tint);
    m_life->setColorRole(tint);
    m_life->setText(life.sentence);
    m_bringBack->setVisible(life.bringBack);
    m_bringBack->setText(i18n::tr(QStringLiteral("hosted_bring_it_back")));
    m_bringBack->setLoading(m_resuming);
    // While a checkout is being fetched the button gets an empty handler; resume() also returns
    // early by itself, should a press still get through.
    m_bringBack->setOnPressed(m_resuming ? std::function<void()>() : [this] { async::detach(this, resume(), "hosted resume"); });

    m_export->setText(i18n::tr(m_exporting ? QStringLiteral("hosted_preparing_export") : QStringLiteral("hosted_download_data")));
    m_export->setEnabled(!m_exporting && hosting::canExport(status));
    // An empty callback hides the button, so it never appears without something to run.
    m_manage->setVisible(bool(m_inputs.onManageSubscription));
    m_manage->setText(i18n::tr(QStringLiteral("billing_manage_subscription")));
    m_manage->setOnPressed(m_inputs.onManageSubscription);

    const bool progress = hosting::inProgress(status);
    m_progress->setVisible(progress);
    m_progressText->setText(i18n::tr(status.isAwaitingPayment() ? QStringLiteral("hosted_waiting_payment")
                                                                : QStringLiteral("hosted_setup_in_progress")));
    m_watch->setText(i18n::tr(QStringLiteral("hosted_watch_setup")));
    // Anything but "yearly" counts as monthly, including a card with no subscription.
    const QString interval = m_inputs.subscription && m_inputs.subscription->interval() == u"yearly"
                                 ? QStringLiteral("yearly")
                                 : QStringLiteral("monthly");
    // The page opens in its own window and may call back after this card is gone, so both
    // functions hold a QPointer and test it. The id, address and interval are copies from this
    // render; a later render installs a handler with newer ones.
    QPointer<HostedServerCard> self(this);
    m_watch->setOnPressed([self, id = status.serverId(), address, interval] {
        if (!self)
            return;
        openHostedProvisioning(self->window(), *self->m_session, id, address, interval, [self](const QString &server) {
            if (self && !server.isEmpty())
                emit self->openServer(server);
        });
    });

    // The limit is read from the optional plan only when this is true, so overRecommendation()
    // must return false for an empty plan. With 60 members on a plan recommending 50, a true
    // result fills in count 60 and limit 50.
    const bool over = hosting::overRecommendation(m_inputs.plan, m_inputs.memberCount);
    m_over->setVisible(over);
    if (over)
        m_overText->setText(i18n::trArgs(QStringLiteral("hosted_over_recommendation"),
                                         {{QStringLiteral("count"), QString::number(m_inputs.memberCount)},
                                          {QStringLiteral("limit"), QString::number(m_inputs.plan->recommendedMembers)}}));
}

QCoro::Task<> HostedServerCard::exportData()
{
    // The flag is raised before the first await, so a second click during the request ends here
    // and sends nothing.
    if (m_exporting)
        co_return;
    // The guard lives in the coroutine's own frame, so it can still be asked once the card is
    // destroyed. No member may be touched after an await until it has been tested.
    const async::OwnerGuard guard(this);
    m_exporting = true;
    render();
    auto call = caught(hosting::exportData(m_session->api().coreApi, m_inputs.status.serverId()));
    Caught<HostingExport> done = co_await std::move(call);
    if (!guard)
        co_return;
    m_exporting = false;
    if (done.error) {
        const RequestFailure failure = describeFailure(done.error);
        // Only a refusal carries a status and detail worth passing on: a refusal with status 409
        // gives 409 and its text, any other failure gives 0 and an empty string.
        const bool refused = failure.kind == RequestFailure::Kind::refused;
        if (m_notify)
            m_notify(
                hosting::exportFailureText(refused ? int(failure.status) : 0, refused ? failure.detail : QString()),
                true);
        render();
        co_return;
    }
    // The value is dereferenced only here, after the error branch has returned.
    const HostingExport ready = *done.value;
    auto opening = links::openSecureLink(QUrl(ready.downloadUrl));
    const bool opened = co_await std::move(opening);
    if (!guard)
        co_return;
    // The file counts as ready only if the link opened; otherwise the failure text goes out with
    // the error flag set.
    if (m_notify)
        m_notify(opened ? hosting::exportReadyText(ready) : i18n::tr(QStringLiteral("hosted_export_failed")), !opened);
    // The success path makes no redraw of its own between clearing m_exporting and this point, so
    // this call gives the button its normal label back.
    render();
}

// Fetches a checkout link for this server and opens it. Success is silent, and the card keeps its
// present state until setInputs() brings a new status.
QCoro::Task<> HostedServerCard::resume()
{
    if (m_resuming)
        co_return;
    const async::OwnerGuard guard(this);
    m_resuming = true;
    render();
    auto call = caught(sparks::resumeHostingCheckout(m_session->api().coreApi, m_inputs.status.serverId()));
    Caught<QString> url = co_await std::move(call);
    if (!guard)
        co_return;
    m_resuming = false;
    if (url.error) {
        const RequestFailure failure = describeFailure(url.error);
        const bool refused = failure.kind == RequestFailure::Kind::refused;
        if (m_notify)
            m_notify(refused && !failure.detail.isEmpty() ? failure.detail
                                                          : i18n::tr(QStringLiteral("hosted_checkout_failed")),
                     true);
        render();
        co_return;
    }
    // Drawn before the link is opened, so the button is usable again without waiting for that
    // result.
    render();
    auto opening = links::openSecureLink(QUrl(*url.value));
    const bool opened = co_await std::move(opening);
    // The guard comes first in the condition because m_notify belongs to the card and may be read
    // only while the card exists.
    if (guard && !opened && m_notify)
        m_notify(i18n::tr(QStringLiteral("hosted_checkout_failed")), true);
}

} // namespace hosting_ui
