/*
 * Shows and edits the list of recognised games, and switches game detection on and off.
 * GameActivityPane owns the main switch and the GameLibraryPanel below it; the panel turns the
 * library and recent play time into rows, and AddGameDialog lets the user pick a process and name
 * it. Edits are written to the activity service's library, whose revision signal makes the panel
 * reload, while a separate callback restarts detection. The work runs in detached coroutines,
 * which check after a wait that their widget still exists before touching it.
 */
#include "features/home/game_library_panel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/banners/banner_icons.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/controls/forms/form_field.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "kit/theme/style_roles.h"
#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/activity/activity_service.h"
#include "core/theme/app_colors.h"

namespace {
constexpr QSize kArt(48, 28);     // px
constexpr int kRemoveWidth = 32;  // px, also the empty space of rows without a remove button
constexpr int kGameLibraryPanelDialogWidth = 440; // px on screens at least kWideScreen wide
constexpr int kWideScreen = 520;  // px
constexpr int kListMin = 120;     // px
constexpr int kListMax = 260;     // px
constexpr qreal kListShare = 0.3; // of the screen height
constexpr Glyph kGamepad{0xea28};
constexpr Glyph kCross{0xe5cd};
constexpr Glyph kCheckCircle{0xe86c};
constexpr Glyph kPlus{0xe145};

// The game's art tile: a game pad on a plain tile (the allowlist's art arrives with the images).
class GameArt : public QWidget
{
public:
    explicit GameArt(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(kArt); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::cardBackground());
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        glyph::paint(&p, QRectF(rect()), kGamepad, 18, AppColors::textSecondary());
    }
};

// The colour is passed on as a function rather than a value. Texts made here elide, so a long game
// or process name is cut instead of widening its row.
KitText *libraryText(const QString &value, int size, int weight, std::function<QColor()> color)
{
    return new KitText(value, TextStyleSpec{qreal(size), weight}, std::move(color), KitText::Mode::elide);
}
} // namespace

// ---- AddGameDialog

AddGameDialog::AddGameDialog(ActivityService &activity, QWidget *parent)
    : QDialog(parent), m_activity(&activity), m_search(new QLineEdit), m_list(new QListWidget),
      m_name(new FormField(QStringLiteral("game_add_name"))), m_add(new QPushButton(i18n::tr(QStringLiteral("add"))))
{
    setObjectName(QStringLiteral("add_game_dialog"));
    setWindowTitle(i18n::tr(QStringLiteral("game_add")));
    const QScreen *screen = parent ? parent->screen() : nullptr;
    // Without a parent there is no screen to ask, so a 1280 by 800 one is assumed.
    const QSize screenSize = screen ? screen->availableSize() : QSize(1280, 800);
    // The extra 40 px are the column's two side margins of 20. A 1280 px screen gives 440 + 40 =
    // 480, and a 500 px one gives 420 + 40 = 460.
    setFixedWidth((screenSize.width() >= kWideScreen ? kGameLibraryPanelDialogWidth : screenSize.width() - 80) + 40);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("game_add")), TextStyleSpec{18, 700},
                                  [] { return AppColors::onSurface(); }));
    column->addWidget(new KitText(i18n::tr(QStringLiteral("game_add_desc")), TextStyleSpec{13, 400},
                                  [] { return AppColors::textSecondary(); }));
    m_search->setObjectName(QStringLiteral("game_add_search"));
    m_search->setPlaceholderText(i18n::tr(QStringLiteral("game_add_search")));
    column->addWidget(m_search);
    m_list->setObjectName(QStringLiteral("game_add_list"));
    // A height of 800 gives 240 px; 300 would give 90 and is raised to 120, while 1080 would give
    // 324 and is cut to 260.
    m_list->setFixedHeight(std::clamp(int(screenSize.height() * kListShare), kListMin, kListMax));
    column->addWidget(m_list);
    m_name->setObjectName(QStringLiteral("game_add_name"));
    m_name->input()->setMaxLength(int(games::kMaxGameNameUnits));
    // The name field and the add button stay disabled until select() has a process to go with the
    // name.
    m_name->setEnabled(false);
    column->addWidget(m_name);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")));
    cancel->setObjectName(QStringLiteral("game_add_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    setButtonVariant(m_add, ButtonVariant::filled);
    m_add->setObjectName(QStringLiteral("game_add_submit"));
    m_add->setEnabled(false);
    actions->addWidget(cancel);
    actions->addWidget(m_add);
    column->addLayout(actions);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &AddGameDialog::submit);
    connect(m_search, &QLineEdit::textChanged, this, &AddGameDialog::rebuildList);
    // A refusal belongs to the name that was submitted, so the first edit clears it and its
    // message.
    connect(m_name, &FormField::edited, this, [this] {
        m_refusal.reset();
        m_name->setErrorText(std::nullopt);
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Rows of known games are enabled but not selectable, so their clicks do arrive here and
        // have to be dropped.
        if (!(item->flags() & Qt::ItemIsSelectable))
            return;
        // Process and name come from the data roles that rebuildList() filled, because the visible
        // text joins several parts and cannot be split reliably.
        select({item->data(Qt::UserRole).toString(), item->data(Qt::UserRole + 1).toString(), false});
    });
    // m_loading is still true, so this puts up the loading row before the first wait in load().
    rebuildList();
    async::detach(this, load(), "add-game dialog load");
}

QLineEdit *AddGameDialog::searchField() const
{
    return m_search;
}

// Fetches the allowlist, the library and then the processes with a window, one after the other,
// and fills the list only when all three are there. If the dialog or the service goes away in
// between, it stops without emitting loaded().
QCoro::Task<> AddGameDialog::load()
{
    async::OwnerGuard guard(this);
    if (!m_activity)
        co_return;
    // A copy in the coroutine's own frame, since m_activity cannot be read any more once the
    // dialog is destroyed.
    QPointer<ActivityService> activity = m_activity;
    auto allowlist = activity->allowlist().load();
    co_await std::move(allowlist);
    if (!guard || !activity)
        co_return;
    auto library = activity->library().load();
    co_await std::move(library);
    if (!guard || !activity)
        co_return;
    auto windows = activity->windowedProcesses();
    QList<ProcessRecord> processes = co_await std::move(windows);
    // The service is not used directly from here on, and rebuildList() tests it itself, so only
    // the dialog is checked.
    if (!guard)
        co_return;
    // This snapshot serves the dialog for its whole life: typing in the search field filters it
    // again without another query, so a program started later does not show up.
    m_processes = std::move(processes);
    m_loading = false;
    rebuildList();
    Q_EMIT loaded();
}

void AddGameDialog::rebuildList()
{
    // Clearing also drops the highlighted row, but m_selected survives. A choice therefore stays
    // valid for submit() even while the search text hides its row.
    m_list->clear();
    if (m_loading || !m_activity) {
        m_list->addItem(i18n::tr(QStringLiteral("loading")));
        // Without flags the row is a plain notice that cannot be clicked or selected.
        m_list->item(0)->setFlags(Qt::NoItemFlags);
        return;
    }
    const QList<GameCandidate> candidates = games::buildGameCandidates(
        m_activity->library().added(), m_activity->allowlist().knownNames(), m_search->text(), m_processes);
    if (candidates.isEmpty()) {
        auto *none = new QListWidgetItem(i18n::tr(QStringLiteral("game_add_none")), m_list);
        none->setFlags(Qt::NoItemFlags);
        return;
    }
    for (const GameCandidate &candidate : candidates) {
        // A known game reads "already detected · process" on its second line, any other just the
        // process.
        const QString second = candidate.known ? i18n::tr(QStringLiteral("game_already_detected")) +
                                                     QStringLiteral(" · ") + candidate.process
                                               : candidate.process;
        auto *item = new QListWidgetItem(candidate.name + QLatin1Char('\n') + second, m_list);
        item->setData(Qt::UserRole, candidate.process);
        item->setData(Qt::UserRole + 1, candidate.name);
        if (candidate.known) {
            // Enabled without selectable keeps a known game visible, in a muted colour, but
            // impossible to pick.
            item->setFlags(Qt::ItemIsEnabled);
            item->setForeground(AppColors::textSecondary());
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Puts the highlight back after a rebuild, matching by process because the items
            // themselves are new.
            if (m_selected == candidate.process)
                item->setSelected(true);
        }
    }
}

QStringList AddGameDialog::rowTexts() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out.append(m_list->item(i)->text());
    return out;
}

// Makes the candidate the current choice and opens the name field and add button. Its name
// replaces whatever was typed for an earlier choice, and an old refusal is cleared with it.
void AddGameDialog::select(const GameCandidate &candidate)
{
    m_selected = candidate.process;
    m_name->setText(candidate.name);
    m_name->setEnabled(true);
    m_add->setEnabled(true);
    m_refusal.reset();
    m_name->setErrorText(std::nullopt);
}

void AddGameDialog::submit()
{
    // submit() is public, so it can be called before anything was picked; then nothing happens.
    if (!m_selected || !m_activity)
        return;
    const QString name = games::sanitizeGameName(m_name->text());
    // Duplicates are found by process, not by name: the same process under a new name still counts
    // as already added. The comparison is exact, including case.
    const bool already = std::any_of(m_activity->library().added().begin(), m_activity->library().added().end(),
                                     [this](const auto &entry) { return entry.first == *m_selected; });
    // The check sees the sanitized name, which is also the one returned, not the raw text of the
    // field. A refusal shows its message and leaves the dialog open for another try.
    m_refusal = games::checkGameAddition(already, name, *m_selected);
    if (m_refusal) {
        m_name->setErrorText(i18n::tr(home::gameRefusalKey(*m_refusal)));
        return;
    }
    // The result must be set before accept(), because the accepted handler in ask() copies it
    // straight away.
    m_result = Result{name, *m_selected};
    accept();
}

void AddGameDialog::paintEvent(QPaintEvent *)
{
    // The theme is built from the current palette at each paint, so a changed palette takes effect
    // with the next repaint.
    const AppTheme theme = buildAppTheme(AppColors::palette());
    QPainter p(this);
    decoration::paintBox(&p, QRectF(rect()), 0, theme.dialog.fill, theme.dialog.border);
}

// Opens the dialog over `host` and waits until it is finished. Yields the picked name and process,
// or none when the dialog was cancelled.
QCoro::Task<std::optional<AddGameDialog::Result>> AddGameDialog::ask(QWidget *host, ActivityService &activity)
{
    auto *dialog = new AddGameDialog(activity, overlay::hostFor(host));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on close, so its result cannot be read after the wait. The
    // accepted handler copies it into this shared slot, which stays empty on a reject.
    auto result = std::make_shared<std::optional<Result>>();
    // AddGameDialog::result() hides QDialog's integer result of the same name, so this copies the
    // name and process.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->result(); });
    co_await dialogs::openAndWait(dialog);
    co_return std::optional<Result>(*result);
}

// ---- GameLibraryPanel

GameLibraryPanel::GameLibraryPanel(ActivityService &activity, std::function<void()> onChanged, QWidget *parent)
    : QWidget(parent), m_activity(&activity), m_onChanged(std::move(onChanged)), m_list(new QVBoxLayout),
      m_empty(libraryText(i18n::tr(QStringLiteral("game_library_empty")), 13, 400, [] { return AppColors::textSecondary(); })),
      m_spinner(new banners::BusySpinner(16)),
      m_add(new GlyphButton(i18n::tr(QStringLiteral("game_add")), kPlus, 18, ButtonVariant::outlined))
{
    setObjectName(QStringLiteral("game_library_panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new KitText(i18n::tr(QStringLiteral("game_library")), TextStyleSpec{15, 700},
                                  [] { return AppColors::onSurface(); }));
    column->addWidget(new KitText(i18n::tr(QStringLiteral("game_library_desc")), TextStyleSpec{13, 400},
                                  [] { return AppColors::textSecondary(); }));
    // libraryText() returns an eliding KitText, which makes the cast valid; this text is a message
    // that should wrap instead.
    static_cast<KitText *>(m_empty)->setMode(KitText::Mode::wrap);
    m_empty->setObjectName(QStringLiteral("game_library_empty"));
    column->addWidget(m_spinner, 0, Qt::AlignLeading);
    column->addWidget(m_empty);
    m_list->setSpacing(6);
    column->addLayout(m_list);
    m_add->setObjectName(QStringLiteral("game_library_add"));
    column->addWidget(m_add, 0, Qt::AlignLeading);
    column->addStretch(1);
    connect(m_add, &QPushButton::clicked, this, [this] { async::detach(this, add(), "add game"); });
    // The default asker, which setAsker() can replace. With the service gone it returns a task
    // that yields none, the same as a cancelled dialog; that inner lambda captures nothing, so its
    // coroutine does not depend on the temporary closure.
    m_asker = [this](QWidget *host) {
        return m_activity ? AddGameDialog::ask(host, *m_activity)
                          : []() -> QCoro::Task<std::optional<AddGameDialog::Result>> { co_return std::nullopt; }();
    };
    // Every change of the library, from here or elsewhere, shows at once.
    activity.library().revision().listen(this, [this](const int &) { async::detach(this, reload(), "game library"); });
    // Shows the spinner at once, as m_loading is still true; the reload below brings the rows.
    rebuild();
    async::detach(this, reload(), "game library");
}

// Names are looked up by their game name key, the same one rebuild() stores under. An unknown name
// gives null, and a returned pointer is good only until the next rebuild(), which deletes the
// widgets.
QCheckBox *GameLibraryPanel::shareSwitch(const QString &name) const
{
    return m_switches.value(games::gameNameKey(name));
}

QPushButton *GameLibraryPanel::removeButton(const QString &name) const
{
    return m_removes.value(games::gameNameKey(name));
}

// Loads the allowlist and the library, then replaces the rows. m_loading is not raised again, so
// during a later reload the old rows stay visible instead of the spinner.
QCoro::Task<> GameLibraryPanel::reload()
{
    async::OwnerGuard guard(this);
    QPointer<ActivityService> activity = m_activity;
    if (!activity)
        co_return;
    // Numbers the reloads so that only the newest one writes. If one takes 1 and another starts
    // and takes 2, the first finds 1 != 2 after its waits and leaves without touching the rows or
    // emitting reloaded().
    const int generation = ++m_generation;
    auto allowlist = activity->allowlist().load();
    co_await std::move(allowlist);
    if (!guard || !activity)
        co_return;
    auto library = activity->library().load();
    co_await std::move(library);
    if (!guard || !activity || generation != m_generation)
        co_return;
    m_rows = home::buildGameRows(activity->library().added(), activity->recentPlaytime());
    m_loading = false;
    rebuild();
    Q_EMIT reloaded();
}

void GameLibraryPanel::rebuild()
{
    // Taking an item out of the layout does not delete its widget, so both are deleted here.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Both maps hold raw pointers to the row widgets just deleted, so they must be emptied before
    // anything looks them up.
    m_switches.clear();
    m_removes.clear();
    m_spinner->setVisible(m_loading);
    // Either the spinner, the empty text or the rows are shown; the empty text waits for the first
    // load, so it does not flash up beforehand.
    m_empty->setVisible(!m_loading && m_rows.isEmpty());
    if (m_loading || !m_activity)
        return;
    for (const home::GameRow &row : m_rows) {
        auto *line = new QWidget;
        line->setObjectName(QStringLiteral("game_row_") + games::gameNameKey(row.name));
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(new GameArt);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(libraryText(row.name, 14, 600, [] { return AppColors::onSurface(); }));
        // Only games the user added carry a process. It decides both on this second line and on
        // the remove button below.
        if (row.process)
            texts->addWidget(libraryText(i18n::tr(QStringLiteral("game_added_by_you")) + QStringLiteral(" · ") + *row.process,
                                  12, 400, [] { return AppColors::textSecondary(); }));
        layout->addLayout(texts, 1);
        auto *share = new QCheckBox;
        setSwitchLook(share);
        share->setToolTip(i18n::tr(QStringLiteral("game_share_one")));
        // The library records which games are hidden, so the switch shows the opposite.
        share->setChecked(!m_activity->library().isHidden(row.name));
        // clicked, unlike toggled, is not sent by setChecked(), so only a real click saves. The
        // row is captured by value because a reload replaces m_rows.
        connect(share, &QCheckBox::clicked, this,
                [this, row](bool on) { async::detach(this, setShared(row, on), "game sharing"); });
        layout->addWidget(share);
        m_switches.insert(games::gameNameKey(row.name), share);
        if (row.process) {
            auto *remove = new GlyphButton(QString(), kCross, 18, ButtonVariant::text);
            remove->setFixedWidth(kRemoveWidth);
            remove->setToolTip(i18n::tr(QStringLiteral("game_remove")));
            // The explicit this-> is needed: the local button is also called remove and would hide
            // the method.
            connect(remove, &QPushButton::clicked, this,
                    [this, row] { async::detach(this, this->remove(row), "remove game"); });
            layout->addWidget(remove);
            m_removes.insert(games::gameNameKey(row.name), remove);
        } else {
            layout->addSpacing(kRemoveWidth);
        }
        m_list->addWidget(line);
    }
}

void GameLibraryPanel::changed()
{
    // The callback may be empty. It concerns detection only; the rows are refreshed by the
    // listener on the library's revision.
    if (m_onChanged)
        m_onChanged();
}

QCoro::Task<> GameLibraryPanel::add()
{
    async::OwnerGuard guard(this);
    auto asking = m_asker(this);
    const std::optional<AddGameDialog::Result> picked = co_await std::move(asking);
    // A cancelled dialog ends here, as does a panel or service that went away while the dialog was
    // open.
    if (!guard || !picked || !m_activity)
        co_return;
    QPointer<ActivityService> activity = m_activity;
    auto adding = activity->library().add(picked->name, picked->process);
    const std::optional<GameAddRefusal> refusal = co_await std::move(adding);
    // A refused addition does not call the callback, so detection is not restarted for it.
    if (guard && !refusal)
        changed();
}

// Takes the row by value, because the coroutine can still be running after the rows and the
// clicked button have been replaced. Rows without a process were not added by the user and are
// left alone.
QCoro::Task<> GameLibraryPanel::remove(home::GameRow row)
{
    if (!row.process || !m_activity)
        co_return;
    async::OwnerGuard guard(this);
    auto removing = m_activity->library().remove(*row.process);
    co_await std::move(removing);
    if (guard)
        changed();
}

// Saves by name rather than by process, since a game listed only for its recent play time has no
// process.
QCoro::Task<> GameLibraryPanel::setShared(home::GameRow row, bool shared)
{
    if (!m_activity)
        co_return;
    async::OwnerGuard guard(this);
    auto saving = m_activity->library().setShared(row.name, shared);
    co_await std::move(saving);
    if (guard)
        changed();
}

// ---- GameActivityPane

GameActivityPane::GameActivityPane(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_share(new QCheckBox(i18n::tr(QStringLiteral("share_game_activity")))),
      m_panel(new GameLibraryPanel(session.app().activity(), [this] { restart(); }))
{
    setObjectName(QStringLiteral("game_activity_pane"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_share->setObjectName(QStringLiteral("share_game_activity"));
    setSwitchLook(m_share);
    ActivityService &activity = session.app().activity();
    // Set before the toggled handler is connected, so opening the pane neither starts nor stops
    // detection.
    m_share->setChecked(activity.isEnabled());
    column->addWidget(m_share);
    column->addWidget(m_panel);
    column->addStretch(1);
    // The handler below has not run for the initial state, so the panel's visibility is set by
    // hand once.
    m_panel->setVisible(m_share->isChecked());
    connect(m_share, &QCheckBox::toggled, this, [this](bool on) {
        m_panel->setVisible(on);
        if (!m_session)
            return;
        ActivityService &service = m_session->app().activity();
        // The setting is changed before the service is started or stopped, and restart() reads the
        // same setting through isEnabled().
        service.setEnabled(on);
        if (on)
            async::detach(this, service.start(), "game activity start");
        else
            async::detach(this, service.stop(), "game activity stop");
    });
}

// Runs after a change in the panel and calls start() again, without a stop() first. The
// isEnabled() test keeps an edit from starting detection that the user has switched off.
void GameActivityPane::restart()
{
    if (m_session && m_session->app().activity().isEnabled())
        async::detach(this, m_session->app().activity().start(), "game activity restart");
}

QWidget *makeGameLibraryPane(SessionContext &session, QWidget *parent)
{
    return new GameActivityPane(session, parent);
}
