/*
 * Builds the two dialogs of a pet visit, one to ask another server to host the pet and one to
 * answer such a request, plus a hidden widget that decides when to prompt. Both dialogs listen to
 * the pet state of one server, keep the last load in m_load and rebuild their whole body from it
 * on every change. A press starts a coroutine that sets a busy mark, rebuilds, awaits the service,
 * and then updates or reloads the shared pet state. The hidden widget follows the viewed channel
 * and shows at most one prompt per state change, using marks kept per app to avoid repeats.
 */
#include "features/pets/pet_visit_dialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_cells.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_name.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_summon_rules.h"
#include "core/theme/app_colors.h"
#include "features/pets/pet_screen_parts.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_sprite.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

QString onlineText(qint64 count)
{
    return i18n::trArgs(QStringLiteral("pet_visit_online"), {{QStringLiteral("count"), QString::number(count)}});
}

// Puts the outer column on a fresh body. It has to be a new widget each time, because a QWidget
// takes only one layout; that is why both rebuild() methods create a new m_body instead of
// refilling the old one.
QVBoxLayout *frameColumn(QWidget *body, bool compact)
{
    auto *column = new QVBoxLayout(body);
    if (compact)
        column->setContentsMargins(18, 14, 18, 22);
    else
        column->setContentsMargins(26, 26, 26, 26);
    column->setSpacing(compact ? 16 : 18);
    return column;
}

} // namespace

// ---- sending the pet on a visit

PetSendOnVisit::PetSendOnVisit(SessionContext &session, QString serverId, bool compact, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_compact(compact)
{
    setObjectName(QStringLiteral("pet-send-on-visit"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Created before the state is watched, because buildBody() reads the server name through it as
    // soon as a load with a pet arrives.
    m_names = new PetScreenNames(session, m_serverId, this);
    connect(m_names, &PetScreenNames::changed, this, &PetSendOnVisit::rebuild);
    m_watch = session.pets().watch(m_serverId);
    // Each load replaces m_load as a whole, so everything built afterwards reads one consistent
    // snapshot.
    m_sub = m_watch->state().watch(this, [this](const PetLoad &load) {
        m_load = load;
        rebuild();
    });
}

PetSendOnVisit::~PetSendOnVisit()
{
    // Ends the subscription before the members are destroyed, so its callback can't write m_load
    // or rebuild a widget that is going away.
    m_sub.cancel();
}

// The hosts to list: the loaded ones, then the host of an asked or active visit if the load didn't
// bring it. With loaded hosts A and B and a visit asked of C, the result is A, B, C, and C has an
// online count of 0. A visit to A adds nothing. This keeps a running visit on screen while hosts
// load or after that load failed.
QList<VisitHost> PetSendOnVisit::rows() const
{
    QList<VisitHost> out = m_hosts.value_or(QList<VisitHost>{});
    if (!m_load.view)
        return out;
    std::optional<PetVisit> asked;
    std::optional<PetVisit> active;
    for (const PetVisit &v : m_load.view->visitsOut) {
        if (v.isAsked())
            asked = v;
        if (v.isActive())
            active = v;
    }
    // Asked comes before active, so if both hosts are absent from the list the asked one is
    // appended first. If both name the same host, the second pass finds it already listed.
    for (const std::optional<PetVisit> &v : {asked, active}) {
        if (!v)
            continue;
        const bool listed =
            std::any_of(out.cbegin(), out.cend(), [&](const VisitHost &h) { return h.id == v->hostServer; });
        if (!listed)
            out.append(VisitHost{v->hostServer, v->hostServerName, 0});
    }
    return out;
}

// Fetches the possible hosts and stores either the list or the failure mark, never both. Until one
// of them is set, buildBody() treats the list as still loading.
QCoro::Task<> PetSendOnVisit::loadHosts()
{
    async::OwnerGuard guard(this);
    auto asking = caught(m_session->pets().service().visitHosts(m_serverId));
    const Caught<QList<VisitHost>> hosts = co_await std::move(asking);
    // The widget may have been closed during the wait, so no member may be touched before this
    // check.
    if (!guard)
        co_return;
    if (hosts.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] visit hosts: ") + async::describe(hosts.error);
        m_hostsFailed = true;
    } else {
        m_hosts = *hosts.value;
    }
    rebuild();
    Q_EMIT settled();
}

// Starts a request for one host. It repeats the conditions that disable the buttons, so a call
// that comes from elsewhere or from an outdated button is dropped without a message. An id that
// isn't in rows() does nothing either.
void PetSendOnVisit::ask(const QString &hostId)
{
    if (m_asking || !m_load.view || !m_load.view->pet || !m_load.view->can.manage)
        return;
    for (const PetVisit &v : m_load.view->visitsOut)
        if (v.isAsked() || v.isActive())
            return;
    for (const VisitHost &h : rows())
        if (h.id == hostId) {
            // The host and the pet's name go into the coroutine by value: rows() returned a
            // temporary list, and m_load can be replaced while the request is running.
            async::detach(this, askTask(h, petName(m_load.view->pet)), "pet ask visit");
            return;
        }
}

QCoro::Task<> PetSendOnVisit::askTask(VisitHost host, QString name)
{
    async::OwnerGuard guard(this);
    // A QCoro task runs at once up to its first suspension, so this mark is set before ask()
    // returns and a second press finds it. The rebuild then shows the loader on this host's button
    // and turns the others off.
    m_asking = host.id;
    rebuild();
    SessionContext *session = m_session;
    const QString serverId = m_serverId;
    auto asking = caught(session->pets().service().askVisit(serverId, host.id));
    const Caught<PetVisit> visit = co_await std::move(asking);
    if (!guard)
        co_return;
    if (!visit.failed()) {
        // Puts the answered visit into the shared view without waiting for a reload. An entry with
        // the same id is removed first, so a visit that already reached the view is replaced and
        // not listed twice.
        session->pets().apply(serverId, [asked = *visit.value](PetView &view) {
            view.visitsOut.removeIf([&](const PetVisit &v) { return v.id == asked.id; });
            view.visitsOut.append(asked);
        });
    } else {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] ask visit: ") + async::describe(visit.error);
        // A refusal with its own wording is shown with the pet's name; an empty text means there
        // is none, and the general failure message is used.
        QString text = petVisitRefusal(visit.error, name);
        if (text.isEmpty())
            text = i18n::tr(QStringLiteral("pet_visit_failed"));
        petToast(this, text);
        // This refusal shows that the view the press was based on no longer matches the server, so
        // the pet is loaded again as well.
        if (petRefusedAs(visit.error, 409, QStringLiteral("busy")))
            async::detach(this, session->pets().reload(serverId), "pet reload");
    }
    // Cleared on success and failure alike, and before the rebuild; otherwise the new body would
    // still show the loader and keep the buttons off.
    m_asking.reset();
    rebuild();
    Q_EMIT settled();
}

// Replaces the whole body after any change of names, pet state, host list or running request. It
// can run inside a click on a button of the old body, which is why that body must outlive the
// call.
void PetSendOnVisit::rebuild()
{
    if (m_body) {
        // Gone from the layout now; deleted once the event that rebuilt it has run.
        m_body->hide();
        layout()->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    QVBoxLayout *column = frameColumn(m_body, m_compact);
    // A loaded view can still be without a pet, so both are tested before buildBody() dereferences
    // them.
    const bool hasPet = m_load.view && m_load.view->pet;
    if (!hasPet)
        column->addWidget(petEmptyArea(m_load, std::nullopt, m_body));
    else
        buildBody(*m_load.view, column);
    // The close control is left out only in the compact layout with a pet. The empty area gets one
    // in either layout.
    if (!m_compact || !hasPet)
        new PetDialogClose(m_body);
    column->addStretch(1);
    layout()->addWidget(m_body);
    // Hosts are asked for once in the life of the widget, and only for someone who may manage the
    // pet. The mark is set before the timer fires, so further rebuilds in between don't queue a
    // second load. The zero timer starts it after the current rebuild has ended, and drops it if
    // the widget is destroyed first.
    if (hasPet && m_load.view->can.manage && !m_loadStarted) {
        m_loadStarted = true;
        QTimer::singleShot(0, this, [this] { async::detach(this, loadHosts(), "pet visit hosts"); });
    }
}

// Fills the column for a view that has a pet: header, then exactly one of forbidden note, loader,
// host list, failure note or empty note. The caller must have checked view.pet.
void PetSendOnVisit::buildBody(const PetView &view, QVBoxLayout *column)
{
    AppContext &app = m_session->app();
    const QString name = petName(view.pet);
    const QString server = m_names->serverName();
    std::optional<PetVisit> asked;
    std::optional<PetVisit> active;
    for (const PetVisit &v : view.visitsOut) {
        if (v.isAsked())
            asked = v;
        if (v.isActive())
            active = v;
    }
    // One open visit or one running request blocks asking every host, not only the one concerned.
    // This is the same rule that ask() enforces.
    const bool blocked = asked || active || m_asking;
    const bool manage = view.can.manage;

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new PetSprite(app, petCoatOr(view.pet->coat), PetCell::sit(), m_compact ? 76 : 92, name, m_body));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    if (!m_compact)
        titles->addWidget(
            petLine(i18n::tr(QStringLiteral("pet_visit_manage_over")), 11, 900, AppColors::textTertiary, m_body));
    KitText *title = petLine(i18n::trArgs(QStringLiteral("pet_visit_send_title"), {{QStringLiteral("name"), name}}),
                             m_compact ? 24 : 28, 900, PetType::strongText, m_body);
    title->setObjectName(QStringLiteral("pet-visit-title"));
    titles->addWidget(title);
    const i18n::Args serverArg{{QStringLiteral("server"), petIsolated(server)}};
    // The server name can still be empty here; the plain wording avoids a sentence with a hole in
    // it. PetScreenNames::changed triggers a rebuild that can then pick the other text.
    if (m_compact)
        titles->addWidget(petLine(server.isEmpty()
                                      ? i18n::tr(QStringLiteral("pet_visit_send_caption_short_plain"))
                                      : i18n::trArgs(QStringLiteral("pet_visit_send_caption_short"), serverArg),
                                  13, 700, AppColors::textSecondary, m_body));
    header->addLayout(titles, 1);
    column->addLayout(header);
    if (!m_compact)
        column->addWidget(petLine(server.isEmpty() ? i18n::tr(QStringLiteral("pet_visit_send_caption_plain"))
                                                   : i18n::trArgs(QStringLiteral("pet_visit_send_caption"), serverArg),
                                  13, 700, AppColors::textSecondary, m_body));

    const QList<VisitHost> hosts = rows();
    const auto note = [&](const char *key) {
        KitText *line = petLine(i18n::tr(QString::fromLatin1(key)), 14, 700, AppColors::textSecondary, m_body);
        line->setObjectName(QStringLiteral("pet-visit-note"));
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    };
    if (!manage) {
        // The order of these branches matters. Missing permission comes first, since hosts are
        // never loaded in that case and the loader would stay. The loader needs an empty list, so
        // a known visit is shown during loading. The failure note comes after the list, so a
        // failed load doesn't hide a running visit.
        note("pet_visit_forbidden");
    } else if (!m_hosts && !m_hostsFailed && hosts.isEmpty()) {
        auto *box = new QWidget(m_body);
        box->setFixedHeight(120);
        (new QVBoxLayout(box))->addWidget(new CustomLoader(28, std::nullopt, box), 0, Qt::AlignCenter);
        column->addWidget(box);
    } else if (!hosts.isEmpty()) {
        QList<QWidget *> list;
        const QList<VisitHost> loaded = m_hosts.value_or(QList<VisitHost>{});
        for (qsizetype i = 0; i < hosts.size(); ++i) {
            const VisitHost &h = hosts[i];
            const bool isAsked = asked && asked->hostServer == h.id;
            const bool isActive = active && active->hostServer == h.id;
            // Tells a loaded host from one that rows() added for a visit. Only the former has a
            // real online count and may be called welcoming.
            const bool fromList =
                std::any_of(loaded.cbegin(), loaded.cend(), [&](const VisitHost &l) { return l.id == h.id; });
            QString subtitle;
            // A loaded host with 5 online and no visit shows the count and the welcome text; once
            // asked, it shows the count alone. A host added by rows() has 0 and gets no subtitle.
            if (fromList && !isAsked && !isActive)
                subtitle =
                    onlineText(h.onlineCount) + QStringLiteral(" · ") + i18n::tr(QStringLiteral("pet_visit_welcome"));
            else if (h.onlineCount >= 1)
                subtitle = onlineText(h.onlineCount);
            QWidget *trailing = nullptr;
            // Active is tested before asked, so a host that matches both is shown as being
            // visited. Either state replaces the ask button with plain text.
            if (isActive) {
                trailing = petLine(i18n::tr(QStringLiteral("pet_visit_visiting_now")), 13, 800, AppColors::primary);
            } else if (isAsked) {
                trailing = petLine(i18n::tr(m_compact ? QStringLiteral("pet_visit_waiting_short")
                                                      : QStringLiteral("pet_visit_waiting")),
                                   13, 800, AppColors::textSecondary);
            } else {
                auto *button = new QPushButton(i18n::tr(QStringLiteral("pet_visit_ask")));
                button->setObjectName(QStringLiteral("pet-visit-ask-") + h.id);
                // Only the first row's button gets the stronger look. If the first host is already
                // asked or visited, no button has it.
                if (i == 0)
                    petCompactButton(button);
                else
                    setButtonVariant(button, ButtonVariant::outlined);
                button->setMinimumHeight(m_compact ? 38 : 40);
                // An empty m_asking never equals an id, so the loader appears only during a
                // request. The label is cleared to make room for it, and the button is off because
                // m_asking also counts in blocked.
                if (m_asking == h.id) {
                    button->setText(QString());
                    (new QHBoxLayout(button))
                        ->addWidget(new CustomLoader(16, std::nullopt, button), 0, Qt::AlignCenter);
                }
                button->setEnabled(!blocked && manage);
                // The id is copied into the handler, because the host list is local to this build
                // and gone when the click comes.
                connect(button, &QPushButton::clicked, this, [this, id = h.id] { ask(id); });
                trailing = button;
            }
            auto *row = new PetListRow(h.name, subtitle, new PetServerTile(h.name, m_compact ? 42 : 44), trailing,
                                       false, {}, m_compact, m_body);
            row->setObjectName(QStringLiteral("pet-visit-host-") + h.id);
            list << row;
        }
        column->addWidget(new PetListCard(list, m_body));
    } else if (m_hostsFailed) {
        note("pet_visit_hosts_failed");
    } else {
        note("pet_visit_no_hosts");
    }
    // Added under whichever branch ran above, including the loader and the notes.
    if (m_compact) {
        KitText *listed =
            petLine(i18n::tr(QStringLiteral("pet_visit_listed_note")), 12, 600, AppColors::textSecondary, m_body);
        listed->setAlignment(Qt::AlignHCenter);
        column->addWidget(listed);
    }
}

// ---- the host's prompt

PetVisitRequest::PetVisitRequest(SessionContext &session, QString serverId, QString visitId, bool compact,
                                 QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_visitId(std::move(visitId)),
      m_compact(compact)
{
    setObjectName(QStringLiteral("pet-visit-request"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Needed before the first load is handled, since buildBody() looks up the channel name through
    // it.
    m_names = new PetScreenNames(session, m_serverId, this);
    connect(m_names, &PetScreenNames::changed, this, &PetVisitRequest::rebuild);
    m_watch = session.pets().watch(m_serverId);
    m_sub = m_watch->state().watch(this, [this](const PetLoad &load) {
        m_load = load;
        rebuild();
    });
}

PetVisitRequest::~PetVisitRequest()
{
    // As in the other dialog, the callback must be stopped before the state it writes is
    // destroyed.
    m_sub.cancel();
}

// The visit this prompt is about, looked up again in the latest load on each call. It counts only
// while it is still asked, so once it is answered or withdrawn in the view the result is empty and
// the prompt turns into the empty area.
std::optional<PetVisit> PetVisitRequest::visit() const
{
    std::optional<PetVisit> found;
    if (m_load.view)
        for (const PetVisit &v : m_load.view->visitsIn)
            if (v.id == m_visitId && v.isAsked())
                found = v;
    return found;
}

// True when the request can be answered, not while an answer is being sent; that is m_busy. It
// chooses between the prompt and the empty area, and guards answer().
bool PetVisitRequest::answering() const
{
    return m_load.view && visit() && m_load.view->can.manage;
}

// Accepts or declines the visit. The optional is read only after answering() has confirmed that
// the visit exists. The name is settled here because a later load may no longer contain the visit,
// yet a refusal message still needs it.
void PetVisitRequest::answer(bool accept)
{
    const std::optional<PetVisit> v = visit();
    if (m_busy || !answering())
        return;
    const QString name = v->petName && !v->petName->trimmed().isEmpty() ? v->petName->trimmed()
                                                                        : i18n::tr(QStringLiteral("pet_unnamed"));
    async::detach(this, answerTask(accept, name), "pet answer visit");
}

QCoro::Task<> PetVisitRequest::answerTask(bool accept, QString name)
{
    async::OwnerGuard guard(this);
    // Set before the first suspension, so a second press on either button is dropped by answer(),
    // and the rebuild shows both buttons disabled.
    m_busy = true;
    rebuild();
    SessionContext *session = m_session;
    const QString serverId = m_serverId;
    auto answering = caught(session->pets().service().answerVisit(serverId, m_visitId, accept));
    const Caught<PetVisit> answered = co_await std::move(answering);
    if (!guard)
        co_return;
    // Cleared before any later rebuild; otherwise the buttons would stay off after a failure and
    // the answer couldn't be tried again.
    m_busy = false;
    // A conflict saying the visit is no longer asked leaves nothing to decide, so it ends like a
    // success: reload and close, with a log line but no toast.
    const bool gone = answered.failed() && petRefusedAs(answered.error, 409, QStringLiteral("not_asked"));
    if (!answered.failed() || gone) {
        if (gone)
            qCWarning(lcPets).noquote() << QStringLiteral("[pets] answer visit: ") + async::describe(answered.error);
        // Owned by the session and not by this widget, because the dialog is closed just below and
        // the reload has to go on without it.
        async::detach(session, session->pets().reload(serverId), "pet reload");
        Q_EMIT settled();
        closePetDialog(this);
        co_return;
    }
    qCWarning(lcPets).noquote() << QStringLiteral("[pets] answer visit: ") + async::describe(answered.error);
    QString text = petVisitRefusal(answered.error, name);
    if (text.isEmpty())
        text = i18n::tr(QStringLiteral("pet_visit_answer_failed"));
    // Any other failure keeps the dialog open with its buttons on again, and the reason appears as
    // a toast.
    rebuild();
    petToast(this, text);
    Q_EMIT settled();
}

void PetVisitRequest::rebuild()
{
    if (m_body) {
        // Gone from the layout now; deleted once the event that rebuilt it has run.
        m_body->hide();
        layout()->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = new QWidget(this);
    // The compact frame is used only for a prompt that can be answered. On a compact screen a
    // request that is gone gets the wide margins, and a close control further down.
    QVBoxLayout *column = frameColumn(m_body, m_compact && answering());
    const std::optional<PetVisit> v = visit();
    if (answering()) {
        buildBody(*m_load.view, *v, column);
    } else {
        // Stays empty while no view is loaded, which leaves the choice of content to
        // petEmptyArea(). With a view, a manager reads that the request is gone and anyone else
        // that they may not answer.
        std::optional<QString> none;
        if (m_load.view)
            none = i18n::tr(m_load.view->can.manage ? QStringLiteral("pet_visit_request_gone")
                                                    : QStringLiteral("pet_visit_forbidden"));
        column->addWidget(petEmptyArea(m_load, none, m_body));
    }
    if (!m_compact || !answering())
        new PetDialogClose(m_body);
    column->addStretch(1);
    layout()->addWidget(m_body);
}

// Fills the column for a request that can be answered. The buttons are built anew each time, so
// their enabled state comes from m_busy at that moment.
void PetVisitRequest::buildBody(const PetView &view, const PetVisit &visit, QVBoxLayout *column)
{
    AppContext &app = m_session->app();
    // A missing name and one made only of spaces both become the translated placeholder, the same
    // rule answer() uses for its messages.
    const QString name = visit.petName && !visit.petName->trimmed().isEmpty() ? visit.petName->trimmed()
                                                                              : i18n::tr(QStringLiteral("pet_unnamed"));
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(new PetSprite(app, petCoatOr(visit.petCoat), PetCell::sit(), m_compact ? 84 : 92, name, m_body));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(
        petLine(i18n::tr(QStringLiteral("pet_visit_request_over")), 11, 900, AppColors::textTertiary, m_body));
    KitText *title = petLine(
        i18n::trArgs(QStringLiteral("pet_visit_request_title"),
                     {{QStringLiteral("name"), name}, {QStringLiteral("server"), petIsolated(visit.petServerName)}}),
        m_compact ? 24 : 28, 900, PetType::strongText, m_body);
    title->setObjectName(QStringLiteral("pet-visit-request-title"));
    titles->addWidget(title);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Empty both when no visitor channel is set and when its name isn't known; in either case the
    // text that mentions no place is used.
    const QString place = view.visitorChannelId ? m_names->channelName(*view.visitorChannelId) : QString();
    const QString body =
        place.isEmpty() ? i18n::trArgs(QStringLiteral("pet_visit_request_body_plain"), {{QStringLiteral("name"), name}})
                        : i18n::trArgs(QStringLiteral("pet_visit_request_body"),
                                       {{QStringLiteral("name"), name},
                                        {QStringLiteral("place"), petIsolated(QStringLiteral("#") + place)}});
    KitText *text = petLine(body, 14, 600, AppColors::textSecondary, m_body);
    text->setObjectName(QStringLiteral("pet-visit-request-body"));
    column->addWidget(text);
    auto *home = new PetListRow(
        visit.petServerName, visit.petServerOnline >= 1 ? onlineText(visit.petServerOnline) : QString(),
        new PetServerTile(visit.petServerName, m_compact ? 42 : 44), nullptr, false, {}, m_compact, m_body);
    column->addWidget(new PetListCard({home}, m_body));

    auto *letIn =
        new QPushButton(i18n::trArgs(QStringLiteral("pet_visit_let_in"), {{QStringLiteral("name"), name}}), m_body);
    letIn->setObjectName(QStringLiteral("pet-visit-let-in"));
    setButtonVariant(letIn, ButtonVariant::filled);
    letIn->setMinimumHeight(m_compact ? 56 : 54);
    auto *notNow = new QPushButton(i18n::tr(QStringLiteral("pet_visit_not_now")), m_body);
    notNow->setObjectName(QStringLiteral("pet-visit-not-now"));
    setButtonVariant(notNow, ButtonVariant::outlined);
    notNow->setMinimumHeight(m_compact ? 50 : 54);
    letIn->setEnabled(!m_busy);
    notNow->setEnabled(!m_busy);
    connect(letIn, &QPushButton::clicked, this, [this] { answer(true); });
    connect(notNow, &QPushButton::clicked, this, [this] { answer(false); });
    if (m_compact) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(16);
        stack->addWidget(letIn);
        stack->addWidget(notNow);
        column->addLayout(stack);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(letIn, 1);
        row->addWidget(notNow);
        column->addLayout(row);
        // Shown in the wide layout only, and only when settings are present and say that visits
        // aren't open.
        if (view.settings && !view.settings->visitsOpen) {
            KitText *closed =
                petLine(i18n::tr(QStringLiteral("pet_visit_closed_note")), 12, 600, AppColors::textSecondary, m_body);
            closed->setObjectName(QStringLiteral("pet-visit-closed-note"));
            column->addWidget(closed);
        }
    }
}

// ---- the channel watch

PetChannelWatch::PetChannelWatch(SessionContext &session, QString serverId, QString channelId, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_channelId(std::move(channelId))
{
    setObjectName(QStringLiteral("pet-channel-watch"));
    // Never shown itself. It serves as the parent of the prompts' timers and as the anchor handed
    // to the hooks, while visibility is judged by its parent.
    hide();
    mark();
    follow();
}

// Clears the viewed mark only if it still names this channel. If another watch has already marked
// channel B when the one for A is destroyed, the values differ and B stays marked.
PetChannelWatch::~PetChannelWatch()
{
    m_sub.cancel();
    if (!m_session)
        return;
    auto &viewed = petMarks(m_session->app()).viewed;
    if (viewed.value() == std::optional<PetViewedChannel>(PetViewedChannel{m_channelId, m_serverId}))
        viewed.set(std::nullopt);
}

// Moves the watch to another channel. Both ids are stored before mark() and follow() read them.
// Within one server only the mark changes and the subscription is kept.
void PetChannelWatch::setChannel(const QString &serverId, const QString &channelId)
{
    if (serverId == m_serverId && channelId == m_channelId)
        return;
    const bool newServer = serverId != m_serverId;
    m_serverId = serverId;
    m_channelId = channelId;
    mark();
    if (newServer)
        follow();
}

void PetChannelWatch::mark()
{
    if (m_session)
        petMarks(m_session->app()).viewed.set(PetViewedChannel{m_channelId, m_serverId});
}

// Subscribes to the current server's pet after dropping the former subscription, so changes on the
// old server can't prompt here. With no session or an empty server id it follows nothing.
void PetChannelWatch::follow()
{
    m_sub.cancel();
    m_watch.reset();
    if (!m_session || m_serverId.isEmpty())
        return;
    m_watch = m_session->pets().watch(m_serverId);
    m_sub = m_watch->state().watch(this, [this](const PetLoad &) { maybePrompt(); });
}

// Asks the parent, because this widget is always hidden. Without a parent the channel counts as
// shown.
bool PetChannelWatch::channelShown() const
{
    const QWidget *page = parentWidget();
    return !page || page->isVisible();
}

// Runs on every state change and picks at most one prompt: first the pet's new name, then a visit
// request. While the channel isn't shown it returns without marking anything, so a later change
// can still prompt.
void PetChannelWatch::maybePrompt()
{
    if (!m_session || !m_watch || !channelShown())
        return;
    const PetLoad &load = m_watch->state().read();
    if (!load.view)
        return;
    const PetView &view = *load.view;
    // A blank name is no name: the vote has not named the pet yet.
    std::optional<QString> name;
    if (view.pet && view.pet->name && !view.pet->name->trimmed().isEmpty())
        name = view.pet->name;
    // Remembers that the pet was seen without a name. Only then is a name news; a pet that already
    // has one when first seen here causes no prompt.
    if (view.pet && !name)
        m_sawUnnamed.insert(m_serverId);
    PetMarks &marks = petMarks(m_session->app());
    if (name && m_sawUnnamed.contains(m_serverId)) {
        // The key joins server and name, so s1 with a pet called Rex gives s1:Rex, and that pair
        // is announced once per app.
        const QString key = m_serverId + QLatin1Char(':') + *name;
        if (!marks.namedSeen.contains(key)) {
            // Opening waits until the state callback has returned. By then the channel may be
            // hidden or another watch may have shown the same prompt, so both are checked again,
            // and the key is marked only when the prompt really opens.
            QTimer::singleShot(0, this, [this, key] {
                if (!m_session || !channelShown())
                    return;
                PetMarks &later = petMarks(m_session->app());
                if (later.namedSeen.contains(key))
                    return;
                later.namedSeen.insert(key);
                showPetNamed(petHooks(m_session->app()), this, m_serverId);
            });
            // The naming prompt takes precedence; visit requests wait for a later change.
            return;
        }
    }
    // Only those who can manage the pet can answer, so nobody else is prompted for visits.
    if (!view.can.manage)
        return;
    for (const PetVisit &v : view.visitsIn) {
        if (!v.isAsked() || marks.shownRequests.contains(v.id))
            continue;
        // The id is copied because the view may have changed when the timer fires. If two changes
        // queue the same request, the first timer marks it and the second finds the mark and
        // stops.
        QTimer::singleShot(0, this, [this, id = v.id] {
            if (!m_session || !channelShown())
                return;
            PetMarks &later = petMarks(m_session->app());
            if (later.shownRequests.contains(id))
                return;
            later.shownRequests.insert(id);
            showVisitRequest(petHooks(m_session->app()), this, m_serverId, id);
            // One prompt per pass: the next waits for a later change.
        });
        return;
    }
}

// ---- openers

PetSendOnVisit *openSendOnVisit(QWidget *anchor, SessionContext &session, const QString &serverId)
{
    // The pointer clears itself if the dialog's content is destroyed, so the caller gets null and
    // not a dangling pointer. The dialog decides on the compact layout and passes it to the
    // builder.
    QPointer<PetSendOnVisit> made;
    const PetDialogOpened opened = openPetDialog(
        anchor,
        [&](bool compact) -> QWidget * {
            made = new PetSendOnVisit(session, serverId, compact);
            return made;
        },
        PetSendOnVisit::kWidth);
    // Gives the dialog host its own toast messenger, but only if a host came back from opening.
    if (opened.host)
        ToastMessenger::install(opened.host.data(), &session.app().timers());
    return made;
}

PetVisitRequest *openVisitRequest(QWidget *anchor, SessionContext &session, const QString &serverId,
                                  const QString &visitId)
{
    // Works like openSendOnVisit(), with the visit id added: null comes back if no prompt was
    // built or it is already gone.
    QPointer<PetVisitRequest> made;
    const PetDialogOpened opened = openPetDialog(
        anchor,
        [&](bool compact) -> QWidget * {
            made = new PetVisitRequest(session, serverId, visitId, compact);
            return made;
        },
        PetVisitRequest::kWidth);
    if (opened.host)
        ToastMessenger::install(opened.host.data(), &session.app().timers());
    return made;
}

} // namespace pets_ui
