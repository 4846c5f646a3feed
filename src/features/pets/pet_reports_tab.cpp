/*
 * Shows a server's pet reports to moderators as cards, open ones first, with buttons to delete the
 * message or dismiss the report. load() fetches the list, and act() sends one decision, applies it
 * locally and loads again. Socket frames update the open count and start a load when it no longer
 * fits the list. These paths all end in rebuild(), which discards the cards and makes new ones
 * from m_reports, m_open, m_busy and the watched pet state. So a change to that data shows only
 * after a rebuild.
 */
#include "features/pets/pet_reports_tab.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/api/api_errors.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/base/log.h"
#include "core/bubbles/pet_rows.h"
#include "core/cache/cache_manager.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/theme/style_roles.h"

namespace pets_ui {

namespace {

constexpr int kCardGap = 12; // px between cards
constexpr auto kActionNote = std::chrono::seconds(4);

// Card texts include what users and pets wrote. Plain text format keeps tags in them from being
// rendered as markup and still honours the line break between a name and its message.
QLabel *textLabel(const QString &text, int px, int weight, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The status of an ApiException, or nullopt for other exceptions. An empty optional compares
// unequal to any number, so callers can test for 409 or 404 directly.
std::optional<qint64> statusOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// Lays out fixed parts with empty texts, which rebuild() fills. Compact mode hides the caption and
// footer but they still exist, so rebuild() can set them without checking.
PetReportsTab::PetReportsTab(SessionContext &session, QString serverId, bool compact, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_compact(compact)
{
    setObjectName(QStringLiteral("pet-reports-tab"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget(scroll);
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setSpacing(kCardGap);
    auto *header = new QHBoxLayout();
    m_caption = textLabel(QString(), 13, 600, content);
    m_caption->setObjectName(QStringLiteral("pet-reports-caption"));
    m_caption->setVisible(!m_compact);
    m_pill = textLabel(QString(), 12, 700, content);
    m_pill->setObjectName(QStringLiteral("pet-reports-open"));
    m_pill->setWordWrap(false);
    header->addWidget(m_caption, 1);
    header->addWidget(m_pill, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(header);
    m_body = new QVBoxLayout();
    m_body->setSpacing(kCardGap);
    column->addLayout(m_body);
    m_footer = textLabel(QString(), 12, 600, content);
    m_footer->setObjectName(QStringLiteral("pet-reports-footer"));
    m_footer->setVisible(!m_compact);
    column->addWidget(m_footer);
    column->addStretch(1);

    // Must be set before rebuild(), which reads the pet state through it.
    m_watch = session.pets().watch(m_serverId);
    // Socket changes are announced for the whole service, so the listener rebinds only if this
    // server's socket is a different one.
    m_socketChanges = session.pets().service().socketChanges().listen(this, [this](const int &) {
        if (m_session && m_session->pets().service().wsOf(m_serverId) != m_socket)
            bindSocket();
    });
    bindSocket();
    // Draws the loading state first; the cards follow when the load started below answers.
    rebuild();
    reload();
}

PetReportsTab::~PetReportsTab()
{
    m_socketChanges.cancel();
    for (auto &sub : m_socketSubs)
        sub.cancel();
}

void PetReportsTab::bindSocket()
{
    // The old socket's listeners are cancelled before the new ones are added, so a frame is not
    // handled twice and a replaced socket no longer drives this list.
    for (auto &sub : m_socketSubs)
        sub.cancel();
    m_socketSubs.clear();
    m_socket = m_session ? m_session->pets().service().wsOf(m_serverId) : nullptr;
    if (!m_socket)
        return;
    // Another moderator's report or action: a count that differs from the list loads it again.
    m_socketSubs.push_back(m_socket->on(QStringLiteral("pet_reports")).listen(this, [this](const Json &frame) {
        const Json *open = json::member(frame, "open");
        if (!open || !open->is_number())
            return;
        const qint64 count = pet_json::integer(open);
        // Counted from m_loaded, the server's last answer, because act() edits m_reports ahead of
        // the server. With 3 open reports listed and m_open at 3, a frame saying 2 starts a load,
        // while one repeating 3 only redraws. Before the first answer the value is -1, which no
        // real count equals.
        const qint64 listed = m_loaded ? std::count_if(m_loaded->cbegin(), m_loaded->cend(),
                                                       [](const PetReport &r) { return r.isOpen(); })
                                       : -1;
        const bool changed = count != m_open;
        m_open = count;
        rebuild();
        if (changed && count != listed)
            reload();
    }));
    m_socketSubs.push_back(m_socket->connectionStateStream().listen(this, [this](const WsConnectionState &s) {
        if (s == WsConnectionState::connected)
            reload();
    }));
}

// Derived from the data rather than stored. Once a list has been loaded, a later failure does not
// hide it: "failed" appears only if no load has succeeded yet.
QString PetReportsTab::view() const
{
    if (!m_loaded)
        return m_failed ? QStringLiteral("failed") : QStringLiteral("loading");
    return m_reports.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
}

// Finds the card by object name. rebuild() clears the names of discarded cards, which live on
// until the event loop deletes them, so a stale card is not returned here.
QWidget *PetReportsTab::cardOf(const QString &reportId) const
{
    return findChild<QWidget *>(QStringLiteral("pet-report-card-") + reportId);
}

void PetReportsTab::reload()
{
    async::detach(this, load(), "pet reports");
}

// The sort is stable, so each group keeps the server's order: dismissed A, open B, deleted C, open
// D becomes B, D, A, C.
QList<PetReport> PetReportsTab::ordered(QList<PetReport> reports)
{
    std::stable_sort(reports.begin(), reports.end(),
                     [](const PetReport &a, const PetReport &b) { return a.isOpen() && !b.isOpen(); });
    return reports;
}

// Works out what an action did to the list. Deleting removes the message itself, so other open
// reports of that message become deleted too; dismissing touches one report. With A and B open on
// the same message, deleting A closes both, while dismissing A leaves B open. Reports already
// handled keep their handler, and an unknown id changes nothing.
QList<PetReport> PetReportsTab::handled(QList<PetReport> reports, const QString &reportId, const QString &state,
                                        const QString &by)
{
    QString messageId;
    for (const PetReport &r : reports)
        if (r.id == reportId)
            messageId = r.messageId;
    for (PetReport &r : reports) {
        const bool same = r.id == reportId;
        const bool sameMessage =
            state == QLatin1String("deleted") && !messageId.isEmpty() && r.messageId == messageId && r.isOpen();
        if (same || sameMessage) {
            r.state = state;
            r.handledBy = by;
        }
    }
    return reports;
}

QCoro::Task<> PetReportsTab::load()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // Reloads can overlap, for example after an action and a reconnect. Only the newest one's
    // answer is used; an older one returns without redrawing or emitting settled.
    const quint64 generation = ++m_generation;
    auto call = caught(m_session->pets().service().reports(m_serverId, true));
    const Caught<PetReportsPage> page = co_await std::move(call);
    if (!guard || generation != m_generation)
        co_return;
    if (page.failed()) {
        qCWarning(lcPets).noquote() << QStringLiteral("[pets] reports: ") + async::describe(page.error);
        m_failed = true;
    } else {
        m_open = page.value->open;
        // Two copies with different jobs: m_loaded stays as the server sent it and serves the
        // frame comparison, m_reports is the sorted copy that is drawn and edited locally.
        m_loaded = page.value->reports;
        m_reports = ordered(page.value->reports);
        m_failed = false;
    }
    rebuild();
    Q_EMIT settled();
}

// Deletes or dismisses one report. The id is taken by value because the coroutine outlives the
// click that started it.
QCoro::Task<> PetReportsTab::act(QString reportId, bool remove)
{
    async::OwnerGuard guard(this);
    // A second action on the same report is dropped while the first runs. Other reports can be
    // acted on in parallel, since m_busy holds ids.
    if (!m_session || m_busy.contains(reportId))
        co_return;
    m_busy.insert(reportId);
    rebuild();
    PetService &service = m_session->pets().service();
    auto call =
        caught(remove ? service.deleteReported(m_serverId, reportId) : service.dismissReport(m_serverId, reportId));
    const Caught<void> done = co_await std::move(call);
    if (!guard)
        co_return;
    m_busy.remove(reportId);
    if (!done.failed()) {
        // The session is checked again because it may have ended during the await; the handler is
        // then recorded as an empty id.
        const QString me = m_session ? m_session->app().tokens().currentUserId().value_or(QString()) : QString();
        m_reports =
            ordered(handled(m_reports, reportId, remove ? QStringLiteral("deleted") : QStringLiteral("dismissed"), me));
        rebuild();
        // The local edit shows the result at once, and this load replaces it with the server's
        // version. The pill's number is not edited locally; it changes with that load or a frame.
        reload();
        co_return;
    }
    qCWarning(lcPets).noquote() << QStringLiteral("[pets] report action: ") + async::describe(done.error);
    const std::optional<qint64> status = statusOf(done.error);
    note(status == 409 ? QStringLiteral("pet_reports_handled") : QStringLiteral("pet_reports_action_failed"));
    // The id has left m_busy, so the redrawn card has its buttons enabled again.
    rebuild();
    // Both statuses mean the list shown no longer matches the server. The load emits settled when
    // it ends; on other errors no load follows, so it is emitted here.
    if (status == 409 || status == 404)
        reload();
    else
        Q_EMIT settled();
}

void PetReportsTab::note(const QString &key)
{
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{i18n::tr(key), kActionNote});
}

// Looks in the user cache only and starts no request. An empty display name falls back to the
// username, and an uncached user or an empty id gets the neutral "someone" text.
QString PetReportsTab::nameOf(const QString &userId) const
{
    if (m_session)
        if (const std::optional<User> user = m_session->caches().users.get(userId))
            return user->displayName() && !user->displayName()->isEmpty() ? *user->displayName() : user->username();
    return i18n::tr(QStringLiteral("pet_reports_someone"));
}

// A report without a persona name counts as the server's own pet. An empty state tells
// petLineIsVisitor that the pet is not loaded yet, which differs from a state whose hasPet is
// false: loaded, and there is no pet.
bool PetReportsTab::byVisitor(const PetReport &report) const
{
    if (!report.personaName)
        return false;
    std::optional<bubbles::PetRowState> state;
    const PetLoad &load = m_watch->state().read();
    if (load.view) {
        state.emplace();
        state->hasPet = load.view->pet.has_value();
        state->name = load.view->pet ? load.view->pet->name.value_or(QString()) : QString();
    }
    return bubbles::petLineIsVisitor(state, *report.personaName, report.personaVisit);
}

// A visitor's name comes from the report itself, the own pet's from the current state. So after a
// rename, old reports of the own pet show its new name.
QString PetReportsTab::petNameOf(const PetReport &report) const
{
    if (byVisitor(report))
        return report.unnamed ? i18n::tr(QStringLiteral("pet_unnamed")) : report.personaName.value_or(QString());
    const PetLoad &load = m_watch->state().read();
    const QString name = load.view && load.view->pet ? load.view->pet->name.value_or(QString()).trimmed() : QString();
    return bubbles::petRowName(name);
}

// Needs a loaded pet, the right to manage it and a registered settings hook, because the edit
// button would have nothing to open without the hook.
bool PetReportsTab::mayEditPersonality() const
{
    const PetLoad &load = m_watch->state().read();
    return m_session && load.view && load.view->pet && load.view->can.manage &&
           bool(petHooks(m_session->app()).settings);
}

// The card has no parent until rebuild() adds it to the body layout, which places it in the
// scrolled content.
QWidget *PetReportsTab::makeCard(const PetReport &r)
{
    auto *card = new QFrame();
    card->setObjectName(QStringLiteral("pet-report-card-") + r.id);
    card->setFrameShape(QFrame::StyledPanel);
    auto *column = new QVBoxLayout(card);
    auto *first = new QHBoxLayout();
    first->addWidget(textLabel(nameOf(r.reporter), 13, 700, card));
    first->addWidget(textLabel(i18n::tr(QStringLiteral("pet_reports_reported")), 13, 500, card));
    QLabel *reason = textLabel(petReportReasonLabel(r.reason), 12, 700, card);
    reason->setObjectName(QStringLiteral("pet-report-reason"));
    reason->setWordWrap(false);
    first->addWidget(reason);
    first->addStretch(1);
    column->addLayout(first);
    if (!r.askerText.isEmpty())
        column->addWidget(
            textLabel(nameOf(r.askerId.value_or(QString())) + QStringLiteral(": ") + r.askerText, 13, 500, card));
    const bool visitor = byVisitor(r);
    QLabel *line =
        textLabel(petNameOf(r) + QStringLiteral(" · ") +
                      i18n::tr(visitor ? QStringLiteral("pet_visiting_badge") : QStringLiteral("pet_badge")) +
                      QStringLiteral("\n") + r.petText,
                  14, 500, card);
    line->setObjectName(QStringLiteral("pet-report-line"));
    column->addWidget(line);
    if (r.isOpen()) {
        const bool busy = m_busy.contains(r.id);
        auto *buttons = new QHBoxLayout();
        auto *remove = new QPushButton(i18n::tr(QStringLiteral("pet_reports_delete")), card);
        remove->setObjectName(QStringLiteral("pet-report-delete"));
        setButtonVariant(remove, ButtonVariant::filled);
        remove->setEnabled(!busy);
        // The lambda copies the id: r refers to an element of m_reports, which is replaced when an
        // action or a load finishes.
        connect(remove, &QPushButton::clicked, this,
                [this, id = r.id] { async::detach(this, act(id, true), "pet report delete"); });
        buttons->addWidget(remove);
        // Unlike the other two buttons this one stays enabled while the report is busy, as it only
        // opens the settings.
        if (!visitor && mayEditPersonality()) {
            auto *edit = new QPushButton(i18n::tr(QStringLiteral("pet_reports_edit")), card);
            edit->setObjectName(QStringLiteral("pet-report-edit"));
            setButtonVariant(edit, ButtonVariant::outlined);
            connect(edit, &QPushButton::clicked, this, [this] {
                if (m_session)
                    openPetSettings(petHooks(m_session->app()), this, m_serverId);
            });
            buttons->addWidget(edit);
        }
        auto *dismiss = new QPushButton(i18n::tr(QStringLiteral("pet_reports_dismiss")), card);
        dismiss->setObjectName(QStringLiteral("pet-report-dismiss"));
        setButtonVariant(dismiss, ButtonVariant::text);
        dismiss->setEnabled(!busy);
        connect(dismiss, &QPushButton::clicked, this,
                [this, id = r.id] { async::detach(this, act(id, false), "pet report dismiss"); });
        buttons->addWidget(dismiss);
        buttons->addStretch(1);
        column->addLayout(buttons);
    } else {
        const bool deleted = r.state == QLatin1String("deleted");
        QString status;
        // The handler is named only if the cache knows the user; otherwise the text leaves the
        // name out instead of saying "someone".
        if (r.handledBy && m_session && m_session->caches().users.get(*r.handledBy))
            status = i18n::trArgs(deleted ? QStringLiteral("pet_reports_deleted_by")
                                          : QStringLiteral("pet_reports_dismissed_by"),
                                  {{QStringLiteral("name"), nameOf(*r.handledBy)}});
        else
            status =
                i18n::tr(deleted ? QStringLiteral("pet_reports_deleted") : QStringLiteral("pet_reports_dismissed"));
        QLabel *state = textLabel(status, 12, 600, card);
        state->setObjectName(QStringLiteral("pet-report-status"));
        column->addWidget(state);
        card->setProperty("handled", true);
        card->setEnabled(false); // drawn in the palette's disabled (dimmed) colours
    }
    return card;
}

void PetReportsTab::rebuild()
{
    m_pill->setText(
        i18n::trArgs(QStringLiteral("pet_reports_open"), {{QStringLiteral("count"), QString::number(m_open)}}));
    // One visitor's line among the reports is enough for the mixed caption, which takes precedence
    // over the captions for no pet and for a named pet.
    const bool mixed =
        std::any_of(m_reports.cbegin(), m_reports.cend(), [this](const PetReport &r) { return byVisitor(r); });
    const PetLoad &load = m_watch->state().read();
    const bool hasPet = load.view && load.view->pet;
    m_caption->setText(mixed     ? i18n::tr(QStringLiteral("pet_reports_caption_mixed"))
                       : !hasPet ? i18n::tr(QStringLiteral("pet_reports_caption_plain"))
                                 : i18n::trArgs(QStringLiteral("pet_reports_caption"),
                                                {{QStringLiteral("name"),
                                                  bubbles::petRowName(load.view->pet->name.value_or(QString()))}}));
    m_footer->setText(i18n::tr(QStringLiteral("pet_reports_footer")));
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // Hiding the widget at once keeps old cards from showing beside the new ones until the
    // deferred deletion runs.
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // A card may be the sender of the click being handled: it goes once that is over.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QString shown = view();
    // These states have no cards. Loading has no note either, so the body stays empty until the
    // first answer.
    if (shown == QLatin1String("loading") || shown == QLatin1String("failed") || shown == QLatin1String("empty")) {
        const QString key = shown == QLatin1String("failed")  ? QStringLiteral("pet_reports_failed")
                            : shown == QLatin1String("empty") ? QStringLiteral("pet_reports_empty")
                                                              : QString();
        if (!key.isEmpty()) {
            QLabel *note = textLabel(i18n::tr(key), 14, 500, this);
            note->setObjectName(QStringLiteral("pet-reports-note"));
            m_body->addWidget(note);
        }
        return;
    }
    for (const PetReport &r : m_reports)
        m_body->addWidget(makeCard(r));
}

// The visible texts are all set in rebuild() and the cards it makes, so running it again is enough
// to switch language.
void PetReportsTab::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        rebuild();
}

} // namespace pets_ui
