/*
 * Builds the server discovery screen and keeps its widgets in step with a DiscoveryState that
 * holds the filters, facets and results. Input from the search field, sort menu, chips and grid
 * goes into the state; its changed() signal then runs rebuild(), which sets the toolbar, the facet
 * chips and the page on show from what the state holds. The state reaches the session's services
 * through the coroutines made in stepsOver(). Staff listing bans bypass the state and go to the
 * staff service from a bottom sheet, and closing that sheet calls the state's retry().
 */
#include "features/servers/discovery_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/servers/discovery_state.h"
#include "core/services/community/invite_service.h"
#include "core/services/community/server_service.h"
#include "core/services/community/staff_service.h"
#include "core/theme/app_colors.h"
#include "features/servers/discovery_grid.h"
#include "kit/banners/banner_icons.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/toast_messenger.h"

namespace discovery_ui {
namespace {

// Height of the search field, sort button and official switch; also the sort button's width when
// narrow, which makes it square.
constexpr int kFieldHeight = 44;

// Wraps the session's services as the steps handed to DiscoveryState. The lambdas hold a QPointer
// and answer with a default result or a failed join once the session is gone, so a late call
// touches no dead object. The pointer is read only before the co_await.
discovery::Steps stepsOver(SessionContext &session)
{
    QPointer<SessionContext> s(&session);
    discovery::Steps steps;
    steps.discover = [s](DiscoverQuery query) -> QCoro::Task<DiscoverPage> {
        if (!s)
            co_return DiscoverPage{};
        auto loading = s->servers().discoverServers(query);
        co_return co_await std::move(loading);
    };
    steps.trending = [s]() -> QCoro::Task<QList<Server>> {
        if (!s)
            co_return QList<Server>{};
        auto loading = s->servers().fetchTrendingServers();
        co_return co_await std::move(loading);
    };
    steps.facets = [s]() -> QCoro::Task<DiscoveryFacets> {
        if (!s)
            co_return DiscoveryFacets{};
        auto loading = s->servers().fetchDiscoveryFacets();
        co_return co_await std::move(loading);
    };
    steps.joinPublic = [s](QString apiUrl, QString id) -> QCoro::Task<JoinResult> {
        if (!s)
            co_return JoinResult::failed();
        auto joining = s->invites().joinPublicServer(apiUrl, id);
        co_return co_await std::move(joining);
    };
    return steps;
}

QString sortLabel(const QString &sort)
{
    return i18n::tr(discovery::sortLabelKey(sort));
}

// The staff sheet of one server: the listing ban and its lift, with a reason.
QCoro::Task<> setListingBan(QPointer<SessionContext> session, QPointer<QWidget> sheet, QString serverId, bool banned,
                            QString reason, std::function<void(const StaffResult &)> done)
{
    if (!session)
        co_return;
    auto calling = session->staff().setServerListingBan(serverId, banned, reason);
    const StaffResult result = co_await std::move(calling);
    // The sheet may have been closed during the await. The callback holds raw pointers to widgets
    // inside it, so it runs only while the sheet lives. The arguments are taken by value so that
    // they last across the suspension.
    if (sheet && done)
        done(result);
}

} // namespace

// The order matters: the state comes first because the grid takes a reference to it, the widgets
// must exist before retranslate(), whose rebuild() writes to them, and the signals are connected
// before start(), so nothing it emits is missed.
ServerDiscovery::ServerDiscovery(SessionContext &session, QSet<QString> joined, Open open, bool staff, QWidget *parent)
    : QWidget(parent), m_session(&session), m_open(std::move(open)),
      m_state(new discovery::DiscoveryState(stepsOver(session), session.discoveryCaches(), session.app().timers(), this))
{
    setObjectName(QStringLiteral("server_discovery"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(24, 0, 24, 0);
    toolbar->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("discovery_search"));
    m_search->setFixedHeight(kFieldHeight);
    m_search->setClearButtonEnabled(true);
    toolbar->addWidget(m_search, 1);
    m_sort = new QPushButton;
    m_sort->setObjectName(QStringLiteral("discovery_sort_button"));
    m_sort->setFixedHeight(kFieldHeight);
    m_sortMenu = new QMenu(this);
    m_sort->setMenu(m_sortMenu);
    toolbar->addWidget(m_sort);
    m_official = new QPushButton;
    m_official->setObjectName(QStringLiteral("discovery_official_chip"));
    m_official->setCheckable(true);
    m_official->setFixedHeight(kFieldHeight);
    toolbar->addWidget(m_official);
    column->addLayout(toolbar);

    m_facetScroll = new QScrollArea;
    m_facetScroll->setObjectName(QStringLiteral("discovery_facets"));
    m_facetScroll->setFrameShape(QFrame::NoFrame);
    m_facetScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_facetScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_facetScroll->setWidgetResizable(true);
    // The extra 16 pixels are the row's margins, 8 above and 8 below, so a chip fits exactly with
    // both scroll bars off.
    m_facetScroll->setFixedHeight(FilterButton::kHeight + 16);
    m_facetStrip = new QWidget;
    m_facetRow = new QHBoxLayout(m_facetStrip);
    m_facetRow->setContentsMargins(24, 8, 24, 8);
    m_facetRow->setSpacing(2);
    m_facetScroll->setWidget(m_facetStrip);
    column->addWidget(m_facetScroll);
    column->addSpacing(8);

    m_pages = new QStackedWidget;
    m_loadingPage = new QWidget;
    auto *loading = new QVBoxLayout(m_loadingPage);
    loading->addStretch(1);
    loading->addWidget(new banners::BusySpinner(32), 0, Qt::AlignHCenter);
    loading->addStretch(2);
    m_pages->addWidget(m_loadingPage);
    m_grid = new DiscoveryGrid(session.app(), session, *m_state);
    m_grid->setJoined(joined);
    m_grid->setStaff(staff);
    m_pages->addWidget(m_grid);
    const auto messagePage = [](KitText *&text, QPushButton *&button, const char *name) {
        auto *page = new QWidget;
        auto *box = new QVBoxLayout(page);
        box->addStretch(1);
        text = new KitText(QString(), TextStyleSpec{15, 600}, [] { return AppColors::textSecondary(); });
        text->setAlignment(Qt::AlignHCenter);
        box->addWidget(text);
        box->addSpacing(12);
        button = new QPushButton;
        button->setObjectName(QLatin1String(name));
        box->addWidget(button, 0, Qt::AlignHCenter);
        box->addStretch(2);
        return page;
    };
    m_emptyPage = messagePage(m_emptyText, m_clearFilters, "discovery_clear_filters");
    m_failedPage = messagePage(m_failedText, m_retry, "discovery_retry");
    m_pages->addWidget(m_emptyPage);
    m_pages->addWidget(m_failedPage);
    column->addWidget(m_pages, 1);

    // textEdited is emitted for the user's edits but not for setText(), so rebuild() can write the
    // state's text into the field without a loop.
    connect(m_search, &QLineEdit::textEdited, m_state, &discovery::DiscoveryState::setSearchText);
    // Negates the state's filter instead of reading the button, which has already toggled itself
    // when clicked() arrives; rebuild() sets the check mark from the state.
    connect(m_official, &QPushButton::clicked, this, [this] { m_state->setOfficialOnly(!m_state->filters().officialOnly); });
    connect(m_clearFilters, &QPushButton::clicked, this, [this] {
        m_search->clear();
        m_state->clearFilters();
    });
    connect(m_retry, &QPushButton::clicked, m_state, &discovery::DiscoveryState::retry);
    connect(m_state, &discovery::DiscoveryState::changed, this, &ServerDiscovery::rebuild);
    connect(m_state, &discovery::DiscoveryState::pageArrived, this, [this] {
        m_restored = false;
        // After the next frame the grid knows how far it scrolls.
        QPointer<DiscoveryGrid> grid(m_grid);
        QTimer::singleShot(0, m_grid, [this, grid] {
            // Skipped while another page is on show, as there is no visible grid to fill. Having
            // m_grid as the timer's context also drops the call if the grid is destroyed first.
            if (grid && m_pages->currentWidget() == grid)
                m_state->fillViewport(grid->maxScroll());
        });
    });
    connect(m_state, &discovery::DiscoveryState::notice, this,
            [this](const QString &key, const i18n::Args &args) { showNotice(i18n::trArgs(key, args)); });
    connect(m_state, &discovery::DiscoveryState::joined, this, [this](const QString &id) {
        if (m_open)
            m_open(id);
    });
    connect(m_grid, &DiscoveryGrid::joinRequested, this,
            [this](const Server &server) { async::detach(m_state, m_state->join(server), "joining from discovery"); });
    connect(m_grid, &DiscoveryGrid::openRequested, this, [this](const QString &id) {
        if (m_open)
            m_open(id);
    });
    connect(m_grid, &DiscoveryGrid::tagTapped, m_state, &discovery::DiscoveryState::toggleTag);
    connect(m_grid, &DiscoveryGrid::categoryTapped, m_state, &discovery::DiscoveryState::selectCategory);
    connect(m_grid, &DiscoveryGrid::staffRequested, this, &ServerDiscovery::openStaffSheet);

    retranslate();
    m_state->start();
    // A page restored from the session's cache stays on show while its fresh copy loads.
    m_restored = !m_state->servers().isEmpty();
    rebuild();
}

ServerDiscovery::~ServerDiscovery() = default;

void ServerDiscovery::setJoined(const QSet<QString> &ids)
{
    m_grid->setJoined(ids);
}

void ServerDiscovery::setStaff(bool staff)
{
    m_grid->setStaff(staff);
}

// Searches the strip's children by object name, not the layout, so a name must belong to one live
// chip at a time.
FilterButton *ServerDiscovery::facetChip(const QString &name) const
{
    return m_facetStrip->findChild<FilterButton *>(QStringLiteral("facet-") + name);
}

QStringList ServerDiscovery::facetChipNames() const
{
    QStringList out;
    // Walks the layout, so the names come in display order, without dividers and the stretch.
    // Dropping the 6 characters of the prefix turns "facet-tag-chess" into "tag-chess".
    for (int i = 0; i < m_facetRow->count(); ++i)
        if (auto *w = m_facetRow->itemAt(i)->widget(); w && w->objectName().startsWith(QLatin1String("facet-")))
            out << w->objectName().mid(6);
    return out;
}

QString ServerDiscovery::page() const
{
    QWidget *current = m_pages->currentWidget();
    if (current == m_grid)
        return QStringLiteral("grid");
    if (current == m_emptyPage)
        return QStringLiteral("empty");
    if (current == m_failedPage)
        return QStringLiteral("failed");
    return QStringLiteral("loading");
}

void ServerDiscovery::retranslate()
{
    m_search->setPlaceholderText(i18n::tr(QStringLiteral("search_servers")));
    m_retry->setText(i18n::tr(QStringLiteral("retry")));
    m_clearFilters->setText(i18n::tr(QStringLiteral("clear_filters")));
    m_failedText->setText(i18n::tr(QStringLiteral("discovery_load_failed")));
    // Chip labels are translated but are not part of the signature, so it is cleared to make
    // rebuildFacets() create the chips anew.
    m_facetSignature.clear();
    rebuild();
}

void ServerDiscovery::rebuild()
{
    const discovery::Filters &filters = m_state->filters();
    // Narrow, the sort is a square button: its label is the tooltip.
    m_sort->setText(width() < DiscoveryGrid::kNarrowBelow ? QStringLiteral("\u21C5") : sortLabel(filters.sort));
    m_sort->setToolTip(i18n::trArgs(QStringLiteral("sort_by_value"), {{QStringLiteral("sort"), sortLabel(filters.sort)}}));
    m_sortMenu->clear();
    for (const QString &value : discovery::sortValues()) {
        QAction *action = m_sortMenu->addAction(sortLabel(value));
        action->setObjectName(QStringLiteral("sort-") + value);
        action->setCheckable(true);
        action->setChecked(value == filters.sort);
        connect(action, &QAction::triggered, m_state, [this, value] { m_state->setSort(value); });
    }
    const qint64 officialTotal = m_state->facets().officialTotal();
    m_official->setText(i18n::tr(QStringLiteral("official_filter")) +
                        (officialTotal > 0 ? QStringLiteral("  ") + QString::number(officialTotal) : QString()));
    m_official->setChecked(filters.officialOnly);
    // Setting even the same text would move the cursor to the end, so the field is left alone when
    // it already matches, as it does while the user types.
    if (m_search->text() != m_state->searchText())
        m_search->setText(m_state->searchText());
    rebuildFacets();

    // The spinner is the starting choice. A restored list is shown even during loading, but only
    // under the default filters. Once loading has ended, results, or trending servers where those
    // are shown, give the grid; without them a failure gives the retry page and anything else the
    // empty page.
    QWidget *page = m_loadingPage;
    if (m_restored && !m_state->servers().isEmpty() && discovery::isDefaultView(filters))
        page = m_grid;
    else if (!m_state->isLoading()) {
        if (!m_state->servers().isEmpty() || (m_state->showTrending() && !m_state->trending().isEmpty()))
            page = m_grid;
        else if (m_state->failure())
            page = m_failedPage;
        else
            page = m_emptyPage;
    }
    // The empty page has two meanings: filters that match nothing, where a button offers to clear
    // them, and no public servers at all, where there is nothing to clear and the button is
    // hidden.
    const bool filtered = discovery::hasActiveFilters(filters);
    m_emptyText->setText(i18n::tr(filtered ? QStringLiteral("no_results_filters") : QStringLiteral("no_public_servers")));
    m_clearFilters->setVisible(filtered);
    m_pages->setCurrentWidget(page);
    m_grid->relayout();
}

// Brings the chip row in line with the facets. A signature of what the chips display picks one of
// two ways: if it is unchanged, only the selection is updated on the existing chips; otherwise the
// row is emptied and built again. Tapping a filter thus leaves the chips in place, while crossing
// the narrow width replaces them.
void ServerDiscovery::rebuildFacets()
{
    const discovery::Filters &filters = m_state->filters();
    const DiscoveryFacets &facets = m_state->facets();
    const QList<TagFacet> tags = discovery::browsableTags(facets);
    const bool narrow = width() < DiscoveryGrid::kNarrowBelow;
    // Narrow, the official switch leads the facet row.
    QString signature = narrow ? QStringLiteral("narrow:") + QString::number(facets.officialTotal()) : QString();
    // With 2 official servers, category "art" at 3 and tag "chess" at 5, a narrow view gives
    // "narrow:2|art:3#chess:5" and a wide one "|art:3#chess:5". Counts are included because the
    // chips show them; the official total matters only when narrow, as otherwise the toolbar
    // button shows it.
    for (const CategoryFacet &c : facets.categories())
        signature += QLatin1Char('|') + c.slug() + QLatin1Char(':') + QString::number(c.count());
    for (const TagFacet &t : tags)
        signature += QLatin1Char('#') + t.tag() + QLatin1Char(':') + QString::number(t.count());
    if (signature == m_facetSignature) {
        // The same chips: only what is selected changes.
        for (int i = 0; i < m_facetRow->count(); ++i) {
            auto *chip = qobject_cast<FilterButton *>(m_facetRow->itemAt(i)->widget());
            if (!chip)
                continue;
            // The object name tells what a chip stands for: "facet-category-art" becomes
            // "category-art" here and mid(9) leaves "art"; for "facet-tag-chess", mid(4) leaves
            // "chess".
            const QString name = chip->objectName().mid(6);
            if (name == QLatin1String("official"))
                chip->setSelected(filters.officialOnly);
            else if (name == QLatin1String("all"))
                chip->setSelected(!filters.category && filters.tags.isEmpty());
            else if (name.startsWith(QLatin1String("category-")))
                chip->setSelected(filters.category == name.mid(9));
            else if (name.startsWith(QLatin1String("tag-")))
                chip->setSelected(filters.tags.contains(name.mid(4)));
        }
        return;
    }
    m_facetSignature = signature;
    // A chip may be the one whose tap led here: it goes after the tap has returned.
    while (QLayoutItem *item = m_facetRow->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once because the deletion comes later, and stripped of its name so that
            // facetChip() can't find it in place of its successor.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const bool any = !facets.categories().isEmpty() || !tags.isEmpty();
    // A narrow view keeps the row even without facets, because it then holds the official switch.
    m_facetScroll->setVisible(any || narrow);
    if (!any && !narrow)
        return;
    // Makes one chip. The selection pass above and facetChip() match on its name, so a new kind of
    // chip needs a branch in that pass as well. A count of nullopt is for a chip without a number.
    const auto add = [this](const QString &name, const QString &label, bool selected, std::optional<int> count,
                            std::function<void()> tap) {
        auto *chip = new FilterButton(label, selected, std::move(tap), count);
        chip->setObjectName(QStringLiteral("facet-") + name);
        m_facetRow->addWidget(chip);
    };
    const auto divider = [this] {
        auto *line = new QWidget;
        // The 17 pixels are 8 of margin, the 1-pixel line and 8 after it, which centres the line.
        line->setFixedSize(17, 16);
        line->setObjectName(QStringLiteral("divider"));
        line->setStyleSheet(QStringLiteral("border-left: 1px solid %1; margin-left: 8px;").arg(AppColors::divider().name()));
        m_facetRow->addWidget(line, 0, Qt::AlignVCenter);
    };
    // The taps hold a guarded pointer and check it, so a chip that outlasts the state does
    // nothing.
    QPointer<discovery::DiscoveryState> state(m_state);
    if (narrow) {
        const qint64 official = facets.officialTotal();
        add(QStringLiteral("official"), i18n::tr(QStringLiteral("official_filter")), filters.officialOnly,
            official > 0 ? std::optional<int>(int(official)) : std::nullopt, [state] {
                if (state)
                    state->setOfficialOnly(!state->filters().officialOnly);
            });
        if (any)
            divider();
    }
    if (!any) {
        m_facetRow->addStretch(1);
        return;
    }
    // Selected while neither a category nor a tag is chosen; the official filter doesn't count
    // here.
    add(QStringLiteral("all"), i18n::tr(QStringLiteral("all")), !filters.category && filters.tags.isEmpty(), std::nullopt,
        [state] {
            if (state)
                state->clearFacets();
        });
    for (const CategoryFacet &c : facets.categories()) {
        const QString slug = c.slug();
        add(QStringLiteral("category-") + slug, i18n::trOr(QStringLiteral("category_") + slug, slug),
            filters.category == slug, int(c.count()), [state, slug] {
                if (state)
                    state->selectCategory(slug);
            });
    }
    if (!facets.categories().isEmpty() && !tags.isEmpty())
        divider();
    for (const TagFacet &t : tags) {
        const QString tag = t.tag();
        add(QStringLiteral("tag-") + tag, tag, filters.tags.contains(tag), int(t.count()), [state, tag] {
            if (state)
                state->toggleTag(tag);
        });
    }
    m_facetRow->addStretch(1);
}

void ServerDiscovery::showNotice(const QString &text)
{
    // Kept for lastNotice() even when no messenger is found for this widget and no toast appears.
    m_lastNotice = text;
    if (ToastMessenger *toasts = ToastMessenger::of(this))
        toasts->show(Toast{text});
}

void ServerDiscovery::openStaffSheet(const Server &server)
{
    // One sheet at a time: m_staffSheet is a QPointer, so it reads null again once the sheet is
    // destroyed, and the next request goes through.
    if (!m_session || m_staffSheet)
        return;
    auto *sheet = new BottomSheet(this);
    sheet->setObjectName(QStringLiteral("staff_listing_sheet"));
    sheet->setBounds(0.3, 0.6, 0.4);
    auto *content = new QWidget;
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(24, 8, 24, 24);
    auto *title = new KitText(server.name(), TextStyleSpec{18, 700}, [] { return AppColors::onSurface(); });
    box->addWidget(title);
    // Read once, as the sheet opens. It picks the status text, the button's label and its danger
    // style, and a click sends the opposite value: for a listed server the button is marked as
    // danger and asks for a ban.
    const bool banned = server.publicListingBanned();
    auto *status = new KitText(i18n::tr(banned ? QStringLiteral("staff_listing_is_banned") : QStringLiteral("staff_listing_is_listed")),
                               TextStyleSpec{13, 500}, [] { return AppColors::textSecondary(); });
    status->setObjectName(QStringLiteral("staff_listing_status"));
    box->addWidget(status);
    auto *reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("staff_listing_reason"));
    reason->setPlaceholderText(i18n::tr(QStringLiteral("staff_listing_reason")));
    reason->setMaxLength(500);
    box->addWidget(reason);
    auto *act = new QPushButton(i18n::tr(banned ? QStringLiteral("staff_lift_listing_ban") : QStringLiteral("staff_ban_listing")));
    act->setObjectName(QStringLiteral("staff_listing_action"));
    act->setProperty("danger", !banned);
    box->addWidget(act, 0, Qt::AlignLeft);
    box->addStretch(1);
    sheet->setContent(content);
    m_staffSheet = sheet;
    QPointer<ServerDiscovery> self(this);
    QPointer<QWidget> sheetGuard(sheet);
    const QString id = server.id();
    connect(act, &QPushButton::clicked, sheet, [this, self, sheetGuard, status, act, reason, id, banned] {
        // Disabled before the call starts, so a second click can't send it twice. The answer
        // enables it again only on failure; after a success it stays off, because the captured
        // `banned` no longer matches the server.
        act->setEnabled(false);
        async::detach(sheetGuard, setListingBan(m_session, sheetGuard, id, !banned, reason->text().trimmed(),
                                                [status, act](const StaffResult &result) {
                                                    status->setText(i18n::tr(result.key));
                                                    act->setEnabled(!result.ok);
                                                }),
                      "staff listing ban");
    });
    // The flag is ignored, so closing the sheet reloads whether or not anything was changed.
    connect(sheet, &BottomSheet::finished, this, [self](bool) {
        // The listing may have changed: the first page again.
        if (self)
            self->m_state->retry();
    });
    sheet->open();
}

void ServerDiscovery::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Switches between the two layouts at kNarrowBelow. Narrow means 12 pixels of padding instead of
// 24, a square sort button with only a symbol, and the official switch moved from the toolbar to
// the facet row. Only what depends on the width is redone, so the page on show is left alone.
void ServerDiscovery::resizeEvent(QResizeEvent *event)
{
    const bool narrow = width() < DiscoveryGrid::kNarrowBelow;
    const int pad = narrow ? 12 : 24;
    // The toolbar is item 0 because it is added to the column first; a layout put ahead of it
    // would get this padding instead.
    if (auto *toolbar = qobject_cast<QHBoxLayout *>(layout()->itemAt(0)->layout()))
        toolbar->setContentsMargins(pad, 0, pad, 0);
    m_facetRow->setContentsMargins(pad, 8, pad, 8);
    m_sort->setText(narrow ? QStringLiteral("\u21C5") : sortLabel(m_state->filters().sort));
    m_official->setVisible(!narrow);
    rebuildFacets();
    // setFixedWidth() sets the minimum and the maximum together. When wide, that lifts the upper
    // limit but leaves a huge minimum, which the next statement takes back to 0.
    m_sort->setFixedWidth(narrow ? kFieldHeight : QWIDGETSIZE_MAX);
    if (!narrow)
        m_sort->setMinimumWidth(0);
    QWidget::resizeEvent(event);
}

void ServerDiscovery::paintEvent(QPaintEvent *)
{
    // The colour is asked for on each paint and not stored, so a changed one shows with the next
    // repaint.
    QPainter p(this);
    p.fillRect(rect(), AppColors::background());
}

} // namespace discovery_ui
