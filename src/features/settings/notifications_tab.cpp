/*
 * Combines switches for push messages and calls, kept with the account, with a sound volume that
 * also drives the sound service. m_values holds what the controls show: load() and retry() fill it
 * through takeValues(), which binds the saves and then calls showValues(). Changes by the user go
 * into m_values first and then to m_saves, whose bound functions write the value or put it back.
 * The account part can fail to load while the volume stays usable, so the two are bound and locked
 * separately.
 */
#include "features/settings/notifications_tab.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/services/messaging/notification_prefs_service.h"
#include "core/services/profile_service.h"
#include "core/services/settings_service.h"
#include "core/settings/setting_saves.h"
#include "core/settings/voice_values.h"
#include "core/sound/sound_notification_service.h"
#include "core/theme/app_colors.h"
#include "features/settings/call_sounds_section.h"
#include "features/settings/settings_scroll.h"
#include "features/settings/settings_window.h"
#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"

namespace {

constexpr Glyph kVolumeGlyph{0xe050};
constexpr Glyph kVolumeOffGlyph{0xe04f};
constexpr int kVolumeRowWidth = 440; // px, at most, of the volume row
constexpr double kLockedRowOpacity = 0.5;
const char *const kCallsEnabledKey = "calls_enabled";
const char *const kSoundVolumeKey = "notification_sound_volume";

KitText *notificationsHeading()
{
    return new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); });
}

KitText *notificationsHint()
{
    return new KitText({}, TextStyleSpec{12, 500}, [] { return AppColors::textSecondary(); });
}

} // namespace

NotificationsTab::NotificationsTab(SessionContext &session, QWidget *parent)
    : QWidget(parent), m_session(&session), m_whatTitle(notificationsHeading()), m_failure(new QWidget),
      m_failureText(new KitText({}, TextStyleSpec{14, 600}, [] { return AppColors::danger(); })),
      m_retry(new QPushButton), m_perServerHint(notificationsHint()), m_soundsTitle(notificationsHeading()),
      m_volumeLabel(new KitText({}, TextStyleSpec{13, 700}, [] { return AppColors::textSecondary(); })),
      m_speaker(new GlyphButton(QString(), kVolumeGlyph, 20, ButtonVariant::text)),
      m_volume(new QSlider(Qt::Horizontal)),
      m_percent(new KitText({}, TextStyleSpec{13, 600}, [] { return AppColors::onSurface(); })), m_volumeHint(notificationsHint())
{
    setObjectName(QStringLiteral("settings_notifications_tab"));
    QPointer<NotificationsTab> self(this);
    // The report may come after the tab is closed, hence the QPointer and the lookup of the window
    // at that moment.
    m_saves = std::make_unique<user_settings::SettingSaves>([self](const QString &key, bool isError) {
        if (SettingsWindow *window = self ? SettingsWindow::of(self) : nullptr)
            window->showStatus(i18n::tr(key), isError);
    });
    // Gives each push key a value before the load has ended, so that showValues() has something to
    // show for each row.
    for (const user_settings::PushPreference &pref : user_settings::pushPreferences())
        m_values.push.insert(pref.key, true);

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 8, 24);
    column->setSpacing(10);
    column->addWidget(m_whatTitle);

    auto *failureRow = new QHBoxLayout(m_failure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->addWidget(m_failureText, 1);
    m_retry->setObjectName(QStringLiteral("notif_retry"));
    connect(m_retry, &QPushButton::clicked, this, [this] { async::detach(this, retry(), "notification settings"); });
    failureRow->addWidget(m_retry);
    m_failure->setObjectName(QStringLiteral("notif_load_failure"));
    column->addWidget(m_failure);

    QList<QWidget *> rows;
    for (const user_settings::PushPreference &pref : user_settings::pushPreferences()) {
        const QString key = pref.key;
        // The key is copied into the callback, so each row goes on reporting its own key after the
        // loop. Storing is left to setPush(), which can also refuse the change.
        auto *row = new SettingsToggleRow(QString(), QString(), true, [this, key](bool on) { setPush(key, on); });
        row->setObjectName(key);
        m_pushRows.insert(key, row);
        rows.append(row);
    }
    // In offgrid mode there is no calls row; this is why the code that fills, binds and translates
    // it checks m_calls first.
    if (!session.app().offgridMode()) {
        m_calls = new SettingsToggleRow(QString(), QString(), true, [this](bool on) {
            m_calls->setValue(on);
            m_values.callsEnabled = on;
            m_saves->change(QString::fromLatin1(kCallsEnabledKey), on);
        });
        m_calls->setObjectName(QStringLiteral("settings_calls_enabled"));
        rows.append(m_calls);
    }
    column->addWidget(new SettingsGroup(rows));
    column->addWidget(m_perServerHint);

    column->addSpacing(18);
    column->addWidget(m_soundsTitle);
    column->addWidget(m_volumeLabel);
    auto *volumeRow = new QWidget;
    volumeRow->setMaximumWidth(kVolumeRowWidth + 80);
    auto *volumeLine = new QHBoxLayout(volumeRow);
    volumeLine->setContentsMargins(0, 0, 0, 0);
    // Serves as a picture of the volume and cannot be clicked; showVolume() changes its glyph.
    m_speaker->setEnabled(false);
    volumeLine->addWidget(m_speaker);
    m_volume->setObjectName(QStringLiteral("notif_sound_volume"));
    m_volume->setRange(0, kVolumeSteps);
    volumeLine->addWidget(m_volume, 1);
    m_percent->setFixedWidth(48);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    volumeLine->addWidget(m_percent);
    column->addWidget(volumeRow);
    column->addWidget(m_volumeHint);
    // While dragging the sounds already play at the new volume; it is stored when let go.
    connect(m_volume, &QSlider::valueChanged, this, [this](int step) {
        // showValues() moves the slider too, and valueChanged cannot tell that from the user.
        // Without this return, showing a loaded value would store it again and play the sample.
        if (m_showing)
            return;
        // Turns the slider's whole steps into the range 0 to 1: a step at half of kVolumeSteps
        // gives 0.5.
        const double volume = step / double(kVolumeSteps);
        showVolume(volume);
        if (m_session)
            m_session->app().sounds().setVolume(volume);
        // Keys and the wheel move the slider without holding it down, so no release follows and
        // the value is committed here. A drag is committed once, by the sliderReleased handler
        // below.
        if (!m_volume->isSliderDown())
            commitVolume(volume);
    });
    connect(m_volume, &QSlider::sliderReleased, this, [this] { commitVolume(m_volume->value() / double(kVolumeSteps)); });

    column->addSpacing(18);
    // The section keeps its own settings through the same helper, so m_saves has to exist before
    // this line.
    m_callSounds = new CallSoundsSection(session, *m_saves);
    column->addWidget(m_callSounds);
    column->addStretch(1);

    user_settings::fillWithScrollingPage(this, page);
    retranslate();
    showValues();
    async::detach(this, load(), "notification settings");
}

NotificationsTab::~NotificationsTab() = default;

QCoro::Task<> NotificationsTab::load()
{
    async::OwnerGuard guard(this);
    auto loading = user_settings::loadNotificationValues(sources());
    std::optional<user_settings::NotificationValues> values = co_await std::move(loading);
    if (!guard || !values)
        co_return;
    // Cleared before takeValues(), whose showValues() would otherwise keep everything locked.
    m_loading = false;
    takeValues(std::move(*values));
}

// Collected anew for each read, so no pointer to a service is stored in the tab. Without a session
// the result is empty.
user_settings::NotificationSources NotificationsTab::sources() const
{
    if (!m_session)
        return {};
    return {.owner = m_session.data(),
            .settings = &m_session->app().settings(),
            .prefs = &m_session->notificationPrefs(),
            .profiles = &m_session->profiles(),
            .offgrid = m_session->app().offgridMode()};
}

QCoro::Task<> NotificationsTab::retry()
{
    // A second click during a retry, or one after the account values have arrived, does nothing.
    if (m_retrying || m_values.accountLoaded)
        co_return;
    async::OwnerGuard guard(this);
    m_retrying = true;
    // Locks the account rows and the retry button while the new read runs, because m_retrying is
    // now set.
    showValues();
    auto loading = user_settings::reloadAccountValues(sources(), m_values);
    std::optional<user_settings::NotificationValues> values = co_await std::move(loading);
    if (!guard)
        co_return;
    m_retrying = false;
    // Without a result m_values stays as it was; only the button is released, so the user can try
    // again.
    if (!values) {
        showValues();
        co_return;
    }
    takeValues(std::move(*values));
}

void NotificationsTab::takeValues(user_settings::NotificationValues values)
{
    // Must come first, as the lines below and the two calls read m_values. The volume goes to the
    // sound service at once, so sounds follow the stored value without the slider being touched.
    m_values = std::move(values);
    if (m_session)
        m_session->app().sounds().setVolume(m_values.soundVolume);
    bindSaves();
    showValues();
}

void NotificationsTab::bindSaves()
{
    QPointer<NotificationsTab> self(this);
    const QString serverFailed = QString::fromLatin1(user_settings::kServerSaveFailed);
    // Until the account has been read, the push and calls values are placeholders. Binding them
    // then would pass them off as stored values, so these keys wait for a load or retry that
    // succeeds.
    if (m_values.accountLoaded) {
        for (const user_settings::PushPreference &pref : user_settings::pushPreferences()) {
            const QString key = pref.key;
            m_saves->bind(key, m_values.push.value(key, true),
                          {.write = [self, key](QVariant v) { return storePush(self, key, v.toBool()); },
                           .show = [self, key](const QVariant &v) {
                               if (!self)
                                   return;
                               // Goes through m_values and showValues() instead of setting this
                               // one row: if the key is the master switch, the locks of other rows
                               // change with it.
                               self->m_values.push.insert(key, v.toBool());
                               self->showValues();
                           },
                           .failureKey = serverFailed});
        }
        if (m_calls)
            m_saves->bind(QString::fromLatin1(kCallsEnabledKey), m_values.callsEnabled,
                          {.write = [self](QVariant v) { return storeCalls(self, v.toBool()); },
                           .show = [self](const QVariant &v) {
                               if (!self)
                                   return;
                               self->m_values.callsEnabled = v.toBool();
                               self->showValues();
                           },
                           .failureKey = serverFailed});
    }
    // A retry brings this method here a second time. The volume was bound after the first load and
    // keeps that binding, along with any change made since.
    if (!m_saves->isBound(QString::fromLatin1(kSoundVolumeKey)))
        m_saves->bind(QString::fromLatin1(kSoundVolumeKey), m_values.soundVolume,
                      {.write = [self](QVariant v) { return storeVolume(self, v.toDouble()); },
                       .show = [self](const QVariant &v) {
                           if (!self)
                               return;
                           self->m_values.soundVolume = v.toDouble();
                           // The sounds were already playing at the new volume, so putting back
                           // the slider alone would leave the service at a volume that was not
                           // stored.
                           if (self->m_session)
                               self->m_session->app().sounds().setVolume(v.toDouble());
                           self->showValues();
                       }});
}

// Refuses a change while the account is not loaded, when the key has no binding, and for a row
// that the master switch locks.
void NotificationsTab::setPush(const QString &key, bool on)
{
    if (!m_values.accountLoaded || user_settings::pushRowLocked(key, m_values.push.value(user_settings::kMasterPush, true)))
        return;
    // Stored in m_values before showValues(), which derives the locks from there. Example: turning
    // off kMasterPush makes masterOn false in that call, so the rows this locks are dimmed at once
    // and not only when the write has ended.
    m_values.push.insert(key, on);
    showValues();
    m_saves->change(key, on);
}

void NotificationsTab::commitVolume(double volume)
{
    // Before the load has ended the volume key is not bound, so there is nothing to save to yet.
    if (m_loading || !m_session)
        return;
    // The slider's values already lie within 0 and 1; the clamp keeps that range for other callers
    // too, so 1.2 would become 1.0.
    volume = std::clamp(volume, 0.0, 1.0);
    m_values.soundVolume = volume;
    m_session->app().sounds().setVolume(volume);
    m_saves->change(QString::fromLatin1(kSoundVolumeKey), volume);
    // A sample at the new volume (nothing plays at 0).
    m_session->app().sounds().play(SoundType::voiceChannelJoined);
}

// Static, with the tab as a QPointer and the key by copy: the write may still be waiting when the
// tab and the caller's string are gone. After the wait nothing of the tab is used, only the answer
// is returned to m_saves, and the same holds for the two functions below.
QCoro::Task<bool> NotificationsTab::storePush(QPointer<NotificationsTab> self, QString key, bool on)
{
    if (!self || !self->m_session)
        co_return false;
    auto writing = self->m_session->notificationPrefs().setEnabled(std::move(key), on);
    const bool held = co_await std::move(writing);
    co_return held;
}

QCoro::Task<bool> NotificationsTab::storeCalls(QPointer<NotificationsTab> self, bool on)
{
    if (!self || !self->m_session)
        co_return false;
    auto writing = self->m_session->profiles().setCallsEnabled(on);
    const bool held = co_await std::move(writing);
    co_return held;
}

QCoro::Task<bool> NotificationsTab::storeVolume(QPointer<NotificationsTab> self, double volume)
{
    if (!self || !self->m_session)
        co_return false;
    auto writing = self->m_session->app().settings().setNotificationSoundVolume(volume);
    const bool held = co_await std::move(writing);
    co_return held;
}

// Updates the number and the glyph but not the slider, so the slider's own handler can call it
// without setting off another change.
void NotificationsTab::showVolume(double volume)
{
    m_percent->setText(user_settings::percentText(volume));
    m_speaker->setGlyph(volume <= 0.0 ? kVolumeOffGlyph : kVolumeGlyph);
}

// Puts every value into its control without starting a save; the rows the master switch or a
// failed load locks are dimmed and cannot be switched.
void NotificationsTab::showValues()
{
    // The account rows need all three: the first load ended, no retry running and values read from
    // the account. The volume asks only for the first, so it works even when the account could not
    // be read.
    const bool accountReady = !m_loading && !m_retrying && m_values.accountLoaded;
    const bool masterOn = m_values.push.value(user_settings::kMasterPush, true);
    for (auto it = m_pushRows.cbegin(); it != m_pushRows.cend(); ++it) {
        SettingsToggleRow *row = it.value();
        row->setValue(m_values.push.value(it.key(), true));
        const bool locked = user_settings::pushRowLocked(it.key(), masterOn);
        row->setEnabled(accountReady && !locked);
        if (locked) {
            // showValues() runs often, so an effect already in place is kept and a new one is made
            // only for a row that was not dimmed before.
            if (!row->graphicsEffect()) {
                auto *dim = new QGraphicsOpacityEffect(row);
                dim->setOpacity(kLockedRowOpacity);
                row->setGraphicsEffect(dim);
            }
        } else if (row->graphicsEffect()) {
            // The row owns its effect, and setting null deletes it, which brings back full
            // opacity.
            row->setGraphicsEffect(nullptr);
        }
    }
    if (m_calls) {
        m_calls->setValue(m_values.callsEnabled);
        m_calls->setEnabled(accountReady);
    }
    // The row stays visible during a retry, with its button disabled below, and disappears once
    // the account values are there.
    m_failure->setVisible(!m_loading && !m_values.accountLoaded);
    m_retry->setEnabled(!m_retrying);
    // setValue() sends valueChanged before it returns, so the flag has to be up for exactly this
    // call.
    m_showing = true;
    m_volume->setValue(qRound(m_values.soundVolume * kVolumeSteps));
    m_showing = false;
    m_volume->setEnabled(!m_loading);
    // Needed because the slider's handler returned early above. It also gets the exact stored
    // value and not the one rounded to a step.
    showVolume(m_values.soundVolume);
}

void NotificationsTab::retranslate()
{
    m_whatTitle->setText(i18n::tr(QStringLiteral("notif_what_section")));
    m_failureText->setText(i18n::tr(QStringLiteral("settings_load_failed")));
    m_retry->setText(i18n::tr(QStringLiteral("retry")));
    for (const user_settings::PushPreference &pref : user_settings::pushPreferences()) {
        // value() gives null for a key without a row, so pushPreferences() has to list the same
        // keys here as it did in the constructor, which made one row for each.
        SettingsToggleRow *row = m_pushRows.value(pref.key);
        row->setTitle(i18n::tr(pref.titleKey));
        row->setSubtitle(i18n::tr(pref.descriptionKey));
    }
    if (m_calls) {
        m_calls->setTitle(i18n::tr(QStringLiteral("settings_calls_enabled")));
        m_calls->setSubtitle(i18n::tr(QStringLiteral("settings_calls_enabled_desc")));
    }
    m_perServerHint->setText(i18n::tr(QStringLiteral("notif_per_server_hint")));
    m_soundsTitle->setText(i18n::tr(QStringLiteral("notif_sounds")));
    m_volumeLabel->setText(i18n::tr(QStringLiteral("notif_sound_volume")));
    m_volumeHint->setText(i18n::tr(QStringLiteral("notif_sound_volume_desc")));
}

void NotificationsTab::changeEvent(QEvent *event)
{
    // The texts were set in code, so they have to be fetched again when the language changes; the
    // base class gets the event in either case.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
