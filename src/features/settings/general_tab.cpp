/*
 * Shows its controls at default values and locked, then reads the stored values in a coroutine and
 * unlocks them. A click changes the control at once and hands the value to m_saves, which works
 * with the write and show functions bound to that key: write stores the value, show puts a value
 * back into the control. The join choice is read and bound apart from the two switches, so it can
 * fail and be retried on its own. The write functions are static coroutines that reach the tab
 * through a QPointer, because the tab may close while they wait.
 */
#include "features/settings/general_tab.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/activity/activity_service.h"
#include "core/services/profile_service.h"
#include "core/settings/setting_saves.h"
#include "core/settings/settings_rules.h"
#include "core/theme/app_colors.h"
#include "features/home/game_library_panel.h"
#include "features/settings/settings_scroll.h"
#include "features/settings/settings_window.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/desktop/desktop_services.h"

namespace {
const char *const kAutostartKey = "autostart_enabled";
const char *const kShareKey = "share_game_activity";
const char *const kJoinKey = "activity_join_visibility";
constexpr int kJoinChoiceWidth = 440; // px, at most, of the join choice
} // namespace

GeneralTab::GeneralTab(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session),
      m_startupTitle(new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); })),
      m_activityTitle(new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); })),
      m_joinSection(new QWidget),
      m_joinLabel(new KitText({}, TextStyleSpec{13, 700}, [] { return AppColors::textSecondary(); })),
      m_joinHint(new KitText({}, TextStyleSpec{12, 500}, [] { return AppColors::textSecondary(); })),
      m_joinFailure(new QWidget),
      m_joinFailureText(new KitText({}, TextStyleSpec{13, 600}, [] { return AppColors::danger(); })),
      m_joinRetry(new QPushButton)
{
    setObjectName(QStringLiteral("settings_general_tab"));
    QPointer<GeneralTab> self(this);
    // A save can end after the tab has gone, so the report goes through a QPointer and looks up
    // the window at the time of the call. Without a tab or a window nothing is shown.
    m_saves = std::make_unique<user_settings::SettingSaves>([self](const QString &key, bool isError) {
        if (SettingsWindow *window = self ? SettingsWindow::of(self) : nullptr)
            window->showStatus(i18n::tr(key), isError);
    });

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 24);
    column->setSpacing(10);
    column->addWidget(m_startupTitle);
    // The switch moves before the write has ended. If the write does not hold, the show function
    // bound in bindSaves() moves it back.
    m_autostart = new SettingsToggleRow(QString(), QString(), false, [this](bool on) {
        m_autostart->setValue(on);
        m_saves->change(QString::fromLatin1(kAutostartKey), on);
    });
    m_autostart->setObjectName(QStringLiteral("start_on_login"));
    column->addWidget(new SettingsGroup({m_autostart}));
    column->addSpacing(18);
    column->addWidget(m_activityTitle);
    m_share = new SettingsToggleRow(QString(), QString(), true, [this](bool on) {
        m_share->setValue(on);
        // The flag is kept along with the switch because the game list's callback below reads it
        // to decide whether detection has to be started again.
        m_sharing = on;
        m_joinSection->setVisible(on);
        m_saves->change(QString::fromLatin1(kShareKey), on);
    });
    m_share->setObjectName(QStringLiteral("share_game_activity"));
    column->addWidget(new SettingsGroup({m_share}));

    auto *joinColumn = new QVBoxLayout(m_joinSection);
    joinColumn->setContentsMargins(0, 10, 0, 0);
    joinColumn->addWidget(m_joinLabel);
    auto *failureRow = new QHBoxLayout(m_joinFailure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->addWidget(m_joinFailureText, 1);
    m_joinRetry->setObjectName(QStringLiteral("join_visibility_retry"));
    connect(m_joinRetry, &QPushButton::clicked, this,
            [this] { async::detach(this, loadJoinVisibility(), "join visibility"); });
    failureRow->addWidget(m_joinRetry);
    m_joinFailure->setObjectName(QStringLiteral("join_visibility_failure"));
    m_joinFailure->setVisible(false);
    joinColumn->addWidget(m_joinFailure);
    m_joinSlot = new QVBoxLayout;
    m_joinSlot->setContentsMargins(0, 0, 0, 0);
    joinColumn->addLayout(m_joinSlot);
    joinColumn->addWidget(m_joinHint);
    joinColumn->addSpacing(18);
    // The list of games to detect; a change starts the detection again with the new list.
    m_games = new GameLibraryPanel(session.app().activity(), [self] {
        if (self && self->m_session && self->m_sharing)
            async::detach(self.data(), self->m_session->app().activity().start(), "game activity restart");
    });
    m_games->setObjectName(QStringLiteral("settings_game_library"));
    joinColumn->addWidget(m_games);
    column->addWidget(m_joinSection);
    column->addStretch(1);

    user_settings::fillWithScrollingPage(this, page);
    // The order matters: m_join is null until retranslate() makes it, and showValues() uses it
    // without a check. load() comes last since it calls showValues() too.
    retranslate();
    showValues();
    async::detach(this, load(), "general settings");
}

// Defined here and not in the header, where SettingSaves is only declared: the unique_ptr needs
// the complete type to delete it.
GeneralTab::~GeneralTab() = default;

// Reads autostart, sharing and the join visibility one after the other, and takes the first two
// into the fields after the last wait. m_loading stays true until then, so the switches are locked
// while their keys have no binding in m_saves.
QCoro::Task<> GeneralTab::load()
{
    async::OwnerGuard guard(this);
    if (!m_session)
        co_return;
    auto autostart = AutostartService::isEnabled(m_session->app().preferences());
    const bool autostartOn = co_await std::move(autostart);
    // The tab and the session can each go away during a wait, so both are checked before the
    // session is used again.
    if (!guard || !m_session)
        co_return;
    // Read before the next wait, so that nothing after it needs the session and checking the tab
    // is enough.
    const bool sharing = m_session->app().activity().isEnabled();
    // A failed join read does not end the load. Its failure row stays hidden while m_loading is
    // true and appears with the showValues() at the end of this method.
    auto join = loadJoinVisibility();
    co_await std::move(join);
    if (!guard)
        co_return;
    m_autostartOn = autostartOn;
    m_sharing = sharing;
    m_loading = false;
    // Must follow the assignments above: bindSaves() passes the two fields on as the values the
    // controls start from.
    bindSaves();
    showValues();
}

// Who may join: a value read from the server, or an error with a retry (never a default shown as
// if it were the stored value, which a later change of another control could not tell apart).
QCoro::Task<> GeneralTab::loadJoinVisibility()
{
    // Lets one read run at a time and none after a success. Only a failed read leaves both flags
    // false, which is what lets the retry button read again.
    if (!m_session || m_joinLoading || m_joinLoaded)
        co_return;
    async::OwnerGuard guard(this);
    m_joinLoading = true;
    // Shows the waiting state: with m_joinLoading set, the failure row disappears and the retry
    // button is disabled until the answer comes.
    showValues();
    auto asking = m_session->profiles().loadJoinVisibility();
    const std::optional<QString> visibility = co_await std::move(asking);
    if (!guard)
        co_return;
    m_joinLoading = false;
    // Without a value m_joinLoaded stays false, so the choice remains locked and its key unbound.
    // With one, the field is set first because bindJoinSave() passes it on.
    if (visibility) {
        m_joinVisibility = *visibility;
        m_joinLoaded = true;
        bindJoinSave();
    }
    showValues();
}

void GeneralTab::bindSaves()
{
    // The bound functions hold a QPointer and not `this`, since a write that is still waiting may
    // call back when the tab is closed.
    QPointer<GeneralTab> self(this);
    const QString saved = QStringLiteral("saved");
    m_saves->bind(QString::fromLatin1(kAutostartKey), m_autostartOn,
                  {.write = [self](QVariant v) { return storeAutostart(self, v.toBool()); },
                   .show = [self](const QVariant &v) {
                       if (self)
                           self->m_autostart->setValue(v.toBool());
                   },
                   .successKey = saved});
    m_saves->bind(QString::fromLatin1(kShareKey), m_sharing,
                  {.write = [self](QVariant v) { return storeSharing(self, v.toBool()); },
                   .show = [self](const QVariant &v) {
                       if (!self)
                           return;
                       // Puts back all that a click on the switch changed: the flag, the switch
                       // itself and the visibility of the join section.
                       self->m_sharing = v.toBool();
                       self->m_share->setValue(v.toBool());
                       self->m_joinSection->setVisible(v.toBool());
                   },
                   .successKey = saved});
}

void GeneralTab::bindJoinSave()
{
    // Called only after a successful read, so the value bound here is the one the server gave and
    // not the initial one of the field. The failure has its own text because this value is kept by
    // the server.
    QPointer<GeneralTab> self(this);
    m_saves->bind(QString::fromLatin1(kJoinKey), m_joinVisibility,
                  {.write = [self](QVariant v) { return storeJoinVisibility(self, v.toString()); },
                   .show = [self](const QVariant &v) {
                       if (self)
                           self->m_join->setSelectedIndex(user_settings::joinVisibilityIndex(v.toString()));
                   },
                   .failureKey = QString::fromLatin1(user_settings::kServerSaveFailed),
                   .successKey = QStringLiteral("saved")});
}

// Derives the state of the controls from the fields and flags, without starting a save. Call it
// after changing a flag, or the locks on screen stay as they were.
void GeneralTab::showValues()
{
    m_autostart->setValue(m_autostartOn);
    m_share->setValue(m_sharing);
    m_joinSection->setVisible(m_sharing);
    m_join->setSelectedIndex(user_settings::joinVisibilityIndex(m_joinVisibility));
    m_autostart->setEnabled(!m_loading);
    m_share->setEnabled(!m_loading);
    m_join->setEnabled(!m_loading && m_joinLoaded);
    // Example: after a failed read all three flags are false, so the row shows and the choice is
    // locked. A retry sets m_joinLoading and the row hides; success sets m_joinLoaded, the row
    // stays hidden and the choice unlocks.
    m_joinFailure->setVisible(!m_loading && !m_joinLoading && !m_joinLoaded);
    m_joinRetry->setEnabled(!m_joinLoading);
}

QCoro::Task<bool> GeneralTab::storeAutostart(QPointer<GeneralTab> self, bool on)
{
    if (!self || !self->m_session)
        co_return false;
    Preferences &prefs = self->m_session->app().preferences();
    auto storing = AutostartService::setEnabled(prefs, on);
    const bool held = co_await std::move(storing);
    if (held)
        co_return true;
    // Not kept: the entry at login goes back with the switch.
    if (self && self->m_session) {
        // The preferences are fetched again through the tab, because the tab or the session may
        // have gone during the wait. Example: switching on was not held, so `on` is true and the
        // entry is set to false.
        auto undoing = AutostartService::setEnabled(self->m_session->app().preferences(), !on);
        co_await std::move(undoing);
    }
    co_return false;
}

// Both switches of the tab and then the detection, one after the other.
QCoro::Task<bool> GeneralTab::storeSharing(QPointer<GeneralTab> self, bool on)
{
    if (!self || !self->m_session)
        co_return false;
    AppContext &app = self->m_session->app();
    Preferences &prefs = app.preferences();
    app.activity().setEnabled(on);
    // Asked directly after setEnabled(), with no wait in between, so that no other write can
    // change the answer.
    if (prefs.lastWriteFailed()) {
        app.activity().setEnabled(!on); // the value read for this run goes back with the switch
        co_return false;
    }
    // The shared pointer keeps the service alive for the whole wait, even if the session or the
    // tab goes away meanwhile.
    std::shared_ptr<ActivityService> activity = app.activityPtr();
    auto following = on ? activity->start() : activity->stop();
    co_await std::move(following);
    // The result speaks of the stored switch: by now the preference was written, and what start()
    // or stop() returns is not looked at.
    co_return true;
}

// The value is taken by copy because a coroutine goes on after its caller has returned; a
// reference could then point to a string that no longer exists.
QCoro::Task<bool> GeneralTab::storeJoinVisibility(QPointer<GeneralTab> self, QString value)
{
    if (!self || !self->m_session)
        co_return false;
    auto sending = self->m_session->profiles().setJoinVisibility(std::move(value));
    const bool held = co_await std::move(sending);
    co_return held;
}

void GeneralTab::retranslate()
{
    m_startupTitle->setText(i18n::tr(QStringLiteral("startup")));
    m_activityTitle->setText(i18n::tr(QStringLiteral("activity_section")));
    m_autostart->setTitle(i18n::tr(QStringLiteral("start_on_login")));
    m_share->setTitle(i18n::tr(QStringLiteral("share_game_activity")));
    m_share->setSubtitle(i18n::tr(QStringLiteral("share_game_activity_desc")));
    m_joinLabel->setText(i18n::tr(QStringLiteral("join_visibility")));
    m_joinHint->setText(i18n::tr(QStringLiteral("join_visibility_desc")));
    m_joinFailureText->setText(i18n::tr(QStringLiteral("settings_load_failed")));
    m_joinRetry->setText(i18n::tr(QStringLiteral("retry")));
    // The segments keep their texts: a new language makes a new choice.
    const int selected = m_join ? m_join->selectedIndex() : user_settings::joinVisibilityIndex(m_joinVisibility);
    if (m_join) {
        // deleteLater() removes the old control only when the event loop gets to it. It is hidden
        // at once so that the old and the new choice are not seen together.
        m_join->hide();
        m_join->deleteLater();
    }
    QList<Segment> segments;
    // The order must match user_settings::kJoinVisibilities, since the index of the clicked
    // segment picks the value to store from that list.
    for (const char *key : {"join_visibility_nobody", "join_visibility_friends", "join_visibility_everyone"})
        segments.append({i18n::tr(QString::fromLatin1(key)), {}});
    m_join = new SegmentedTabs(selected, segments, [this](int index) {
        m_join->setSelectedIndex(index);
        m_saves->change(QString::fromLatin1(kJoinKey), user_settings::kJoinVisibilities.value(index));
    });
    m_join->setObjectName(QStringLiteral("join_visibility"));
    m_join->setMaximumWidth(kJoinChoiceWidth);
    // The new control takes over the lock of the old one; otherwise a change of language during
    // the load would open the choice too early.
    m_join->setEnabled(!m_loading && m_joinLoaded);
    // m_joinSlot holds nothing but this control, so each new one lands in the same place, between
    // the failure row and the hint.
    m_joinSlot->addWidget(m_join);
}

void GeneralTab::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
