/*
 * Keeps a birthday form in step with its two pickers and writes dates in a locale's own form. A
 * form starts from the stored birthday; each pick changes one half, and its bool result tells the
 * caller whether to save. birthday() then gives the value to send, none while a half is missing.
 */
#include "core/people/birthday_form.h"

#include <QDate>

#include "core/home/server_status_rules.h"

namespace people {

namespace {

// February counts 29 days because the form holds no year, so 29 February must stay choosable.
constexpr int kMonthLength[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// A leap year, so that 29 February formats.
constexpr int kLeapYear = 2000;

} // namespace

int birthdayMonthLength(std::optional<int> month)
{
    if (!month || *month < 1 || *month > 12)
        return kMonthLength[0];
    return kMonthLength[*month - 1];
}

BirthdayForm BirthdayForm::from(const std::optional<ProfileBirthday> &birthday, bool birthdayPublic)
{
    BirthdayForm form;
    if (birthday) {
        form.month = birthday->month();
        form.day = birthday->day();
        form.isPublic = birthdayPublic;
        form.saved = true;
    }
    return form;
}

std::optional<ProfileBirthday> BirthdayForm::birthday() const
{
    if (!whole())
        return std::nullopt;
    return ProfileBirthday(*month, *day);
}

bool BirthdayForm::pickMonth(std::optional<int> picked)
{
    if (!picked || picked == month)
        return false;
    month = picked;
    // Clamped once the new month is set: 31 January turned into April gives 30, and going back to
    // January keeps 30.
    if (day && *day > birthdayMonthLength(month))
        day = birthdayMonthLength(month);
    return whole();
}

bool BirthdayForm::pickDay(std::optional<int> picked)
{
    if (!picked || picked == day)
        return false;
    day = picked;
    return whole();
}

bool BirthdayForm::togglePublic(bool value)
{
    isPublic = value;
    return whole();
}

void BirthdayForm::removed()
{
    month.reset();
    day.reset();
    isPublic = false;
    saved = false;
    ++resetCount;
}

QString birthdayLabel(const ProfileBirthday &birthday, const QString &localeName)
{
    return home::mediumDate(QDate(kLeapYear, birthday.month(), birthday.day()), localeName, QStringLiteral("MMMMd"));
}

QString birthdayMonthName(int month, const QString &localeName)
{
    return home::mediumDate(QDate(kLeapYear, month, 1), localeName, QStringLiteral("LLLL"));
}

QString birthdayDayNumber(int day, const QString &localeName)
{
    // January has 31 days, so days 1 to 31 each form a valid date.
    return home::mediumDate(QDate(kLeapYear, 1, day), localeName, QStringLiteral("d"));
}

} // namespace people
