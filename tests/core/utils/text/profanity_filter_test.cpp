// The swear-word mask: what counts as a word, the three tables, and the stored switch.
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/utils/text/profanity_filter.h"
#include "test_context.h"
#include "test_registry.h"

// Exercises the word mask, the single-word check and the stored on/off switch of ProfanityFilter.
// The table-driven tests call static functions and need no filter object, while the switch tests
// create a filter and pass it the preferences held by the shared app context. Before each test
// that context gets a store on a new file, and after the last one it is cleared. One test replaces
// the store with an unwritable one, which the next init would put right again.
class TestProfanityFilter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The counter goes up before it is used, giving prefs-1.json, prefs-2.json and so on.
        // QtTest runs init for every data row too, so numbers advance by row; a switch stored by
        // one test can never be read by another.
        testsupport::app().setPreferences(
            std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs-%1.json").arg(++m_n))));
    }
    void cleanupTestCase()
    {
        // The app context is reached through a function and may outlive this object, whose
        // temporary folder is deleted with it, so the store in that folder is let go first.
        testsupport::app().setPreferences(nullptr);
    }

    void mask_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("clean text unchanged") << "Scunthorpe is lovely, bass!"
                                              << "Scunthorpe is lovely, bass!";
        QTest::newRow("length kept, neighbours untouched") << "oh bitch, no!"
                                                           << "oh *****, no!";
        QTest::newRow("whole word in any case") << "CRAP."
                                                << "****.";
        // The entry matches a complete word, so the longer word stays readable although it begins
        // with the same letters.
        QTest::newRow("whole word only as a whole") << "crappy crap"
                                                    << "crappy ****";
        QTest::newRow("start stem begins the word") << "shitty day"
                                                    << "****** day";
        // The first word holds the stem from its second letter on, and a start stem counts at the
        // first letter alone.
        QTest::newRow("start stem inside a word does not count") << "swanky wanker"
                                                                 << "swanky ******";
        // The compound has 15 letters and gives 15 asterisks: a hit masks the whole word, not just
        // the stem. Barsch contains the shorter "arsch" and must survive.
        QTest::newRow("anywhere stem in a compound") << "Barsch and Riesenarschloch"
                                                     << "Barsch and ***************";
        QTest::newRow("anywhere stem inside a word") << "unfuckingbelievable"
                                                     << "*******************";
        // Hyphens are part of the word and are masked with it, so 12 characters give 12 asterisks.
        QTest::newRow("hyphenated compound is one word") << "hijo-de-puta"
                                                         << "************";
        // The digit closes the word after four letters; "2day" is left as it was.
        QTest::newRow("digits end a word") << "shit2day"
                                           << "****2day";
        // Both words begin with the same four letters, so the stem has to look at what follows to
        // tell them apart.
        QTest::newRow("look-ahead spares a word") << "fickle ficken"
                                                  << "fickle ******";
        QTest::newRow("character class variant") << QStringLiteral("cabrón cabron") << "****** ******";
        QTest::newRow("optional prefix group") << QStringLiteral("zajebiście jebać") << "********** *****";
        QTest::newRow("cyrillic stem") << QStringLiteral("Ну, блядь!") << QStringLiteral("Ну, *****!");
        // U+1D400 is a letter stored as two UTF-16 units. It extends the word, and the mask has 4
        // + 1 = 5 asterisks; counting QChars would give 6.
        QTest::newRow("letters outside the BMP count once")
            << QStringLiteral("shit\U0001D400") << QStringLiteral("*****");
        // An emoji is also a surrogate pair but no letter, so it ends the word and both its halves
        // must be copied through intact.
        QTest::newRow("emoji and punctuation between words kept")
            << QStringLiteral("\U0001F600shit\U0001F600") << QStringLiteral("\U0001F600****\U0001F600");
    }

    void mask()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(ProfanityFilter::mask(input), expected);
    }

    void isSwearWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("swear");
        QTest::newRow("whole, upper case") << "TWAT" << true;
        QTest::newRow("arabic whole word") << QStringLiteral("كس") << true;
        QTest::newRow("start stem") << "bastards" << true;
        QTest::newRow("anywhere stem") << QStringLiteral("wkurwiony") << true;
        QTest::newRow("ordinary word") << "class" << false;
        QTest::newRow("name that contains a stem at its end") << "Dickens" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isSwearWord()
    {
        QFETCH(QString, word);
        QFETCH(bool, swear);
        QCOMPARE(ProfanityFilter::isSwearWord(word), swear);
    }

    void restoreReadsStoredSwitch()
    {
        ProfanityFilter filter;
        testsupport::await(filter.restore(testsupport::app().preferences()));
        // Nothing has been stored yet, and a missing key reads as off.
        QCOMPARE(filter.enabled().value(), false);
        QVERIFY(testsupport::app().preferences().setValue(QString::fromLatin1(ProfanityFilter::kPreferenceKey),
                                                             Json(true)));
        testsupport::await(filter.restore(testsupport::app().preferences()));
        QCOMPARE(filter.enabled().value(), true);
        // Anything but a stored true is off.
        QVERIFY(testsupport::app().preferences().setValue(QString::fromLatin1(ProfanityFilter::kPreferenceKey),
                                                             Json("true")));
        // The published value was true until now, so false proves that restore overwrites it
        // instead of leaving it alone when the stored value is a string.
        testsupport::await(filter.restore(testsupport::app().preferences()));
        QCOMPARE(filter.enabled().value(), false);
    }

    void setEnabledPublishesThenStores()
    {
        ProfanityFilter filter;
        QObject owner;
        QList<bool> heard;
        // Listening does not deliver the current value: if it did, the list checked at the end
        // would have three entries, not two.
        filter.enabled().listen(&owner, [&](const bool &on) { heard.append(on); });
        QVERIFY(testsupport::await(filter.setEnabled(testsupport::app().preferences(), true)));
        QVERIFY(testsupport::app().preferences().flag(QString::fromLatin1(ProfanityFilter::kPreferenceKey)));
        QVERIFY(testsupport::await(filter.setEnabled(testsupport::app().preferences(), false)));
        // Off removes the key rather than storing false.
        QVERIFY(!testsupport::app().preferences().contains(QString::fromLatin1(ProfanityFilter::kPreferenceKey)));
        QCOMPARE(heard, (QList<bool>{true, false}));
    }

    void unwritableStoreKeepsPublishedValue()
    {
        ProfanityFilter filter;
        // A file where the store's folder should be: its writes fail.
        QFile blocker(m_dir.filePath(QStringLiteral("not-a-folder")));
        // Opening for writing creates the file, so the path built from it below has a regular file
        // where a directory is needed.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        testsupport::app().setPreferences(std::make_shared<Preferences>(blocker.fileName() + QStringLiteral("/prefs.json")));
        // A first write fails; from then on the store answers that it does not keep changes.
        (void)testsupport::app().preferences().setValue(QStringLiteral("probe"), Json(true));
        QVERIFY(!testsupport::app().preferences().flush());
        // The result tells whether the choice was stored. A false result does not undo the switch:
        // the filter still publishes true, so the setting holds for as long as this object lives.
        QVERIFY(!testsupport::await(filter.setEnabled(testsupport::app().preferences(), true)));
        QCOMPARE(filter.enabled().value(), true);
    }

private:
    // Shared by all tests of the class and removed with its contents on destruction, hence the
    // numbered file names.
    QTemporaryDir m_dir;
    int m_n = 0;
};
VEBRIN_TEST(TestProfanityFilter)

#include "profanity_filter_test.moc"
