// The level views: where a total stands (the pill or "no level", what the next level asks, the
// bar's fraction and colour, a new total moving it) and the ladder (the server's own eight levels
// or the default ones, a role chip only for a role the server has, the owner's edit button); and
// a role's colour read from its text.
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "core/l10n/translations.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/level_views.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Thresholds run 10, 20, 30 up to 80, so they differ from the default ladder at each level. A test
// can then tell from one number which ladder is shown: level 3 asks 30 here and 250 by default.
QList<SparksLevelConfig> ownLadder()
{
    QList<SparksLevelConfig> configs;
    for (int i = 0; i < sparks::kLevelCount; ++i) {
        SparksLevelConfig c;
        c.level = i + 1;
        c.threshold = 10 * (i + 1);
        configs << c;
    }
    return configs;
}

// Built through Role::fromJson, so the colour arrives as text, the form a role has when it comes
// as JSON.
Role levelRole(const char *id, const char *name, const char *color)
{
    return Role::fromJson(Json{{"id", id}, {"name", name}, {"color", color}});
}

} // namespace

class TestLevelViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void progress_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("badge"); // 0: none
        QTest::addColumn<double>("fraction");
        QTest::addColumn<int>("fillLevel");
        // Below the first threshold there is no pill, but the bar still takes a colour: that of
        // level 1, the level being worked towards. fillLevel is counted from 1 because the test
        // subtracts 1 to index the ladder.
        QTest::newRow("none yet") << qint64(0) << 0 << 0.0 << 1;
        // The first two default thresholds are 50 and 100, so 75 gives (75 - 50) / (100 - 50) =
        // 0.5. The pill shows level 1, already reached, while the bar has the colour of level 2,
        // the next one.
        QTest::newRow("half way") << qint64(75) << 1 << 0.5 << 2;
        // 10000 is exactly the threshold of level 8, so a threshold counts as reached when the
        // total equals it. With no level above, the bar is full and keeps the colour of level 8.
        QTest::newRow("top") << qint64(10000) << 8 << 1.0 << 8;
    }
    void progress()
    {
        QFETCH(qint64, total);
        QFETCH(int, badge);
        QFETCH(double, fraction);
        QFETCH(int, fillLevel);
        const QList<SparksLevel> ladder = sparks::defaultLadder();
        LevelProgress view(total, ladder);
        QCOMPARE(view.badge() ? view.badge()->level().level : 0, badge);
        // The label and the pill exclude each other: exactly one of the two exists for a given
        // total.
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("sparks_no_level")) != nullptr, badge == 0);
        QCOMPARE(view.fraction(), fraction);
        QCOMPARE(view.shownFraction(), fraction); // no motion: at once
        QCOMPARE(view.fillColor(), ladder[fillLevel - 1].color);
        // The text counts what is left, not the threshold: for 75 it is 100 - 75 = 25 and the name
        // of level 2. At 10000 nextLevel() returns nothing and the text for the top level is
        // expected.
        const std::optional<SparksLevel> next = sparks::nextLevel(total, ladder);
        const QString expected = next
                                     ? i18n::trArgs(QStringLiteral("sparks_next_level"),
                                                    {{QStringLiteral("left"), QString::number(next->threshold - total)},
                                                     {QStringLiteral("name"), next->name()}})
                                     : i18n::tr(QStringLiteral("sparks_max_level"));
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("sparks_level_next"))->text(), expected);
    }

    // A new total moves the bar and changes the pill.
    void newTotal()
    {
        // 20 is under the first threshold of 50, so the view starts without a pill and setTotal()
        // has to create one.
        LevelProgress view(20, sparks::defaultLadder());
        QVERIFY(!view.badge());
        view.setTotal(120);
        QCOMPARE(view.badge()->level().level, 2);
        // 120 is 20 past level 2 at 100, and level 3 at 250 lies 150 above level 2, hence 20 /
        // 150. The fraction restarts at each level and doesn't measure from zero.
        QCOMPARE(view.fraction(), 20.0 / 150.0);
        QCOMPARE(view.shownFraction(), view.fraction());
        QVERIFY(!view.findChild<QLabel *>(QStringLiteral("sparks_no_level")));
    }

    void ladder_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("thirdThreshold");
        QTest::newRow("own eight") << 8 << qint64(30);
        // One config short of eight makes the view fall back to the default thresholds as a whole,
        // so level 3 asks 250 and not the 30 its own config holds.
        QTest::newRow("seven: the default ladder") << 7 << qint64(250);
    }
    void ladder()
    {
        QFETCH(int, count);
        QFETCH(qint64, thirdThreshold);
        // The count must stay at 4 or more, because the next lines write to the entries at index 2
        // and 3.
        QList<SparksLevelConfig> configs = ownLadder().mid(0, count);
        configs[2].roleId = QStringLiteral("r-mods");
        // This id has no entry in the roles map below, so level 4 must get no chip, rather than an
        // empty one or the bare id.
        configs[3].roleId = QStringLiteral("r-gone"); // deleted since
        QHash<QString, Role> roles{{QStringLiteral("r-mods"), levelRole("r-mods", "Mods", "#3366FF")}};
        int edits = 0;
        SparksLevelLadder view(configs, roles, [&edits] { ++edits; });
        QCOMPARE(view.levels().size(), sparks::kLevelCount);
        QCOMPARE(view.findChild<QLabel *>(QStringLiteral("sparks_ladder_threshold_3"))->text(),
                 QString::number(thirdThreshold));
        // The role a config names shows beside its level, whichever ladder applies.
        QVERIFY(view.roleChip(3));
        QCOMPARE(qobject_cast<QLabel *>(view.roleChip(3))->text(), QStringLiteral("@Mods"));
        QVERIFY(!view.roleChip(4));
        QTest::mouseClick(view.editButton(), Qt::LeftButton);
        QCOMPARE(edits, 1);
        // An empty callback is how a viewer without the right to edit is told apart: the button is
        // not created at all.
        SparksLevelLadder member(configs, roles, {});
        QVERIFY(!member.editButton());
    }

    void roleColor_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("color"); // "" none
        // QColor::name() answers in lower case, so the expected colours are written that way
        // whatever the case of the text.
        QTest::newRow("with hash") << QStringLiteral("#FF0000") << QStringLiteral("#ff0000");
        QTest::newRow("without") << QStringLiteral("00ff00") << QStringLiteral("#00ff00");
        QTest::newRow("short") << QStringLiteral("#12345") << QString();
        QTest::newRow("not hex") << QStringLiteral("#GG0000") << QString();
        // Six characters long, so a length check lets it through, and a number parser that takes a
        // sign would read it as hex. Each character has to be a hex digit.
        QTest::newRow("signed") << QStringLiteral("+FFFFF") << QString();
        // At most one leading hash may be dropped. What is left here, "#FF000", again has six
        // characters, so length alone would not refuse it.
        QTest::newRow("two hashes") << QStringLiteral("##FF000") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void roleColor()
    {
        QFETCH(QString, text);
        QFETCH(QString, color);
        const std::optional<QColor> c = sparks::roleColorOf(text);
        QCOMPARE(c ? c->name() : QString(), color);
    }

    void pictures()
    {
        testsupport::saveScreens(
            QStringLiteral("sparks_level_views"),
            [] {
                auto *box = new QWidget;
                auto *column = new QVBoxLayout(box);
                column->addWidget(new LevelProgress(75, sparks::defaultLadder()));
                QList<SparksLevelConfig> configs = ownLadder();
                configs[2].roleId = QStringLiteral("r-mods");
                // The long role name shows how the chip copes with little room, and the callback,
                // though it does nothing, brings the edit button into the picture.
                column->addWidget(new SparksLevelLadder(
                    configs, {{QStringLiteral("r-mods"), levelRole("r-mods", "Moderators of the realm", "#3366FF")}},
                    [] {}));
                return box;
            },
            QSize(460, 420));
    }
};

VEBRIN_TEST(TestLevelViews)
#include "level_views_test.moc"
