// The picker's table of sources: order and replacement by id, screens only, and the selection
// that removal, relisting and preselection leave.
#include <QtTest>

#include "core/screen_share/source_table.h"
#include "test_registry.h"

using namespace screen_share;

namespace {

// "s:<id>" is a screen, "w:<id>" a window; a second ":" part is the name.
media::DesktopSourcePtr sourceOf(const QString &spec)
{
    // "s:a:Again" splits into type, id and name. split() gives at least one part even for an empty
    // text, so parts[0] exists; the later parts are read with value(), which allows them to be
    // missing.
    const QStringList parts = spec.split(QLatin1Char(':'));
    auto s = std::make_shared<media::DesktopCapturerSourceNative>();
    s->type = parts[0] == QLatin1String("w") ? media::DesktopSourceType::window : media::DesktopSourceType::screen;
    s->id = parts.value(1);
    // A spec without a name uses its id, so the id has to be set first: "s:a" is listed as a=a.
    s->name = parts.value(2, s->id);
    return s;
}

// Steps: "list a b ..." replaces the table, "put x", "remove id", "select id", "pre id".
void run(ScreenSourceTable &table, const QStringList &steps)
{
    for (const QString &step : steps) {
        QStringList words = step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // takeFirst() needs a non-empty list, so a step must hold at least one word. Afterwards
        // words holds just the arguments.
        const QString verb = words.takeFirst();
        if (verb == QLatin1String("list")) {
            QList<media::DesktopSourcePtr> sources;
            for (const QString &w : words)
                sources << sourceOf(w);
            table.replaceAll(sources);
        } else if (verb == QLatin1String("put")) {
            table.put(sourceOf(words.value(0)));
        } else if (verb == QLatin1String("remove")) {
            table.remove(words.value(0));
        } else if (verb == QLatin1String("select")) {
            table.select(words.value(0));
        } else {
            // "pre" is handled by this last branch without being compared, so a new verb needs its
            // own branch above.
            table.preselect(words.value(0));
        }
    }
}

} // namespace

// Each row is a small script run on a new table. The state after the last step is all that is
// compared, so a rule about an earlier step has to show in the end result.
class TestSourceTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void steps_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("screens");  // id=name of each listed screen, in order
        QTest::addColumn<QString>("selected"); // "" for none
        QTest::newRow("windows are not listed") << QStringList{"list s:a w:b s:c"} << "a=a c=c"
                                                << "";
        // An id already in the table is updated where it stands: a gets its new name and remains
        // before b.
        QTest::newRow("a repeated id keeps its place with the later data")
            << QStringList{"list s:a s:b", "put s:a:Again"} << "a=Again b=b"
            << "";
        // The same rule holds within one listing: the second s:a renames the first and adds no
        // third entry.
        QTest::newRow("a repeated id inside one listing") << QStringList{"list s:a s:b s:a:Late"} << "a=Late b=b"
                                                          << "";
        // The choice becomes empty and does not move on to the remaining b.
        QTest::newRow("removing the chosen one clears the choice")
            << QStringList{"list s:a s:b", "select a", "remove a"} << "b=b"
            << "";
        QTest::newRow("removing another keeps the choice")
            << QStringList{"list s:a s:b", "select a", "remove b"} << "a=a"
            << "a";
        QTest::newRow("an unknown id selects nothing") << QStringList{"list s:a", "select z"} << "a=a"
                                                       << "";
        QTest::newRow("preselect a listed screen") << QStringList{"list s:a s:b", "pre b"} << "a=a b=b"
                                                   << "b";
        QTest::newRow("preselect never replaces a choice")
            << QStringList{"list s:a s:b", "select a", "pre b"} << "a=a b=b"
            << "a";
        // The window was not taken into the table, so its id cannot be preselected either.
        QTest::newRow("preselect no window") << QStringList{"list s:a w:b", "pre b"} << "a=a"
                                             << "";
        QTest::newRow("preselect nothing unlisted") << QStringList{"list s:a", "pre q"} << "a=a"
                                                    << "";
        // b moves from second to first place and stays chosen, so the choice follows the id and
        // not the position.
        QTest::newRow("a relisting keeps a listed choice")
            << QStringList{"list s:a s:b", "select b", "list s:b s:c"} << "b=b c=c"
            << "b";
        // The closing "pre a" is the proof: preselection does not replace a choice, so a can be
        // chosen here just because the relisting had cleared b.
        QTest::newRow("a relisting without the choice drops it")
            << QStringList{"list s:a s:b", "select b", "list s:a", "pre a"} << "a=a"
            << "a";
    }
    void steps()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, screens);
        QFETCH(QString, selected);
        ScreenSourceTable table;
        run(table, steps);
        QStringList shown;
        for (const auto &s : table.screens())
            shown << s->id + QLatin1Char('=') + s->name;
        QCOMPARE(shown.join(QLatin1Char(' ')), screens);
        // selected() may be null, which the table writes as an empty text.
        QCOMPARE(table.selected() ? table.selected()->id : QString(), selected);
    }
};

VEBRIN_TEST(TestSourceTable)
#include "source_table_test.moc"
