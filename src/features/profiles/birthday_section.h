#pragma once
// The birthday section of the account tab: a month and a day (never a year), whether the profile
// shows it, and its removal. Every change that leaves a whole date saves at once with all values;
// there is no save button. Only the answer to the newest request is applied, so a slow earlier
// answer never overwrites a later choice.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "core/models/user.h"
#include "core/people/birthday_form.h"

class KitText;
class ProfileService;
class QComboBox;
class QPushButton;
class SettingsToggleRow;

namespace profiles {

class BirthdaySection : public QWidget
{
    Q_OBJECT

public:
    // `onStatus` gets a translation key and whether it reports a failure; `onChanged` the stored
    // birthday and visibility after each save or removal the server confirmed.
    using OnStatus = std::function<void(const QString &key, bool isError)>;
    using OnChanged = std::function<void(const std::optional<ProfileBirthday> &, bool isPublic)>;
    BirthdaySection(ProfileService &profiles, OnStatus onStatus, OnChanged onChanged, QWidget *parent = nullptr);

    // The stored values; only the first call counts (later ones are what the section reported).
    void start(const std::optional<ProfileBirthday> &birthday, bool birthdayPublic);

    const people::BirthdayForm &form() const { return m_form; }
    QComboBox *monthBox() const { return m_month; }
    QComboBox *dayBox() const { return m_day; }
    SettingsToggleRow *publicRow() const { return m_public; }
    QPushButton *removeButton() const { return m_remove; }
    // Answers that came after a newer request had been sent, and so were not applied.
    int droppedAnswers() const { return m_answers.dropped(); }

    void pickMonth(std::optional<int> month);
    void pickDay(std::optional<int> day);
    void togglePublic(bool value);
    QCoro::Task<> save();
    QCoro::Task<> remove();

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void fillMonths();
    void fillDays();
    void retranslate();

    ProfileService &m_profiles;
    OnStatus m_onStatus;
    OnChanged m_onChanged;
    people::BirthdayForm m_form;
    people::NewestAnswer m_answers;
    bool m_started = false;
    KitText *m_title;
    KitText *m_intro;
    QComboBox *m_month;
    QComboBox *m_day;
    SettingsToggleRow *m_public;
    QPushButton *m_remove;
};

} // namespace profiles
