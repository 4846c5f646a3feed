#pragma once
// The people directory: my listing (the editor until I am listed), then the listed people as a
// grid of cards narrowed by a search and the facet filters, with the banner of incoming friend
// requests above. Every card action runs here, through the people service and the friend store.
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/base/reactive.h"
#include "core/people/directory_rules.h"
#include "core/services/people_service.h"
#include "features/people/invitation_banner.h"
#include "features/people/people_setup.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class SessionContext;
class TimerHandle;

namespace people_ui {

class FacetDropdown;
class PeopleSetup;
class PersonCard;

// The friend requests whose banner was closed; kept for the whole run of the program.
struct DismissedRequests
{
    QSet<QString> ids;
};

struct PeopleDiscoveryInputs
{
    QString myUsername;
    std::optional<QString> myAvatarUrl;
    std::optional<QString> myHatId;
    std::function<void()> onReviewRequests;
};

class PeopleDiscovery : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSearchDebounceMs = 300;
    static constexpr int kRowGap = people::kGridGap;

    PeopleDiscovery(SessionContext &session, PeopleDiscoveryInputs inputs, QWidget *parent = nullptr);
    ~PeopleDiscovery() override;

    // ---- what the screen shows (tests)
    bool loading() const { return m_loading; }
    bool listingFailed() const { return m_listingFailed; }
    bool showsEditor() const { return m_setup != nullptr; }
    PeopleSetup *setup() const { return m_setup; }
    const QList<Person> &people() const { return m_people; }
    qint64 total() const { return m_total; }
    const people::DirectoryFilters &filters() const { return m_filters; }
    const std::optional<Person> &lastHidden() const { return m_lastHidden; }
    const std::optional<MyListing> &listing() const { return m_listing; }
    QLineEdit *searchField() const { return m_search; }
    FacetDropdown *facetButton(Facet facet) const;
    QList<PersonCard *> cards() const;
    PersonCard *cardFor(const QString &userId) const;
    int columns() const { return m_columns; }
    int gridRowCount() const;
    QString resultCountText() const;
    QString emptyText() const;
    InvitationBanner *banner() const;

    // ---- card actions (the cards call them; tests may too)
    void hide(const Person &person);
    void undoHide();
    void block(const Person &person);
    void addFriend(const Person &person);
    void viewProfile(const Person &person);
    void copyUsername(const Person &person);
    void report(const Person &person);
    void toggleFilter(Facet facet, const QString &slug);
    void clearFilters();
    void setListingVisible(bool visible);
    void editAnswers();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> boot();
    QCoro::Task<> reload(bool withFacets);
    QCoro::Task<> hideTask(Person person);
    QCoro::Task<> undoTask(QString userId);
    QCoro::Task<> blockTask(Person person);
    QCoro::Task<> addTask(Person person);
    QCoro::Task<> offerUnblockAndAdd(Person person, QString taggedName);
    QCoro::Task<> visibilityTask(bool visible);
    void startReload(bool withFacets);
    void onSearchChanged(const QString &text);
    void rebuild();
    void requestRebuild();
    QWidget *buildFilterBar();
    QWidget *buildResultRow();
    QWidget *buildGrid();
    QWidget *buildEmpty();
    QWidget *buildListingControls(bool narrow);
    void fillVisibleRows();
    void showSnack(const QString &text, bool isError, QString actionLabel = {}, std::function<void()> action = {});
    QList<Friend> undismissedRequests() const;

    QPointer<SessionContext> m_session;
    PeopleDiscoveryInputs m_in;
    std::optional<MyListing> m_listing;
    bool m_listingFailed = false;
    bool m_editingAnswers = false;
    QList<Person> m_people;
    qint64 m_total = 0;
    QList<FacetOption> m_facets;
    people::DirectoryFilters m_filters;
    std::optional<Person> m_lastHidden;
    bool m_loading = true;
    quint64 m_requestSeq = 0;
    std::shared_ptr<TimerHandle> m_searchDebounce;
    // Hides still on their way, by person: an undo waits for its hide to be answered.
    QHash<QString, async::SharedTask<bool>> m_hidesInFlight;
    reactive::Subscription m_storeSub;
    bool m_rebuildPending = false;
    bool m_narrow = false;
    int m_columns = 1;

    QScrollArea *m_scroll;
    QPointer<PeopleSetup> m_setup;
    QLineEdit *m_search = nullptr;
    QList<FacetDropdown *> m_facetButtons;
    QWidget *m_gridBox = nullptr;
    QList<QWidget *> m_rowBoxes;
};

} // namespace people_ui
