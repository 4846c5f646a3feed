/*
 * Shows the directory of people as one scrolling page, which is thrown away and built again from
 * the members when they change. First boot() reads the user's own listing, which decides between
 * the error pane, the setup form and the directory. A filter or search change updates m_filters,
 * then goes two ways: requestRebuild() redraws the page soon, and reload() fetches people and
 * rebuilds with the answer. The grid starts as empty rows, and fillVisibleRows() puts cards in
 * them as they near the viewport. The search field and the facet buttons outlive the pages they
 * are shown on.
 */
#include "features/people/people_discovery.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/friend_service.h"
#include "core/theme/app_colors.h"
#include "features/people/facet_controls.h"
#include "features/people/people_chips.h"
#include "features/people/people_dialogs.h"
#include "features/people/people_layouts.h"
#include "features/people/people_setup.h"
#include "features/people/person_card.h"
#include "features/profiles/profile_card.h"
#include "kit/controls/avatar/user_avatar.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/status/status_pane.h"
#include "kit/controls/tips/loaders.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace people_ui {

namespace {
namespace {

constexpr int kSearchWidth = 320;   // px on the wide bar
constexpr int kBarHeight = 40;      // px of the search field and the narrow facet row
constexpr int kRowsAhead = 400;     // px below the viewport whose rows are built already

QLabel *dirText(const QString &text, int px, int weight = 400, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    return label;
}

// Sets the text colour roles of labels and of buttons, so the same call serves either kind of
// widget.
void dirTint(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    pal.setColor(QPalette::ButtonText, c);
    w->setPalette(pal);
}

// An underlined text link.
class TextLink : public QAbstractButton
{
public:
    TextLink(const QString &text, std::function<void()> run, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        connect(this, &QAbstractButton::clicked, this, [run] {
            if (run)
                run();
        });
    }
    // Measured with the font that paintEvent() draws with; measuring with the plain widget font
    // could cut the text off.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(linkFont());
        return QSize(fm.horizontalAdvance(text()) + 2, fm.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(linkFont());
        p.setPen(AppColors::primaryLight());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QFont linkFont() const
    {
        QFont f = font();
        f.setPixelSize(13);
        f.setUnderline(true);
        return f;
    }
};


} // namespace
} // namespace

// ---- PeopleDiscovery

PeopleDiscovery::PeopleDiscovery(SessionContext &session, PeopleDiscoveryInputs inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_in(std::move(inputs)), m_scroll(new QScrollArea(this))
{
    setObjectName(QStringLiteral("people_discovery"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillVisibleRows(); });

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("people_search"));
    m_search->setFixedHeight(kBarHeight);
    m_search->setClearButtonEnabled(false);
    m_search->setPlaceholderText(i18n::tr(QStringLiteral("people_search_placeholder")));
    // textEdited fires for typing but not for clear(), so clearFilters() can empty the field
    // without starting the search timer.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString &text) { onSearchChanged(text); });
    // The buttons start with a count of 0 and no options; buildFilterBar() sets both from the
    // current state for each bar it makes.
    for (Facet f : {Facet::lang, Facet::game, Facet::interest}) {
        auto *button = new FacetDropdown(f, people::facetButtonLabel(f, 0), {}, {},
                                         [this, f](const QString &slug) { toggleFilter(f, slug); }, this);
        m_facetButtons.append(button);
    }
    m_storeSub = session.friends().listen(this, [this] { requestRebuild(); });
    m_narrow = people::isNarrow(width());
    // No listing has been read yet, so this first page is just the loader, until boot() replaces
    // it.
    rebuild();
    async::detach(this, boot(), "opening the people directory");
}

PeopleDiscovery::~PeopleDiscovery()
{
    // The search timer and the friends subscription both call back into this widget, so they are
    // cancelled as it goes.
    if (m_searchDebounce)
        m_searchDebounce->cancel();
    m_storeSub.cancel();
}

// Reads the user's own listing first, since it decides whether there is a directory to load at
// all. The retry action of the error pane runs it again from the top.
QCoro::Task<> PeopleDiscovery::boot()
{
    // Tells after each wait whether this widget still exists; members may be touched only once
    // that has been checked.
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    m_listingFailed = false;
    auto loading = m_session->people().tryLoadMine();
    const std::optional<MyListing> mine = co_await std::move(loading);
    if (!guard || !m_session)
        co_return;
    if (!mine) {
        // Not the same as "not listed": nothing is pre-filled or saved over a listing we could not read.
        m_listingFailed = true;
        m_loading = false;
        rebuild();
        co_return;
    }
    m_listing = *mine;
    // A listed user gets the filter bar at once and the people when reload() is done. One who is
    // not listed gets the setup form, and the people are fetched after its onSaved.
    if (m_listing->listed) {
        rebuild();
        auto first = reload(true);
        co_await std::move(first);
        if (!guard || !m_session)
            co_return;
    } else {
        m_loading = false;
        rebuild();
    }
    async::detach(&m_session->friends(), m_session->friends().ensureLoaded(), "loading friends for the directory");
}

void PeopleDiscovery::startReload(bool withFacets)
{
    async::detach(this, reload(withFacets), "reloading the people directory");
}

QCoro::Task<> PeopleDiscovery::reload(bool withFacets)
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    // Numbers the request so that only the latest may store its answer. If request 1 is answered
    // after request 2 was started, m_requestSeq is already 2, the check below fails for 1 and its
    // page is dropped.
    const quint64 seq = ++m_requestSeq;
    auto listing = m_session->people().list(m_filters.query, m_filters.langs, m_filters.games, m_filters.interests);
    PeoplePage page = co_await std::move(listing);
    if (!guard || !m_session)
        co_return;
    // Without `withFacets` the current options pass through unchanged, so a filter tap costs one
    // request and a search two.
    QList<FacetOption> facets = m_facets;
    if (withFacets) {
        auto asking = m_session->people().facets();
        facets = co_await std::move(asking);
        if (!guard)
            co_return;
    }
    if (seq != m_requestSeq)
        co_return; // a newer request was started meanwhile
    // Written only after the last wait, so people, total and options change together and a dropped
    // request leaves them as they were.
    m_people = std::move(page.people);
    m_total = page.total;
    m_facets = std::move(facets);
    m_loading = false;
    rebuild();
}

void PeopleDiscovery::onSearchChanged(const QString &text)
{
    // Stored before the timer fires, so a reload started meanwhile by a filter tap already asks
    // with the new text.
    m_filters.query = text;
    // Each keystroke starts the wait anew, so a run of typing ends in one reload.
    if (m_searchDebounce)
        m_searchDebounce->cancel();
    if (m_session)
        m_searchDebounce = m_session->app().timers().start(this, std::chrono::milliseconds(kSearchDebounceMs),
                                                           [this] { startReload(true); });
    // The clear-all link depends on the text and must follow it now; the people shown stay those
    // of the last answer until the reload is done.
    requestRebuild();
}

void PeopleDiscovery::toggleFilter(Facet facet, const QString &slug)
{
    // Serves the dropdowns and the removable pills alike. The rebuild shows the changed pills
    // before the new people have arrived.
    m_filters.toggle(facet, slug);
    m_lastHidden.reset();
    requestRebuild();
    startReload(false);
}

void PeopleDiscovery::clearFilters()
{
    // A pending search timer stays: when it fires it reloads with the cleared text.
    m_filters.clear();
    m_search->clear();
    m_lastHidden.reset();
    requestRebuild();
    startReload(false);
}

void PeopleDiscovery::editAnswers()
{
    // Just a flag: rebuild() makes the setup form on seeing it, and the form's onSaved or onCancel
    // clears it.
    m_editingAnswers = true;
    requestRebuild();
}

// ---- building

void PeopleDiscovery::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool narrow = people::isNarrow(width());
    const int columns = people::columnsFor(width());
    // m_columns is not updated here: rebuild() sets it together with the rows made for it, and
    // fillVisibleRows() relies on the two matching.
    if (narrow != m_narrow || columns != m_columns) {
        m_narrow = narrow;
        requestRebuild();
    }
    // A taller viewport reaches further rows even when the columns stay the same; waiting for the
    // next turn of the event loop lets the new geometry settle first.
    QTimer::singleShot(0, this, [this] { fillVisibleRows(); });
}

void PeopleDiscovery::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        rebuild(); // colours are read as the page is made: made again at once, never from a tap
    } else if (event->type() == QEvent::LanguageChange) {
        m_search->setPlaceholderText(i18n::tr(QStringLiteral("people_search_placeholder")));
        requestRebuild();
    }
}

void PeopleDiscovery::requestRebuild()
{
    // A tap's own control may go with the page: rebuilt once the event has been handled.
    if (m_rebuildPending)
        return;
    // Further requests made before the timer fires share this one rebuild.
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void PeopleDiscovery::rebuild()
{
    // Cleared first, so a request made while the page is being built queues another pass instead
    // of being swallowed.
    m_rebuildPending = false;
    // The search field and the facet buttons live on across rebuilds (focus, open panels).
    m_search->setParent(this);
    m_search->hide();
    // Taken out of the old page before that is deleted, as it would delete them with its other
    // children.
    for (FacetDropdown *b : std::as_const(m_facetButtons)) {
        b->setParent(this);
        b->hide();
    }
    // These point into the page about to be replaced. A page without a grid leaves them empty, and
    // fillVisibleRows() then returns at once.
    m_rowBoxes.clear();
    m_gridBox = nullptr;
    m_columns = people::columnsFor(width());

    // The form is needed when the user has no listing yet, or has one and asked to change its
    // answers. Until the listing has been read neither holds.
    const bool editing = m_listing && (!m_listing->listed || m_editingAnswers);
    // Made once and kept while editing lasts, so a rebuild caused by a change of friends does not
    // replace a form being filled in.
    if (editing && !m_setup && m_session) {
        PeopleSetupInputs in;
        in.listing = *m_listing;
        in.username = m_in.myUsername;
        in.avatarUrl = m_in.myAvatarUrl;
        in.hatId = m_in.myHatId;
        // With the saved listing listed and the flag cleared, the next rebuild drops the form and
        // shows the directory, and the reload fetches its people and options.
        in.onSaved = [this](const MyListing &saved) {
            m_listing = saved;
            m_editingAnswers = false;
            requestRebuild();
            startReload(true);
        };
        // Cancel is offered only to a user who is already listed; without a listing there is no
        // directory to go back to.
        if (m_listing->listed)
            in.onCancel = [this] {
                m_editingAnswers = false;
                requestRebuild();
            };
        m_setup = new PeopleSetup(*m_session, std::move(in), this);
    }
    // The form may still sit in the scroll area; the page swap below then takes it out and asks
    // for its deletion again, which Qt allows.
    if (!editing && m_setup) {
        m_setup->deleteLater();
        m_setup = nullptr;
    }
    if (m_setup) {
        m_setup->show();
        // A form already in place is left alone, so a rebuild does not disturb it.
        if (m_scroll->widget() != m_setup) {
            delete m_scroll->takeWidget();
            m_scroll->setWidget(m_setup);
        }
        return;
    }

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("people_page"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Checked before the missing listing: after a failed first read m_listing is unset as well,
    // and the loader would turn with nothing under way.
    if (m_listingFailed) {
        auto *failed = new StatusPane(icons::error, i18n::tr(QStringLiteral("people_listing_failed")), std::nullopt,
                                      std::nullopt,
                                      StatusPaneAction{i18n::tr(QStringLiteral("retry")),
                                                       [self = QPointer<PeopleDiscovery>(this)] {
                                                           if (self)
                                                               async::detach(self, self->boot(), "retrying the listing");
                                                       },
                                                       {}});
        failed->setObjectName(QStringLiteral("people_listing_failed"));
        column->addWidget(failed, 1);
    } else if (!m_listing) {
        column->addStretch(1);
        column->addWidget(new CustomLoader(32), 0, Qt::AlignCenter);
        column->addStretch(1);
    } else {
        const QList<Friend> requests = undismissedRequests();
        if (!requests.isEmpty() && m_session) {
            auto *banner = new InvitationBanner(
                *m_session, requests, m_in.onReviewRequests,
                [this] {
                    if (!m_session)
                        return;
                    // Goes through the current incoming list, not the one the banner was made
                    // with, and keeps the ids on the application context rather than in this
                    // widget.
                    for (const Friend &f : m_session->friends().incomingList())
                        m_session->app().attachment<DismissedRequests>().ids.insert(f.id());
                    requestRebuild();
                },
                people::sidePadding(width()), page);
            column->addWidget(banner);
        }
        column->addWidget(buildFilterBar());
        // The filter bar is already on the page in each of these cases, so filters can be changed
        // while people load and when nobody matched.
        if (m_loading) {
            column->addStretch(1);
            column->addWidget(new CustomLoader(32), 0, Qt::AlignCenter);
            column->addStretch(1);
        } else if (m_people.isEmpty()) {
            column->addWidget(buildEmpty(), 1);
        } else {
            column->addWidget(buildGrid());
            column->addStretch(1);
        }
    }
    // Read before the swap and put back once the new page has been laid out, since setValue()
    // clamps to the range known by then. If the old value is 1200 and the new page can scroll only
    // 300, it ends at 300.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    if (QWidget *old = m_scroll->takeWidget(); old && old != m_setup)
        old->deleteLater();
    m_scroll->setWidget(page);
    // Lays the page out now, because fillVisibleRows() compares row positions, which are not set
    // before that.
    page->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(scrolled);
    fillVisibleRows();
    // Cards just added can make their rows taller than the minimum, so the layout runs once more.
    page->layout()->activate();
}

// `visible` is captured as the controls are made, so a tap asks for the opposite of what they
// show.
QWidget *PeopleDiscovery::buildListingControls(bool narrow)
{
    const bool visible = m_listing && m_listing->visible;
    const QString visibilityText = i18n::tr(visible ? QStringLiteral("people_listed_to_matches")
                                                    : QStringLiteral("people_not_listed"));
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (narrow) {
        // Eye, space and arrow form one string because the button has one font, the icon font set
        // below; the words go to the tooltip and the menu.
        auto *pill = new QPushButton(QString(QChar((visible ? icons::eye : icons::eyeOff).code)) + QChar(' ') +
                                         QChar(icons::arrowDown.code),
                                     box);
        pill->setObjectName(QStringLiteral("people_listing_menu"));
        pill->setFont(glyph::iconFont(18));
        pill->setToolTip(visibilityText);
        connect(pill, &QPushButton::clicked, this, [this, pill, visible, visibilityText] {
            auto *menu = new QMenu(pill);
            // popup() returns at once, so the menu must outlive this handler. It deletes itself on
            // closing; otherwise each tap would leave one more child on the pill.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            QAction *vis = menu->addAction(visibilityText);
            vis->setData(QStringLiteral("visible"));
            connect(vis, &QAction::triggered, this, [this, visible] { setListingVisible(!visible); });
            QAction *answers = menu->addAction(i18n::tr(QStringLiteral("people_my_answers")));
            answers->setData(QStringLiteral("answers"));
            connect(answers, &QAction::triggered, this, [this] { editAnswers(); });
            menu->popup(pill->mapToGlobal(QPoint(0, pill->height())));
        });
        row->addWidget(pill);
        return box;
    }
    auto *chip = new QPushButton(visibilityText, box);
    chip->setObjectName(QStringLiteral("people_visibility_chip"));
    chip->setFlat(true);
    chip->setCursor(Qt::PointingHandCursor);
    dirTint(chip, visible ? AppColors::statusText(QColor(0xFF43A047)) : AppColors::textSecondary());
    connect(chip, &QPushButton::clicked, this, [this, visible] { setListingVisible(!visible); });
    row->addWidget(chip);
    auto *answers = new TextLink(i18n::tr(QStringLiteral("people_my_answers")), [this] { editAnswers(); }, box);
    answers->setObjectName(QStringLiteral("people_my_answers"));
    row->addWidget(answers);
    return box;
}

QWidget *PeopleDiscovery::buildFilterBar()
{
    const int side = people::sidePadding(width());
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("people_filter_bar"));
    auto *column = new QVBoxLayout(bar);
    column->setContentsMargins(side, 16, side, 10);
    column->setSpacing(10);
    for (qsizetype i = 0; i < m_facetButtons.size(); ++i) {
        const Facet f = m_facetButtons.at(i)->facet();
        m_facetButtons.at(i)->setLabel(people::facetButtonLabel(f, int(m_filters.of(f).size())));
        QList<FacetOption> options;
        // m_facets holds the options of the different facets in one list, and each button takes
        // just its own.
        for (const FacetOption &o : std::as_const(m_facets))
            if (o.facet == f)
                options.append(o);
        m_facetButtons.at(i)->setOptions(options);
        m_facetButtons.at(i)->setSelected(m_filters.of(f));
    }
    if (m_narrow) {
        // Undoes the fixed width of the wide bar, which set minimum and maximum both to 320;
        // without this the field would keep that width on a narrow page.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        m_search->setParent(bar);
        column->addWidget(m_search);
        m_search->show();
        auto *row = new QWidget(bar);
        row->setFixedHeight(kBarHeight);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QList<QWidget *> buttons;
        for (FacetDropdown *b : std::as_const(m_facetButtons)) {
            // rebuild() hid the button explicitly, and such a widget does not reappear merely
            // because its parent is shown.
            b->show();
            buttons.append(b);
        }
        auto *scroller = new EdgeFadeScroller(buttons, 8, row);
        scroller->setObjectName(QStringLiteral("people_facet_scroller"));
        line->addWidget(scroller, 1);
        line->addWidget(buildListingControls(true));
        column->addWidget(row);
    } else {
        auto *wrapBox = new QWidget(bar);
        auto *wrap = new WrapLayout(12, 10, wrapBox);
        m_search->setParent(wrapBox);
        m_search->setFixedWidth(kSearchWidth);
        wrap->addWidget(m_search);
        m_search->show();
        for (FacetDropdown *b : std::as_const(m_facetButtons)) {
            // setParent() hides a widget too, so show() has to come after it.
            b->setParent(wrapBox);
            wrap->addWidget(b);
            b->show();
        }
        wrap->addWidget(buildListingControls(false));
        column->addWidget(wrapBox);
    }
    column->addWidget(buildResultRow());
    auto *divider = new QFrame(bar);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    return bar;
}

QWidget *PeopleDiscovery::buildResultRow()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("people_result_row"));
    auto *wrap = new WrapLayout(10, 8, box);
    if (m_total > 0) {
        auto *count = dirText(i18n::trArgs(QStringLiteral("people_result_count"),
                                         {{QStringLiteral("n"), QString::number(m_total)}}),
                            13, 600, box);
        count->setObjectName(QStringLiteral("people_result_count"));
        wrap->addWidget(count);
    }
    bool anyPill = false;
    for (Facet f : {Facet::lang, Facet::game, Facet::interest}) {
        for (const QString &slug : m_filters.of(f)) {
            // The slug itself is shown when no option matches, for example before the options have
            // been loaded.
            QString label = slug;
            for (const FacetOption &o : std::as_const(m_facets))
                if (o.facet == f && o.slug == slug)
                    label = o.label;
            auto *pill = new RemovablePill(f, label, [this, f, slug] { toggleFilter(f, slug); }, box);
            pill->setObjectName(QStringLiteral("people_filter_pill_") + slug);
            wrap->addWidget(pill);
            anyPill = true;
        }
    }
    // A query of nothing but spaces gets no link, while a single pill is enough for one.
    if (anyPill || !m_filters.query.trimmed().isEmpty()) {
        auto *clear = new TextLink(i18n::tr(QStringLiteral("people_clear_all")), [this] { clearFilters(); }, box);
        clear->setObjectName(QStringLiteral("people_clear_all"));
        wrap->addWidget(clear);
    }
    // toggleFilter() and clearFilters() reset m_lastHidden, so the undo offer goes with the next
    // filter change.
    if (m_lastHidden) {
        auto *line = dirText(i18n::trArgs(QStringLiteral("people_hidden_line"),
                                        {{QStringLiteral("name"), cardShownName(*m_lastHidden)}}),
                           13, 400, box);
        dirTint(line, AppColors::textSecondary());
        wrap->addWidget(line);
        auto *undo = new TextLink(i18n::tr(QStringLiteral("people_undo")), [this] { undoHide(); }, box);
        undo->setObjectName(QStringLiteral("people_undo"));
        wrap->addWidget(undo);
    }
    return box;
}

QWidget *PeopleDiscovery::buildEmpty()
{
    // Chooses both the text and the button: with nothing to clear, `action` stays null.
    const bool filtered = m_filters.any();
    QWidget *action = nullptr;
    if (filtered) {
        auto *clear = new GamifiedPrimaryButton(i18n::tr(QStringLiteral("people_clear_filters")), [this] { clearFilters(); },
                                                icons::filterOff, true);
        clear->setObjectName(QStringLiteral("people_clear_filters"));
        action = clear;
    }
    auto *empty = new EmptyState(icons::personSearch,
                                 i18n::tr(filtered ? QStringLiteral("people_empty_filtered") : QStringLiteral("people_empty")),
                                 std::nullopt, 80, action);
    empty->setObjectName(QStringLiteral("people_empty"));
    return empty;
}

QWidget *PeopleDiscovery::buildGrid()
{
    const int side = people::sidePadding(width());
    m_gridBox = new QWidget;
    m_gridBox->setObjectName(QStringLiteral("people_grid"));
    auto *column = new QVBoxLayout(m_gridBox);
    column->setContentsMargins(side, m_narrow ? 12 : 20, side, 32);
    column->setSpacing(kRowGap);
    // A row is made for everyone at once but without cards. The minimum heights give the page its
    // scroll length from the start, and the properties tell fillVisibleRows() which people belong
    // in the row. With 3 columns, the row whose first person is 6 is named people_row_2.
    for (const people::GridRow &r : people::gridRows(int(m_people.size()), m_columns)) {
        auto *rowBox = new QWidget(m_gridBox);
        rowBox->setObjectName(QStringLiteral("people_row_") + QString::number(r.first / m_columns));
        rowBox->setProperty("first", r.first);
        rowBox->setProperty("count", r.people);
        rowBox->setProperty("built", false);
        // The layout installs itself on its parent rowBox. fillVisibleRows() takes it from there
        // with an unchecked cast, so a row box must not get another kind of layout.
        auto *row = new EqualHeightRow(people::kGridGap, people::kRowMinHeight, rowBox);
        (void)row;
        rowBox->setMinimumHeight(people::kRowMinHeight);
        column->addWidget(rowBox);
        m_rowBoxes.append(rowBox);
    }
    return m_gridBox;
}

// Runs after a rebuild, a scroll and a resize. Filled rows are skipped, so repeated calls cost
// little, and cards stay until the page is replaced.
void PeopleDiscovery::fillVisibleRows()
{
    if (!m_gridBox || !m_session)
        return;
    // Cards are made as their row comes near the viewport.
    const int top = m_scroll->verticalScrollBar()->value();
    // Scrolled to 1000 with a viewport 600 high, this is 1000 + 600 + 400 = 2000: a row starting
    // at 2000 is filled, one at 2001 is not. Rows above the viewport are not excluded, so a jump
    // to the end also fills those passed over.
    const int bottom = top + m_scroll->viewport()->height() + kRowsAhead;
    const PersonAnswers mine = m_listing ? m_listing->answers : PersonAnswers();
    for (QWidget *rowBox : std::as_const(m_rowBoxes)) {
        if (rowBox->property("built").toBool())
            continue;
        const QPoint at = rowBox->mapTo(m_scroll->widget(), QPoint(0, 0));
        // The rows run from top to bottom, so the first one too far down ends the search.
        if (at.y() > bottom)
            break;
        auto *row = static_cast<EqualHeightRow *>(rowBox->layout());
        const int first = rowBox->property("first").toInt();
        const int count = rowBox->property("count").toInt();
        for (int i = 0; i < m_columns; ++i) {
            // With 3 columns and one person in the row, i = 0 makes a card, and 1 and 2 get blank
            // widgets. The second test keeps the index inside m_people should the list have become
            // shorter since the rows were made.
            if (i >= count || first + i >= m_people.size()) {
                row->addWidget(new QWidget(rowBox)); // keeps a short row's columns as wide as a full one's
                continue;
            }
            // The actions capture their own copy of the person, so they do not depend on m_people,
            // which a reload replaces.
            const Person person = m_session->friends().decorate(m_people.at(first + i));
            // An action may still run after this page has gone; the guarded pointer then makes it
            // do nothing.
            QPointer<PeopleDiscovery> self(this);
            PersonCardActions actions;
            actions.onAddFriend = [self, person] {
                if (self)
                    self->addFriend(person);
            };
            actions.onHide = [self, person] {
                if (self)
                    self->hide(person);
            };
            actions.onBlock = [self, person] {
                if (self)
                    self->block(person);
            };
            actions.onReport = [self, person] {
                if (self)
                    self->report(person);
            };
            actions.onViewProfile = [self, person] {
                if (self)
                    self->viewProfile(person);
            };
            actions.onCopyUsername = [self, person] {
                if (self)
                    self->copyUsername(person);
            };
            row->addWidget(new PersonCard(*m_session, person, mine, std::move(actions), rowBox));
        }
        rowBox->setProperty("built", true);
    }
}

// ---- reads

FacetDropdown *PeopleDiscovery::facetButton(Facet facet) const
{
    for (FacetDropdown *b : m_facetButtons)
        if (b->facet() == facet)
            return b;
    // Reached only for a facet without a button, that is, one other than the three given one in
    // the constructor.
    return nullptr;
}

QList<PersonCard *> PeopleDiscovery::cards() const
{
    // Rows not filled yet have no cards, so this can be shorter than the list of people.
    return m_gridBox ? m_gridBox->findChildren<PersonCard *>() : QList<PersonCard *>();
}

PersonCard *PeopleDiscovery::cardFor(const QString &userId) const
{
    // Looks for the object name, so it depends on cards being named this way. It is also null for
    // a person whose row has not been filled.
    return m_gridBox ? m_gridBox->findChild<PersonCard *>(QStringLiteral("person-card-") + userId) : nullptr;
}

int PeopleDiscovery::gridRowCount() const
{
    // Counts the rows laid out, whether filled or not.
    return int(m_rowBoxes.size());
}

QString PeopleDiscovery::resultCountText() const
{
    // Read from the page rather than from m_total, so it is empty while the form, the error pane
    // or the first loader is up, and for a total of 0.
    const auto *label = m_scroll->widget() ? m_scroll->widget()->findChild<QLabel *>(QStringLiteral("people_result_count"))
                                           : nullptr;
    return label ? label->text() : QString();
}

QString PeopleDiscovery::emptyText() const
{
    const auto *empty = m_scroll->widget() ? m_scroll->widget()->findChild<EmptyState *>(QStringLiteral("people_empty"))
                                           : nullptr;
    // Empty as well when people are shown, since the page then has no such pane.
    return empty && empty->subtitleText() ? empty->subtitleText()->text() : QString();
}

InvitationBanner *PeopleDiscovery::banner() const
{
    // Found by type, which is enough because a page gets at most one banner.
    return m_scroll->widget() ? m_scroll->widget()->findChild<InvitationBanner *>() : nullptr;
}

} // namespace people_ui
