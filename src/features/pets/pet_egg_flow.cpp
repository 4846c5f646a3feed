#include "features/pets/pet_egg_flow.h"

#include <QDialog>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/api/community_target.h"
#include "core/base/async.h"
#include "core/base/caught.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "core/pets/pet_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/server_service.h"
#include "core/theme/app_colors.h"
#include "features/pets/pet_egg_views.h"
#include "features/pets/pet_name_vote.h"
#include "features/pets/pet_screen_parts.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_none_view.h"

namespace pets_ui {

namespace {

// The view before the first answer: 200 px with the close button, a busy bar or the failure.
QWidget *waitingView(bool failed)
{
    auto *view = new QWidget;
    view->setObjectName(failed ? QStringLiteral("pet_egg_flow_failed") : QStringLiteral("pet_egg_flow_waiting"));
    view->setFixedHeight(200);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(32, 24, 32, 24);
    if (failed) {
        TextStyleSpec s;
        s.size = 15;
        s.weight = 600;
        auto *text = new KitText(i18n::tr(QStringLiteral("pet_card_error")), s, &AppColors::textSecondary,
                                 KitText::Mode::wrap, view);
        text->setAlignment(Qt::AlignHCenter);
        column->addWidget(text, 0, Qt::AlignVCenter);
    } else {
        auto *busy = new QProgressBar(view);
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(120, 4);
        column->addWidget(busy, 0, Qt::AlignCenter);
    }
    new PetDialogClose(view);
    return view;
}

} // namespace

PetEggFlow::PetEggFlow(SessionContext &session, QString serverId, QString serverName, bool sheet, QWidget *parent)
    : QWidget(parent), m_session(&session), m_serverId(std::move(serverId)), m_serverName(std::move(serverName)),
      m_sheet(sheet)
{
    setObjectName(QStringLiteral("pet_egg_flow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_watch = session.pets().watch(m_serverId);
    m_sub = m_watch->state().watch(this, [this](const PetLoad &load) { follow(load); });
    if (m_serverName.isEmpty() && !m_serverId.isEmpty())
        async::detach(this, nameServer(), "pet egg flow server name");
}

QCoro::Task<> PetEggFlow::loadMembers()
{
    async::OwnerGuard guard(this);
    const std::optional<QString> url = m_session->pets().service().apiUrlOf(m_serverId);
    if (!url)
        co_return;
    const ListLoad<Member> loaded =
        co_await m_session->members().loadMembers(CommunityTarget::atUrl(*url, m_serverId), std::chrono::minutes(1));
    if (!guard || !m_session)
        co_return;
    // A failed load keeps what it had (or nothing): the faces are left out, the line stays.
    m_members = loaded.items;
    if (auto *egg = qobject_cast<PetEggView *>(m_current.data()))
        egg->setMembers(m_members, *url, m_session);
}

QCoro::Task<> PetEggFlow::nameServer()
{
    async::OwnerGuard guard(this);
    const Caught<std::optional<Server>> found = co_await caught(m_session->servers().getServer(m_serverId));
    if (!guard || !m_session || found.failed() || !found.value || !*found.value || (*found.value)->name().isEmpty())
        co_return;
    m_serverName = (*found.value)->name();
    // The vote keeps what was typed: only its subtitle moves; the egg and the no-pet views are
    // built again with the name.
    if (PetNameVote *current = vote())
        current->setServerName(m_serverName);
    else if (m_stage == Stage::egg || m_stage == Stage::none)
        follow(m_watch->state().read());
}

PetEggFlow::~PetEggFlow()
{
    m_sub.cancel();
}

PetNameVote *PetEggFlow::vote() const
{
    return qobject_cast<PetNameVote *>(m_current.data());
}

int PetEggFlow::wantedWidth() const
{
    return m_stage == Stage::vote ? kVoteWidth : pet_dialog_width::eggFlow;
}

void PetEggFlow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_sheet)
        setPetDialogWidth(this, wantedWidth());
    // Once shown, the flow asks for a fresh load (the socket keeps it current afterwards).
    if (m_reloadAsked || !m_session)
        return;
    m_reloadAsked = true;
    QPointer<PetEggFlow> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_session && self->isVisible())
            async::detach(self.data(), self->m_session->pets().reload(self->m_serverId), "pet egg flow reload");
    });
}

void PetEggFlow::follow(const PetLoad &load)
{
    if (!m_session)
        return;
    if (!load.view) {
        const bool failed = load.status == PetLoad::Status::error;
        const Stage stage = failed ? Stage::failed : Stage::waiting;
        if (stage != m_stage || !m_current)
            show(stage, waitingView(failed));
        return;
    }
    const PetView &view = *load.view;
    const bool named = view.pet && view.pet->name && !view.pet->name->trimmed().isEmpty();
    const Stage stage = !view.pet && view.egg ? Stage::egg
                        : view.pet && !named  ? Stage::vote
                        : !view.pet           ? Stage::none
                                              : Stage::named;
    AppContext &app = m_session->app();
    switch (stage) {
    case Stage::egg: {
        auto *egg = new PetEggView(app, view, m_serverName, m_sheet);
        egg->setMembers(m_members, m_session->pets().service().apiUrlOf(m_serverId).value_or(QString()), m_session);
        show(stage, egg);
        if (!m_membersAsked && !m_sheet && view.eggToday && !view.eggToday->faces.isEmpty()) {
            m_membersAsked = true;
            async::detach(this, loadMembers(), "pet egg flow members");
        }
        break;
    }
    case Stage::vote:
        // The vote stays while it is the stage (its field keeps what was typed).
        if (PetNameVote *current = vote(); current && m_stage == Stage::vote)
            current->setView(view);
        else
            show(stage, new PetNameVote(*m_session, m_serverId, view, m_serverName, m_sheet));
        break;
    case Stage::none: {
        auto *none = new PetNoneView(app, m_serverId, m_serverName, m_sheet);
        if (!m_sheet)
            new PetDialogClose(none);
        show(stage, none);
        break;
    }
    case Stage::named:
        // Shown here, the naming is not revealed again by a channel's watch.
        petMarks(app).namedSeen.insert(m_serverId + QLatin1Char(':') + *view.pet->name);
        show(stage, new PetNamedView(app, m_serverId, view, m_sheet));
        break;
    default:
        break;
    }
}

void PetEggFlow::show(Stage stage, QWidget *view)
{
    if (m_current) {
        m_current->hide();
        m_current->deleteLater();
    }
    m_current = view;
    layout()->addWidget(view);
    view->show();
    const bool moved = stage != m_stage;
    m_stage = stage;
    if (!m_sheet && isVisible())
        setPetDialogWidth(this, wantedWidth());
    if (moved)
        Q_EMIT stageChanged(stage);
}

void openPetEggFlow(QWidget *anchor, SessionContext &session, const QString &serverId, const QString &serverName)
{
    // One flow a server: the open one follows the pet to its next stage by itself (an egg that
    // hatches, a vote that closes), so a second opener brings it forward rather than a twin.
    if (QWidget *host = overlay::hostFor(anchor))
        for (PetEggFlow *open : host->findChildren<PetEggFlow *>())
            if (open->serverId() == serverId && open->isVisible()) {
                open->window()->raise();
                open->activateWindow();
                return;
            }
    QPointer<SessionContext> owner(&session);
    const PetDialogOpened opened = openPetDialog(
        anchor,
        [owner, serverId, serverName](bool compact) -> QWidget * {
            if (!owner)
                return new QWidget;
            return new PetEggFlow(*owner, serverId, serverName, compact);
        },
        pet_dialog_width::eggFlow);
    // An in-window dialog is only hidden when it ends; the flow goes with it, and so does its
    // watch of the pet.
    if (QDialog *dialog = opened.dialog)
        QObject::connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
}

} // namespace pets_ui
