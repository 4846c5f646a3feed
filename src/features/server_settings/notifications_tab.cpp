/*
 * Shows four on/off settings of a server and saves each one by itself as soon as it is switched.
 * load() starts read(), which turns the settings document into m_values; refresh() then draws the
 * whole tab from m_values and the loading flags, so state is changed first and refresh() called
 * after. A switch goes through setSwitch(), which shows the new value at once, and save(), which
 * puts it back when the server refuses. Both coroutines can outlast the tab and check a QPointer
 * after their wait.
 */
#include "features/server_settings/notifications_tab.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/server_settings/server_scope.h"
#include "core/services/community/server_service.h"
#include "core/theme/app_colors.h"
#include "features/server_settings/tab_pages.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/settings/settings_text.h"

namespace server_settings {

namespace {
constexpr int kPushGroupGap = 28; // px between the two groups

// One entry per switch, in the order of NotificationsTab::Switch: the same number indexes this
// table, m_rows, m_values and m_chosen, so an entry added or moved here must be matched there and
// in the loops that count to 4.
struct SwitchText
{
    // The member's name in the settings document, also used as the row's object name; the two
    // texts below are translation keys.
    const char *wireKey;
    const char *title;
    const char *description;
};
constexpr SwitchText kSwitches[] = {
    {"push_notifications_enabled", "push_notifications", "push_notifications_desc"},
    {"push_content_enabled", "push_content", "push_content_desc"},
    {"push_sender_name_enabled", "push_sender_name", "push_sender_name_desc"},
    {"show_voice_activity", "show_voice_activity", "show_voice_activity_desc"},
};

// Sets just the field of the switch that changed, so a save doesn't carry this tab's view of the
// other three.
ServerSettingsPatch patchOf(NotificationsTab::Switch which, bool on)
{
    ServerSettingsPatch patch;
    switch (which) {
    case NotificationsTab::kPush:
        patch.pushNotificationsEnabled = on;
        break;
    case NotificationsTab::kContent:
        patch.pushContentEnabled = on;
        break;
    case NotificationsTab::kSenderName:
        patch.pushSenderNameEnabled = on;
        break;
    case NotificationsTab::kVoiceActivity:
        patch.showVoiceActivity = on;
        break;
    }
    return patch;
}
} // namespace

NotificationsTab::NotificationsTab(const TabPageContext &context, QWidget *parent)
    : QWidget(parent), m_session(&context.session), m_scope(&context.scope), m_toasts(&context.toasts),
      m_onUpdated(context.onUpdated), m_offgrid(context.session.app().offgridMode())
{
    setObjectName(QStringLiteral("server_settings_notifications"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 8, 16);
    outer->setSpacing(12);

    m_waiting = new QWidget;
    m_waiting->setObjectName(QStringLiteral("notifications_waiting"));
    auto *waiting = new QVBoxLayout(m_waiting);
    waiting->setContentsMargins(0, 24, 0, 0);
    m_failure = new KitText(i18n::tr(QStringLiteral("loading")), TextStyleSpec{14, 500},
                            [] { return AppColors::textSecondary(); });
    m_failure->setAlignment(Qt::AlignHCenter);
    waiting->addWidget(m_failure);
    m_retry = keptAs(new QPushButton, QStringLiteral("retry"));
    m_retry->setObjectName(QStringLiteral("notifications_retry"));
    connect(m_retry, &QPushButton::clicked, this, &NotificationsTab::load);
    waiting->addWidget(m_retry, 0, Qt::AlignHCenter);
    outer->addWidget(m_waiting);

    m_switches = new QWidget;
    auto *column = new QVBoxLayout(m_switches);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (int i = 0; i < 4; ++i) {
        const auto which = Switch(i);
        // `which` is captured by value because each row's callback runs long after the loop has
        // ended.
        m_rows[i] = new SettingsToggleRow({}, {}, true, [this, which](bool on) { setSwitch(which, on); });
        kept(m_rows[i], QString::fromLatin1(kSwitches[i].title));
        kept(m_rows[i], QString::fromLatin1(kSwitches[i].description), "subtitle");
        m_rows[i]->setObjectName(QString::fromLatin1(kSwitches[i].wireKey));
    }
    m_pushSection = new QWidget;
    auto *push = new QVBoxLayout(m_pushSection);
    // The column adds its own spacing of 12 below this section, so the margin supplies the rest:
    // 28 - 12 = 16, and 16 + 12 gives the full gap of 28. The margin belongs to the section and
    // vanishes with it when offgrid.
    push->setContentsMargins(0, 0, 0, kPushGroupGap - 12);
    push->setSpacing(12);
    push->addWidget(keptAs(new SettingsSectionTitle(QString()), QStringLiteral("push_notifications")));
    push->addWidget(new SettingsGroup({m_rows[kPush], m_rows[kContent], m_rows[kSenderName]}));
    column->addWidget(m_pushSection);
    // Comes after addWidget(), which gives the section its parent; showing a widget without one
    // would open it as a window of its own.
    m_pushSection->setVisible(!m_offgrid);
    column->addWidget(keptAs(new SettingsSectionTitle(QString()), QStringLiteral("voice_activity")));
    column->addWidget(new SettingsGroup({m_rows[kVoiceActivity]}));
    outer->addWidget(m_switches);
    outer->addStretch(1);
    refresh();
    load();
}

// Called by the constructor and the retry button. It does nothing during a read or after a
// successful one, so the document is read again only after a failure. Clearing m_failed before
// refresh() brings back the loading text and hides the button.
void NotificationsTab::load()
{
    if (m_loading || m_loaded)
        return;
    m_loading = true;
    m_failed = false;
    refresh();
    async::detach(this, read(), "server settings notifications");
}

QCoro::Task<> NotificationsTab::read()
{
    QPointer<NotificationsTab> self(this);
    if (!m_session || !m_scope) {
        m_loading = false;
        co_return;
    }
    auto reading = m_session->servers().getServerSettings(m_scope->target());
    const std::optional<Json> settings = co_await std::move(reading);
    // The tab may be gone after the wait; m_loading and the rest may be touched only past this
    // point.
    if (!self)
        co_return;
    m_loading = false;
    if (!settings || !settings->is_object()) {
        m_failed = true;
        refresh();
        co_return;
    }
    for (int i = 0; i < 4; ++i) {
        // What the user switched meanwhile stands.
        if (m_chosen[i])
            continue;
        const Json *value = json::member(*settings, kSwitches[i].wireKey);
        // Only an explicit false turns a switch off; a missing member or one that isn't a boolean
        // counts as on. A document holding just "push_content_enabled": false gives content off
        // and the other switches on.
        m_values[i] = !(value && value->is_boolean() && !value->get<bool>());
    }
    m_loaded = true;
    refresh();
}

void NotificationsTab::setSwitch(Switch which, bool on)
{
    // Nothing is sent before the values are known. The content and sender name switches depend on
    // push, so a change to them is ignored while push is off.
    if (!m_loaded || ((which == kContent || which == kSenderName) && !m_values[kPush]))
        return;
    m_values[which] = on;
    m_chosen[which] = true;
    refresh();
    async::detach(this, save(which, on), "server settings notification switch");
}

QCoro::Task<> NotificationsTab::save(Switch which, bool on)
{
    QPointer<NotificationsTab> self(this);
    if (!m_session || !m_scope)
        co_return;
    // Copied to the coroutine's own frame, since the member can't be reached once the tab is
    // destroyed. The callback runs whether or not the server accepted, and even when the tab has
    // closed.
    const std::function<void()> onUpdated = m_onUpdated;
    auto sending = m_session->servers().updateServerSettings(m_scope->target(), patchOf(which, on));
    const bool ok = co_await std::move(sending);
    if (onUpdated)
        onUpdated();
    // Checked after onUpdated(), so a callback that destroys the tab is covered too. Success ends
    // here without a message.
    if (!self || ok)
        co_return;
    // Refused: the switch shows what the server keeps, unless it was switched again meanwhile.
    if (m_values[which] == on) {
        m_values[which] = !on;
        // Redraws more than the one row: when a refused push switch goes back, the two rows that
        // depend on it must be enabled or dimmed again.
        refresh();
    }
    if (m_toasts)
        showStatus(*m_toasts, i18n::tr(QStringLiteral("action_failed")), true);
}

void NotificationsTab::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateKept(this);
        // The waiting text is set by refresh() and isn't a kept text, so retranslateKept() alone
        // would leave it in the old language.
        refresh();
    }
    QWidget::changeEvent(event);
}

void NotificationsTab::refresh()
{
    // Waiting and switches exclude each other: until a read succeeds only the waiting part shows,
    // with the retry button added once a read has failed.
    m_waiting->setVisible(!m_loaded);
    m_switches->setVisible(m_loaded);
    m_failure->setText(i18n::tr(m_failed ? QStringLiteral("settings_load_failed") : QStringLiteral("loading")));
    m_retry->setVisible(m_failed && !m_loading);
    for (int i = 0; i < 4; ++i)
        m_rows[i]->setValue(m_values[i]);
    // Turning push off disables and dims the two dependent rows but leaves their values alone.
    // With content on and push off, the row still shows on at opacity 0.5, and it is usable again
    // as it was when push returns.
    const bool push = m_values[kPush];
    for (Switch dependent : {kContent, kSenderName}) {
        m_rows[dependent]->setEnabled(push);
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_rows[dependent]->graphicsEffect());
        // Created on the first refresh and reused later; the row owns the effect, and setting a
        // new one each time would delete the one before.
        if (!fade) {
            fade = new QGraphicsOpacityEffect(m_rows[dependent]);
            m_rows[dependent]->setGraphicsEffect(fade);
        }
        fade->setOpacity(push ? 1.0 : 0.5);
    }
}

} // namespace server_settings
