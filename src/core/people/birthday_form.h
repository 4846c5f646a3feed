#pragma once
// The birthday section's form: a month and day without a year, whether the profile shows it, and
// whether one is stored. Each change that leaves a whole date asks for one save with every value;
// answers may arrive out of order, so only the answer to the newest request is applied.
#include <QString>

#include <optional>

#include "core/models/user.h"

namespace people {

// Days of `month` (1-12) with February at 29; January's while no month is chosen.
int birthdayMonthLength(std::optional<int> month);

struct BirthdayForm
{
    std::optional<int> month;
    std::optional<int> day;
    bool isPublic = false;
    // A birthday is stored on the server.
    bool saved = false;
    // Raised by each removal: the pickers start over empty.
    int resetCount = 0;

    static BirthdayForm from(const std::optional<ProfileBirthday> &birthday, bool birthdayPublic);
    bool whole() const { return month && day; }
    std::optional<ProfileBirthday> birthday() const;

    // Each answers whether the change asks for a save (a change that leaves a whole date).
    // A month whose length is below the chosen day brings the day down to its last one.
    bool pickMonth(std::optional<int> month);
    bool pickDay(std::optional<int> day);
    bool togglePublic(bool value);
    // The stored birthday was removed: the form is empty again.
    void removed();
};

// Tickets for requests whose answers replace one another: the answer of the newest one applies,
// any older answer that arrives later is dropped.
class NewestAnswer
{
public:
    quint64 next() { return ++m_sent; }
    // Whether the answer of `ticket` applies; an older one is counted as dropped.
    bool take(quint64 ticket)
    {
        if (ticket == m_sent)
            return true;
        ++m_dropped;
        return false;
    }
    int dropped() const { return m_dropped; }

private:
    quint64 m_sent = 0;
    int m_dropped = 0;
};

// The birthday as the profile shows it: day and month in `localeName`'s own form ("February 29").
QString birthdayLabel(const ProfileBirthday &birthday, const QString &localeName);
// A month's own name ("February") and a day's number, as the pickers list them.
QString birthdayMonthName(int month, const QString &localeName);
QString birthdayDayNumber(int day, const QString &localeName);

} // namespace people
