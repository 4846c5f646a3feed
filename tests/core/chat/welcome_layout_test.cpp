// Fitting a new member's name into the box of a welcome image: where lines break, when words
// break inside, and how far the name shrinks; and the box's handles.
#include <QHash>
#include <QtTest>

#include "core/chat/welcome_layout.h"
#include "test_registry.h"

class TestWelcomeLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every character is 10 wide and a line 20 high at the base size.
    void fit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<double>("maxHeight");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<double>("scale");
        QTest::newRow("short name, large box") << "Ann" << 200.0 << 100.0 << QStringList{"Ann"} << 1.0;
        // 90 wide does not fit 50, and two lines of 20 fill the height of 40 exactly, which still
        // counts as fitting.
        QTest::newRow("two lines at full size") << "Anna Bell" << 50.0 << 40.0 << QStringList{"Anna", "Bell"} << 1.0;
        // The word is 100 wide, so 60 / 100 gives 0.6; two chunks of five would be 40 high and
        // need 0.5 to fit 20, which is smaller.
        QTest::newRow("long word kept whole, scaled")
            << "Abcdefghij" << 60.0 << 20.0 << QStringList{"Abcdefghij"} << 0.6;
        // Six characters fit a line, so 20 need four lines; they are shared out as five each
        // rather than 6, 6, 6 and 2.
        QTest::newRow("long word broken into even chunks")
            << "Abcdefghijklmnopqrst" << 60.0 << 100.0 << QStringList{"Abcde", "fghij", "klmno", "pqrst"} << 1.0;
        QTest::newRow("breaks after a hyphen") << "Anne-Marie" << 60.0 << 50.0 << QStringList{"Anne-", "Marie"} << 1.0;
        QTest::newRow("hyphenated on one line") << "  Anne-Marie " << 200.0 << 50.0 << QStringList{"Anne-Marie"} << 1.0;
        QTest::newRow("blanks only") << "   " << 100.0 << 100.0 << QStringList{""} << 1.0;
        // A width of 0 gives the text back as one unbroken line at full size, not a scale of 0.
        QTest::newRow("no box") << "Ann Bo" << 0.0 << 100.0 << QStringList{"Ann Bo"} << 1.0;
    }
    void fit()
    {
        QFETCH(QString, text);
        QFETCH(double, maxWidth);
        QFETCH(double, maxHeight);
        QFETCH(QStringList, lines);
        QFETCH(double, scale);
        QHash<QString, int> measured;
        // Takes the place of font metrics, so the expected sizes are plain arithmetic on any
        // machine, and counts how often each string is asked for.
        const welcome::Measure measure = [&measured](const QString &s) {
            ++measured[s];
            return QSizeF(10.0 * s.size(), 20.0);
        };
        const welcome::TextLayout layout = welcome::textLayout(measure, text, maxHeight, maxWidth);
        QCOMPARE(layout.lines, lines);
        // The absolute tolerance leaves room for rounding in a computed scale such as 0.6.
        QVERIFY2(qAbs(layout.scale - scale) < 1e-5, qPrintable(QString::number(layout.scale)));
        for (auto it = measured.cbegin(); it != measured.cend(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key())); // each string measured once
    }

    void handles()
    {
        // Given by two corners, the box is 100 by 40 and its middle is at (60, 40).
        const QRectF rect(QPointF(10, 20), QPointF(110, 60));
        QCOMPARE(welcome::handleCenter(rect, welcome::BoxHandle::right), QPointF(110, 40));
        QCOMPARE(welcome::handleCenter(rect, welcome::BoxHandle::bottom), QPointF(60, 60));
        QCOMPARE(welcome::handleCenter(rect, welcome::BoxHandle::topLeft), QPointF(10, 20));
        QCOMPARE(welcome::toString(welcome::BoxHandle::bottomLeft), QStringLiteral("WelcomeBoxHandle.bottomLeft"));
    }
};

VEBRIN_TEST(TestWelcomeLayout)
#include "welcome_layout_test.moc"
