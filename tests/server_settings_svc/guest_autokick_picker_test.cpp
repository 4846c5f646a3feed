// The guest auto-kick row: its entries for a stored value, and what a choice hands on.
#include <QComboBox>
#include <QtTest>

#include "features/server_settings/moderation_page.h"
#include "test_registry.h"

using server_settings::GuestAutokickPicker;

class TestGuestAutokickPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsStoredDays_data()
    {
        QTest::addColumn<qint64>("days");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("entries");
        QTest::newRow("never") << 0LL << "Never" << 7;
        QTest::newRow("listed") << 30LL << "30 days" << 7;
        QTest::newRow("off the list") << 45LL << "45 days" << 8;
    }
    void showsStoredDays()
    {
        QFETCH(qint64, days);
        QFETCH(QString, shown);
        QFETCH(int, entries);
        GuestAutokickPicker picker(days, {});
        QCOMPARE(picker.box()->currentText(), shown);
        QCOMPARE(picker.box()->count(), entries);
        // Without a handler (a save running) it cannot be changed.
        QVERIFY(!picker.box()->isEnabled());
    }

    void choiceHandsOnDays()
    {
        QList<qint64> chosen;
        GuestAutokickPicker picker(45, [&](qint64 d) { chosen << d; });
        QVERIFY(picker.box()->isEnabled());
        const int week = picker.box()->findData(QVariant::fromValue<qint64>(7));
        picker.box()->setCurrentIndex(week);
        Q_EMIT picker.box()->activated(week);
        Q_EMIT picker.box()->activated(-1); // a cleared choice hands on nothing
        QCOMPARE(chosen, (QList<qint64>{7}));
    }
};

VEBRIN_TEST(TestGuestAutokickPicker)
#include "guest_autokick_picker_test.moc"
