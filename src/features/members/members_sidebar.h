#pragma once
// The member pane of a community server: one painted list (a model, one delegate, no widget per
// member) of the rows core/members builds: "Members · N", then the online, offline and bot
// groups under their headings, with the server's pet under "PET" between the online and offline
// members (a click opens its card). A click opens the member's profile card; a right click, the Menu
// key or a long press opens the row's menu with what the viewer may do (member_menu), whose
// actions go to the moderation and bot services and the server settings' timeout and ban
// dialogs. A new list repaints only the rows whose signature moved.
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "core/api/community_target.h"
#include "core/members/member_rows.h"
#include "core/sparks/supporter_levels.h"
#include "kit/controls/painted_list/painted_list_view.h"

class KitText;
class MembersPaneState;
class SessionContext;

class PetWatch;

namespace members {

class MembersModel;

struct MembersPaneInputs
{
    CommunityTarget target;
    qint64 permissions = 0; // the viewer's effective bits on the server
    QString ownerId;        // the server's owner (the roles dialog's scope is made with it)
    // After an action that changed a member (the pane's owner reloads the list).
    std::function<void()> onChanged;
};

class MembersSidebar : public QWidget, private painted_list::RowHost
{
    Q_OBJECT

public:
    static constexpr int kWidth = 280;        // px, outside a drawer
    static constexpr int kHeadingHeight = 30; // px
    static constexpr int kMemberHeight = 48;  // px, the least; a status line, a game or role chips add to it

    MembersSidebar(SessionContext &session, MembersPaneInputs inputs, QWidget *parent = nullptr);
    ~MembersSidebar() override;

    // The server's member list and who may see the selected channel. A list the member service
    // loaded comes with its store; another is given one here.
    void setMembers(QList<Member> members, member_rows::ViewerFilter viewers = member_rows::ViewerFilter::all());
    void setMembers(std::shared_ptr<const MemberStore> store,
                    member_rows::ViewerFilter viewers = member_rows::ViewerFilter::all());
    void setPermissions(qint64 bits);
    // Follows `state` (which the pane then owns): each change of its list or audience rebuilds.
    void follow(MembersPaneState *state);
    MembersPaneState *state() const { return m_state; }

    // Every row, built now (the pane itself builds only the rows it paints or is asked about).
    member_rows::Rows rows() const;
    // The look of a supporter level on this server's ladder; none for 0.
    std::optional<SparksLevel> levelLook(int level) const;
    const QList<Member> &members() const { return m_store->members(); }
    painted_list::RowView *view() const { return m_view; }
    // The server's pet as the list shows it (none while it has none to show), and its row.
    const std::optional<member_rows::PetRow> &pet() const { return m_pet; }
    int petRow() const;
    KitText *title() const { return m_title; }
    // Rows the last list repainted (-1: every row, after a change of shape).
    int lastRepainted() const;
    // Member rows measured so far (a height is measured once per row shape and width).
    int measuredRows() const { return m_measured; }
    // Rows painted so far (for benchmarks: the first frame that shows the list).
    int paintedRows() const { return m_painted; }
    // The texts a member's role chips draw at the pane's width now, in order.
    QStringList chipTexts(const QString &userId) const;
    // The menu entries of a member's row (empty: no menu).
    QStringList menuEntries(const QString &userId) const;
    // The menu shown now, if any.
    QMenu *openMenu() const { return m_menu; }
    // Runs a menu entry for a member as if chosen.
    void run(const QString &userId, const QString &entry);

protected:
    void changeEvent(QEvent *event) override;

private:
    friend class MemberRowDelegate;
    QString accessibleIdOfRow(int row) const override;
    void rowClicked(int row, int zone, const QPoint &globalPos) override;
    void rowMenuRequested(int row, const QPoint &globalPos) override;
    bool rowFocusable(int row) const override;

    void rebuild();
    void retitle();
    const Member *memberOf(const QString &userId) const;
    void openProfile(const Member &member);
    void note(const QString &key);
    void changed();
    QCoro::Task<> nicknameTask(Member member);
    QCoro::Task<> rolesTask(Member member);
    QCoro::Task<> timeoutTask(Member member);
    QCoro::Task<> kickTask(Member member);
    QCoro::Task<> banTask(Member member);
    QCoro::Task<> removeBotTask(Member member);
    QCoro::Task<> endOwnTimeoutTask(Member member);

    QPointer<SessionContext> m_session;
    MembersPaneInputs m_in;
    std::shared_ptr<const MemberStore> m_store = std::make_shared<const MemberStore>();
    member_rows::ViewerFilter m_viewers = member_rows::ViewerFilter::all();
    KitText *m_title;
    std::shared_ptr<PetWatch> m_petWatch;
    std::optional<member_rows::PetRow> m_pet;
    MembersModel *m_model;
    painted_list::RowView *m_view;
    QPointer<QMenu> m_menu;
    MembersPaneState *m_state = nullptr;
    int m_measured = 0;
    int m_painted = 0;
};

} // namespace members
