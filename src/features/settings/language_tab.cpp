/*
 * Offers the interface language and the spell-check switch, both read and bound to m_saves in the
 * constructor, as their values are at hand without a wait. A choice is shown at once and then
 * passed to m_saves with its key; the bound write function stores it, and the bound show function
 * can put the control back. A language is written to the preferences before it is applied, so one
 * that could not be stored is not applied either.
 */
#include "features/settings/language_tab.h"

#include <QComboBox>
#include <QEvent>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/push/push_service.h"
#include "core/settings/setting_saves.h"
#include "core/settings/settings_rules.h"
#include "core/spell_check/spell_check.h"
#include "core/theme/app_colors.h"
#include "features/settings/settings_window.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_group.h"
#include "kit/controls/settings/settings_row.h"

namespace {
const char *const kLanguageKey = "language";
const char *const kSpellKey = "spell_check_enabled";

// Selects the entry whose data is `code`, with the box's signals blocked. findData() gives -1 for
// an unknown code, which would leave the box blank; the maximum turns it into 0, the first
// language.
void showChoice(QComboBox *box, const QString &code)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(std::max(0, box->findData(code)));
}
} // namespace

LanguageTab::LanguageTab(SessionContext &session, const SettingsInputs &inputs, QWidget *parent)
    : QWidget(parent), m_session(&session), m_onLanguageChanged(inputs.onLanguageChanged),
      m_label(new KitText({}, TextStyleSpec{13, 700}, [] { return AppColors::textSecondary(); })),
      m_languages(new QComboBox)
{
    setObjectName(QStringLiteral("settings_language_tab"));
    QPointer<LanguageTab> self(this);
    // Saves can end after the tab is closed, so the tab and its window are looked up when there is
    // something to report.
    m_saves = std::make_unique<user_settings::SettingSaves>([self](const QString &key, bool isError) {
        if (SettingsWindow *window = self ? SettingsWindow::of(self) : nullptr)
            window->showStatus(i18n::tr(key), isError);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 8, 24);
    column->setSpacing(10);
    column->addWidget(m_label);
    m_languages->setObjectName(QStringLiteral("language_choice"));
    m_languages->setMaximumWidth(kFieldWidth);
    for (const user_settings::LanguageChoice &choice : user_settings::languageChoices())
        m_languages->addItem(choice.label, choice.code);
    column->addWidget(m_languages);
    // activated is sent only for a choice made by the user, so setting the index in showChoice()
    // does not come back here as a new choice.
    connect(m_languages, &QComboBox::activated, this,
            [this](int index) { choose(m_languages->itemData(index).toString()); });
    column->addSpacing(18);
    m_spell = new SettingsToggleRow(QString(), QString(), SpellCheck::enabled().value(), [this](bool on) {
        m_spell->setValue(on);
        m_saves->change(QString::fromLatin1(kSpellKey), on);
    });
    m_spell->setObjectName(QStringLiteral("spell_check_toggle"));
    column->addWidget(new SettingsGroup({m_spell}));
    column->addStretch(1);

    const QString current = i18n::currentLanguage();
    showChoice(m_languages, current);
    m_saves->bind(QString::fromLatin1(kLanguageKey), current,
                  {.write = [self](QVariant v) { return storeLanguage(self, v.toString()); },
                   .show = [self](const QVariant &v) {
                       if (self)
                           showChoice(self->m_languages, v.toString());
                   },
                   .successKey = QStringLiteral("saved")});
    m_saves->bind(QString::fromLatin1(kSpellKey), SpellCheck::enabled().value(),
                  {.write = [self](QVariant v) { return storeSpellCheck(self, v.toBool()); },
                   .show = [self](const QVariant &v) {
                       if (self)
                           self->m_spell->setValue(v.toBool());
                   }});
    retranslate();
}

LanguageTab::~LanguageTab() = default;

void LanguageTab::choose(const QString &code)
{
    // An index without an item gives an empty string from itemData(); it is dropped here, before
    // it can be shown or stored.
    if (code.isEmpty())
        return;
    showChoice(m_languages, code);
    m_saves->change(QString::fromLatin1(kLanguageKey), code);
}

// Stored first; then every window takes the language, and the push registration follows a new one.
QCoro::Task<bool> LanguageTab::storeLanguage(QPointer<LanguageTab> self, QString code)
{
    if (!self || !self->m_session)
        co_return false;
    // The context is held on its own, apart from the tab: it is still needed after the wait, when
    // the tab may be closed.
    QPointer<AppContext> app(&self->m_session->app());
    // Compared before setLanguage() runs; afterwards the current language would be the new one and
    // the change could no longer be told.
    const bool changed = code != i18n::currentLanguage();
    if (!app->preferences().setValue(QString::fromLatin1(kLanguageKey), Json(code.toStdString())))
        co_return false;
    auto applying = i18n::setLanguage(code);
    co_await std::move(applying);
    // Detached without the tab as owner, and skipped when the same language was chosen again. The
    // store does not wait for the registration.
    if (changed && app)
        async::detach(app->push().registerTokenIfLoggedIn(), "push after a language change");
    // Comes after the language is applied, and only if the tab still exists, because the callback
    // is a member of it.
    if (self && self->m_onLanguageChanged)
        self->m_onLanguageChanged();
    co_return true;
}

QCoro::Task<bool> LanguageTab::storeSpellCheck(QPointer<LanguageTab> self, bool on)
{
    if (!self || !self->m_session)
        co_return false;
    Preferences &prefs = self->m_session->app().preferences();
    const bool held = SpellCheck::setEnabled(prefs, on);
    // The value used by the running program goes back as well, so that it agrees with the switch.
    // Example: switching on is not held, so it is set to false.
    if (!held)
        SpellCheck::enabled().set(!on);
    co_return held;
}

// Run by the constructor and again on each LanguageChange event, so an open tab takes the new
// texts without being rebuilt.
void LanguageTab::retranslate()
{
    m_label->setText(i18n::tr(QStringLiteral("language")));
    m_spell->setTitle(i18n::tr(QStringLiteral("spell_check")));
    m_spell->setSubtitle(i18n::tr(QStringLiteral("spell_check_desc")));
}

void LanguageTab::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}
