/*
 * Lets a user pick a birthday's month and day, choose whether it is public, and remove it, saving
 * as soon as the form asks for it. The pickers and the toggle pass each change to m_form, redraw
 * through refresh(), then start save() if the form says so. Saving and removing run as coroutines
 * that share m_answers, so an answer that no longer counts is dropped. The controls are always
 * redrawn from m_form, which makes it the single source for what is shown.
 */
#include "features/profiles/birthday_section.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "core/services/profile_service.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"

namespace profiles {

namespace {

constexpr int kMonthMaxWidth = 220; // px
constexpr int kDayMaxWidth = 120;   // px

// With nothing selected currentData() is an invalid QVariant, which becomes nullopt rather than 0.
std::optional<int> chosen(const QComboBox *box)
{
    const QVariant value = box->currentData();
    return value.isValid() ? std::optional<int>(value.toInt()) : std::nullopt;
}

// Looks the value up by item data, not by position. A missing value, or one not in the list, gives
// index -1, which shows the placeholder.
void select(QComboBox *box, std::optional<int> value)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(value ? box->findData(*value) : -1);
}

} // namespace

// onChanged may be empty, but onStatus is called without a check and so must be set.
BirthdaySection::BirthdaySection(ProfileService &profiles, OnStatus onStatus, OnChanged onChanged, QWidget *parent)
    : QWidget(parent), m_profiles(profiles), m_onStatus(std::move(onStatus)), m_onChanged(std::move(onChanged)),
      m_title(new KitText({}, TextStyleSpec{16, 800}, [] { return AppColors::onSurface(); })),
      m_intro(new KitText({}, TextStyleSpec{13, 500}, [] { return AppColors::textSecondary(); })),
      m_month(new QComboBox), m_day(new QComboBox), m_public(new SettingsToggleRow({}, {}, false)),
      m_remove(new QPushButton)
{
    setObjectName(QStringLiteral("birthday_section"));
    m_month->setObjectName(QStringLiteral("birthday_month"));
    m_day->setObjectName(QStringLiteral("birthday_day"));
    m_remove->setObjectName(QStringLiteral("birthday_remove"));
    m_public->setObjectName(QStringLiteral("birthday_public"));
    m_month->setMaximumWidth(kMonthMaxWidth);
    m_day->setMaximumWidth(kDayMaxWidth);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_intro);
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(12);
    pickers->addWidget(m_month, 22);
    pickers->addWidget(m_day, 12);
    pickers->addStretch(1);
    column->addLayout(pickers);
    column->addWidget(m_public);
    column->addWidget(m_remove, 0, Qt::AlignLeading);

    // activated fires only for a choice made by the user, so the selections written by refresh()
    // don't come back here as new picks.
    connect(m_month, &QComboBox::activated, this, [this] { pickMonth(chosen(m_month)); });
    connect(m_day, &QComboBox::activated, this, [this] { pickDay(chosen(m_day)); });
    m_public->setOnChanged([this](bool value) { togglePublic(value); });
    connect(m_remove, &QPushButton::clicked, this, [this] { async::detach(this, remove(), "birthday removal"); });

    retranslate();
    refresh();
}

// Only the first call fills the form. Later ones are ignored, so they can't overwrite what the
// user has picked since.
void BirthdaySection::start(const std::optional<ProfileBirthday> &birthday, bool birthdayPublic)
{
    if (m_started)
        return;
    m_started = true;
    m_form = people::BirthdayForm::from(birthday, birthdayPublic);
    refresh();
}

// The redraw comes before the save so that the day list already fits the new month while the
// request is under way.
void BirthdaySection::pickMonth(std::optional<int> month)
{
    const bool saves = m_form.pickMonth(month);
    refresh();
    if (saves)
        async::detach(this, save(), "birthday save");
}

void BirthdaySection::pickDay(std::optional<int> day)
{
    const bool saves = m_form.pickDay(day);
    refresh();
    if (saves)
        async::detach(this, save(), "birthday save");
}

void BirthdaySection::togglePublic(bool value)
{
    // refresh() keeps the toggle disabled until the form is whole; this check covers calls that
    // arrive anyway.
    if (!m_form.whole())
        return;
    const bool saves = m_form.togglePublic(value);
    refresh();
    if (saves)
        async::detach(this, save(), "birthday save");
}

QCoro::Task<> BirthdaySection::save()
{
    // Month and day are dereferenced below, so both must be present.
    if (!m_form.whole())
        co_return;
    async::OwnerGuard guard(this);
    // remove() draws its tickets from the same m_answers, so saves and removals are ordered
    // against each other and not just among themselves.
    const quint64 ticket = m_answers.next();
    auto setting = m_profiles.setBirthday(*m_form.month, *m_form.day, m_form.isPublic);
    const std::optional<User> profile = co_await std::move(setting);
    // The guard is tested first because m_answers is a member and can't be read once the section
    // is gone.
    if (!guard || !m_answers.take(ticket))
        co_return;
    // On failure the form keeps the user's picks and its saved flag, so the choice stays on screen
    // and can be tried again.
    if (!profile) {
        m_onStatus(QStringLiteral("action_failed"), true);
        co_return;
    }
    m_form.saved = true;
    refresh();
    // Listeners get the birthday from the returned profile, not the form; a missing public flag
    // counts as false.
    if (m_onChanged)
        m_onChanged(profile->birthday(), profile->birthdayPublic().value_or(false));
    m_onStatus(QStringLiteral("saved"), false);
}

QCoro::Task<> BirthdaySection::remove()
{
    async::OwnerGuard guard(this);
    const quint64 ticket = m_answers.next();
    auto removing = m_profiles.removeBirthday();
    const std::optional<User> profile = co_await std::move(removing);
    if (!guard || !m_answers.take(ticket))
        co_return;
    if (!profile) {
        m_onStatus(QStringLiteral("action_failed"), true);
        co_return;
    }
    // The form is reset only after the service has confirmed, so a failed removal leaves the date
    // and the remove button as they were.
    m_form.removed();
    refresh();
    if (m_onChanged)
        m_onChanged(std::nullopt, false);
    m_onStatus(QStringLiteral("pet_birthday_removed"), false);
}

// The lists must be filled before the selections are made, because select() can only find values
// that are already items.
void BirthdaySection::refresh()
{
    if (m_month->count() != 12)
        fillMonths();
    fillDays();
    select(m_month, m_form.month);
    select(m_day, m_form.day);
    m_public->setValue(m_form.isPublic);
    m_public->setEnabled(m_form.whole());
    m_remove->setVisible(m_form.saved);
}

void BirthdaySection::fillMonths()
{
    const QSignalBlocker block(m_month);
    const QString locale = i18n::getDateLocale();
    m_month->clear();
    // Items carry the month number from 1 to 12 as data, so December sits at index 11 but yields
    // 12.
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(people::birthdayMonthName(month, locale), month);
}

void BirthdaySection::fillDays()
{
    const int length = people::birthdayMonthLength(m_form.month);
    // The list is rebuilt only when its length changes: going from a 31-day month to a 30-day one
    // refills it, while moving between two 31-day months keeps it.
    if (m_day->count() == length)
        return;
    const QSignalBlocker block(m_day);
    const QString locale = i18n::getDateLocale();
    m_day->clear();
    for (int day = 1; day <= length; ++day)
        m_day->addItem(people::birthdayDayNumber(day, locale), day);
}

void BirthdaySection::retranslate()
{
    m_title->setText(i18n::tr(QStringLiteral("pet_birthday_title")));
    m_intro->setText(i18n::tr(QStringLiteral("pet_birthday_intro")));
    m_month->setPlaceholderText(i18n::tr(QStringLiteral("pet_birthday_month")));
    m_day->setPlaceholderText(i18n::tr(QStringLiteral("pet_birthday_day")));
    m_public->setTitle(i18n::tr(QStringLiteral("pet_birthday_public")));
    m_public->setSubtitle(i18n::tr(QStringLiteral("pet_birthday_public_desc")));
    m_remove->setText(i18n::tr(QStringLiteral("pet_birthday_remove")));
}

void BirthdaySection::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Month names and day numbers follow the new date locale.
        m_month->clear();
        // Emptying the list forces the refill, since fillDays() would otherwise see an unchanged
        // length and keep the old numbers. The selection is lost here, and refresh() restores it
        // from the form.
        m_day->clear();
        refresh();
    }
    QWidget::changeEvent(event);
}

} // namespace profiles
