#pragma once
// One dialog that follows a server's pet from egg to name: the egg while there is one, the name
// vote once it hatched, the reveal once it is named, the no-pet view without either, and a wait
// (or the load's failure) before the first view. It follows the live pet state, so a hatching or
// a naming turns the view over without a reload of its own; it loads afresh once on opening. The
// dialog is 900 px wide for the two-column vote, else 520; a bottom sheet below 992 px. Without
// the server's name from its opener it asks for the server's record once.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

#include "core/base/reactive.h"
#include "core/models/member.h"
#include "core/pets/pet_states.h"

class SessionContext;

namespace pets_ui {

class PetNameVote;

class PetEggFlow : public QWidget
{
    Q_OBJECT
public:
    enum class Stage { waiting, failed, none, egg, vote, named };
    static constexpr int kVoteWidth = 900; // px, the dialog form of the vote

    PetEggFlow(SessionContext &session, QString serverId, QString serverName, bool sheet, QWidget *parent = nullptr);
    ~PetEggFlow() override;

    const QString &serverId() const { return m_serverId; }
    Stage stage() const { return m_stage; }
    QWidget *current() const { return m_current; }
    PetNameVote *vote() const;
    // The width the dialog form asks for at this stage.
    int wantedWidth() const;

Q_SIGNALS:
    void stageChanged(Stage stage);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow(const PetLoad &load);
    // The server's name for the titles, asked for once when the opener had none.
    QCoro::Task<> nameServer();
    // The server's members, for today's faces on the egg; loaded once the egg shows.
    QCoro::Task<> loadMembers();
    void show(Stage stage, QWidget *view);

    QPointer<SessionContext> m_session;
    QString m_serverId;
    QString m_serverName;
    bool m_sheet;
    std::shared_ptr<PetWatch> m_watch;
    reactive::Subscription m_sub;
    Stage m_stage = Stage::waiting;
    QPointer<QWidget> m_current;
    bool m_reloadAsked = false;
    bool m_membersAsked = false;
    QList<Member> m_members;
};

// Opens the egg flow of the server over `anchor`'s window.
void openPetEggFlow(QWidget *anchor, SessionContext &session, const QString &serverId,
                    const QString &serverName = {});

} // namespace pets_ui
