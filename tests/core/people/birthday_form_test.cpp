// The birthday form: month lengths with a leap February, the day brought down by a shorter month,
// which changes ask for a save, the newest answer winning, and the day and month as the locale
// writes them.
#include <QtTest>

#include "core/people/birthday_form.h"
#include "test_registry.h"

using namespace people;

// Exercises the birthday form as plain values, with no window and no server. QtTest pairs a slot
// with the one of the same name ending in _data and runs it once per row with fresh locals, so no
// row sees the form another row changed. The pick and toggle calls return whether the change
// should be saved. The tests check that answer apart from the month and day left in the form,
// since a change can alter the form and still ask for nothing.
class TestBirthdayForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void monthLength_data()
    {
        QTest::addColumn<int>("month"); // 0: none chosen
        QTest::addColumn<int>("days");
        QTest::newRow("none chosen: January's") << 0 << 31;
        QTest::newRow("January") << 1 << 31;
        // The function is given a month and no year, so February counts 29 days and a birthday on
        // the 29th stays possible.
        QTest::newRow("February, leap") << 2 << 29;
        QTest::newRow("April") << 4 << 30;
        QTest::newRow("June") << 6 << 30;
        QTest::newRow("September") << 9 << 30;
        QTest::newRow("November") << 11 << 30;
        QTest::newRow("August") << 8 << 31;
        QTest::newRow("December") << 12 << 31;
    }
    void monthLength()
    {
        QFETCH(int, month);
        QFETCH(int, days);
        QCOMPARE(birthdayMonthLength(month ? std::optional<int>(month) : std::nullopt), days);
    }

    // Each row starts from a stored birthday (0/0: none) and makes one change.
    void changes_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("change"); // "m<N>", "d<N>", "p<0|1>"
        QTest::addColumn<bool>("saves");
        QTest::addColumn<int>("monthAfter"); // 0: none
        QTest::addColumn<int>("dayAfter");
        // A day too long for the new month is cut to that month's length, not cleared: 31 against
        // February's 29 leaves 29, against April's 30 leaves 30.
        QTest::newRow("31 March to February: 29 February") << 3 << 31 << "m2" << true << 2 << 29;
        QTest::newRow("31 March to April: 30 April") << 3 << 31 << "m4" << true << 4 << 30;
        QTest::newRow("15 March to February keeps the day") << 3 << 15 << "m2" << true << 2 << 15;
        QTest::newRow("the same month again") << 3 << 31 << "m3" << false << 3 << 31;
        QTest::newRow("the same day again") << 3 << 31 << "d31" << false << 3 << 31;
        // Half a date stays in the form but asks for no save: month 5 is kept while the day is
        // still none.
        QTest::newRow("a month alone sends nothing") << 0 << 0 << "m5" << false << 5 << 0;
        QTest::newRow("a day alone sends nothing") << 0 << 0 << "d5" << false << 0 << 5;
        QTest::newRow("visibility without a date") << 0 << 0 << "p1" << false << 0 << 0;
        QTest::newRow("visibility of a stored date") << 3 << 31 << "p1" << true << 3 << 31;
    }
    void changes()
    {
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(QString, change);
        QFETCH(bool, saves);
        QFETCH(int, monthAfter);
        QFETCH(int, dayAfter);
        // Visibility starts off in every row, so p1 is a real change and a false answer to it
        // comes from the missing date.
        BirthdayForm form =
            BirthdayForm::from(month ? std::optional<ProfileBirthday>(ProfileBirthday(month, day)) : std::nullopt, false);
        QCOMPARE(form.saved, month != 0);
        // The letter is cut off before the number is read: "m2" gives 2 and "d31" gives 31.
        const int value = change.mid(1).toInt();
        bool asked = false;
        switch (change.at(0).toLatin1()) {
        case 'm': asked = form.pickMonth(value); break;
        case 'd': asked = form.pickDay(value); break;
        default: asked = form.togglePublic(value != 0); break;
        }
        QCOMPARE(asked, saves);
        QCOMPARE(form.month.value_or(0), monthAfter);
        QCOMPARE(form.day.value_or(0), dayAfter);
    }

    void startsFromTheStoredValues()
    {
        const BirthdayForm stored = BirthdayForm::from(ProfileBirthday(7, 4), true);
        QVERIFY(stored.whole() && stored.saved && stored.isPublic);
        QCOMPARE(stored.birthday(), std::optional<ProfileBirthday>(ProfileBirthday(7, 4)));
        // Without a birthday the stored visibility means nothing: off.
        const BirthdayForm none = BirthdayForm::from(std::nullopt, true);
        QVERIFY(!none.whole() && !none.saved && !none.isPublic && !none.birthday());
    }

    void removalEmptiesTheForm()
    {
        BirthdayForm form = BirthdayForm::from(ProfileBirthday(7, 4), true);
        form.removed();
        QVERIFY(!form.month && !form.day && !form.isPublic && !form.saved);
        // The counter follows the calls, not the changes: the second removal finds the form
        // already empty and still raises it from 1 to 2.
        QCOMPARE(form.resetCount, 1);
        form.removed();
        QCOMPARE(form.resetCount, 2);
    }

    void onlyTheNewestAnswerApplies()
    {
        NewestAnswer answers;
        const quint64 first = answers.next();
        const quint64 second = answers.next();
        // The answers arrive out of order here. The second request's answer is taken first, so the
        // first one's, arriving later, is refused and counted as dropped.
        QVERIFY(answers.take(second));
        QCOMPARE(answers.dropped(), 0);
        QVERIFY(!answers.take(first));
        QCOMPARE(answers.dropped(), 1);
        const quint64 third = answers.next();
        // A refusal does not block later requests: the third number is accepted and the dropped
        // count stays at 1.
        QVERIFY(answers.take(third));
        QCOMPARE(answers.dropped(), 1);
    }

    void localeTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("label");   // of 29 February
        QTest::addColumn<QString>("february"); // the month's own name
        QTest::newRow("en_US") << "en_US" << "February 29" << "February";
        QTest::newRow("de_DE") << "de_DE" << "29. Februar" << "Februar";
        // Polish and Russian put the month in the genitive inside a date (lutego) but name it
        // alone in the nominative (luty), so the label and the month name need separate forms.
        QTest::newRow("pl_PL: stand-alone name") << "pl_PL" << "29 lutego" << "luty";
        QTest::newRow("ru_RU: stand-alone name") << "ru_RU" << "29 февраля" << "февраль";
    }
    void localeTexts()
    {
        QFETCH(QString, locale);
        QFETCH(QString, label);
        QFETCH(QString, february);
        QCOMPARE(birthdayLabel(ProfileBirthday(2, 29), locale), label);
        QCOMPARE(birthdayMonthName(2, locale), february);
        QCOMPARE(birthdayDayNumber(29, locale), QStringLiteral("29"));
    }
};

// The moc include that follows has to stay below the class: Q_OBJECT is used in a .cpp file, and
// the generated code needs the full class definition.
VEBRIN_TEST(TestBirthdayForm)
#include "birthday_form_test.moc"
