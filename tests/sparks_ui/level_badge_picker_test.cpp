// The badge picker of one supporter level: the default icon of a level, the default icon or colour
// stored as the empty key, which names let Done go, and the whole road by keyboard from the levels
// editor's badge cell to the row it changes; its look in both palettes.
#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/sparks/level_rules.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/level_badge_picker.h"
#include "features/sparks/levels_editor.h"
#include "screens.h"
#include "test_registry.h"

namespace {

// Finds a button anywhere below the picker by its object name. A name that matches nothing gives
// null, and the tests use the result at once, so the names passed here must follow the picker's
// own naming: the prefix, then the icon key or the colour's hex digits without the hash.
QAbstractButton *choice(QWidget &picker, const QString &name)
{
    return picker.findChild<QAbstractButton *>(name);
}

// Returns the picker on show under the editor, or null when there is none. A closed picker that is
// still a child is skipped, so the same call can be polled both for the opening and for the
// closing.
SparksLevelBadgePicker *openPicker(QWidget &editor)
{
    const auto pickers = editor.findChildren<SparksLevelBadgePicker *>();
    for (SparksLevelBadgePicker *p : pickers)
        if (p->isVisible())
            return p;
    return nullptr;
}

} // namespace

// Each test builds its own picker or editor, so no state passes from one to the next. Qt Test
// pairs a slot with the `_data` slot of the same name and runs it once per row.
class TestSparksLevelBadgePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultIcon_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("key");
        QTest::newRow("level 1") << 1 << "spark";
        QTest::newRow("level 3") << 3 << "medal";
        QTest::newRow("level 4 shares level 3's") << 4 << "medal";
        QTest::newRow("level 8") << 8 << "flame";
    }
    // Levels count from 1 and the ladder from 0: the row for level 4 reads entry 3 and expects
    // "medal".
    void defaultIcon()
    {
        QFETCH(int, level);
        QFETCH(QString, key);
        QCOMPARE(sparks::defaultIconKey(sparks::defaultLadder()[level - 1]), key);
    }

    // The level's own icon or colour is stored as the empty key; the default action empties all.
    void defaultsStoreEmptyKeys()
    {
        // Starts level 4 with a colour, icon and name of its own, so that each later return to an
        // empty key is a real change.
        SparksLevelBadgePicker picker(4, {QStringLiteral("#60A5FA"), QStringLiteral("rocket"), QStringLiteral("Owl")});
        picker.show();
        // Every icon and colour has a place of its own in the picker's rows.
        for (const char *prefix : {"sparks_level_icon_", "sparks_level_color_"}) {
            // Two buttons on the same spot would collapse into one entry, leaving fewer places
            // than buttons. Positions are mapped to the picker because a button's own coordinates
            // are relative to its direct parent.
            QSet<QPair<int, int>> places;
            const auto boxes = picker.findChildren<QAbstractButton *>(QRegularExpression(QLatin1String(prefix)));
            for (const QAbstractButton *b : boxes)
                places.insert({b->mapTo(&picker, QPoint()).x(), b->mapTo(&picker, QPoint()).y()});
            QCOMPARE(places.size(), boxes.size());
            QCOMPARE(boxes.size(), qsizetype(QLatin1String(prefix).endsWith(QLatin1String("icon_")) ? 32 : 16));
        }
        QVERIFY(choice(picker, QStringLiteral("sparks_level_icon_rocket"))->isChecked());
        QVERIFY(choice(picker, QStringLiteral("sparks_level_color_60A5FA"))->isChecked());
        // The stored key and the icon name drawn for it differ: "rocket" is previewed as
        // "rocket_launch".
        QCOMPARE(picker.previewed().icon, QStringLiteral("rocket_launch"));

        // Medal is level 4's default, so picking it stores an empty key, yet its button must still
        // show as checked and the rocket's must let go.
        QTest::mouseClick(choice(picker, QStringLiteral("sparks_level_icon_medal")), Qt::LeftButton);
        QCOMPARE(picker.picked().icon, QString());
        QVERIFY(choice(picker, QStringLiteral("sparks_level_icon_medal"))->isChecked());
        QVERIFY(!choice(picker, QStringLiteral("sparks_level_icon_rocket"))->isChecked());
        QTest::mouseClick(choice(picker, QStringLiteral("sparks_level_color_C7D0DC")), Qt::LeftButton);
        QCOMPARE(picker.picked().color, QString());
        // The pick is empty, but the preview resolves it to the colour of ladder entry 3, which is
        // level 4.
        QCOMPARE(picker.previewed().color, sparks::defaultLadder()[3].color);

        // Moves off the defaults first, so the default action has an icon, a colour and the
        // untouched name to clear.
        QTest::mouseClick(choice(picker, QStringLiteral("sparks_level_icon_heart")), Qt::LeftButton);
        QTest::mouseClick(choice(picker, QStringLiteral("sparks_level_color_F472B6")), Qt::LeftButton);
        QCOMPARE(picker.picked(),
                 (SparksBadgeChoice{QStringLiteral("#F472B6"), QStringLiteral("heart"), QStringLiteral("Owl")}));
        QTest::mouseClick(picker.findChild<QPushButton *>(QStringLiteral("sparks_level_badge_default")),
                          Qt::LeftButton);
        QCOMPARE(picker.picked(), SparksBadgeChoice{});
        QVERIFY(picker.isVisible()); // the default action keeps the picker open
        QCOMPARE(picker.previewed().name(), sparks::defaultLadder()[3].name());
    }

    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("saved");
        QString emoji;
        // Each emoji takes two UTF-16 units, so this name is 48 units long and still passes: the
        // limit of 24 is not counted in QString units.
        for (int i = 0; i < 24; ++i)
            emoji += QString::fromUcs4(U"\U0001F525");
        QTest::newRow("24 emoji") << emoji << true << emoji;
        QTest::newRow("25 letters") << QString(25, u'a') << false << QString();
        QTest::newRow("a zero-width space") << QStringLiteral("Owl\u200Bs") << false << QString();
        // The joiner is as invisible as the zero-width space of the row above, but it is accepted
        // here, where it binds emoji together, and must be saved unchanged.
        QTest::newRow("a family joined by ZWJ")
            << QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467") << true
            << QString::fromUcs4(U"\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // Blank text is valid and saved as the empty name, not as four spaces.
        QTest::newRow("only spaces: the default name") << QStringLiteral("    ") << true << QString();
    }
    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, ok);
        QFETCH(QString, saved);
        SparksLevelBadgePicker picker(2, {});
        picker.show();
        auto *field = picker.findChild<QLineEdit *>(QStringLiteral("sparks_level_badge_name"));
        field->setFocus();
        // Typed as one key press carrying the text: keyClicks takes Latin-1 only.
        QTest::sendKeyEvent(QTest::Press, field, Qt::Key_unknown, name, Qt::NoModifier);
        // The field keeps the text whole, even 25 letters: a name that is too long is reported
        // rather than cut.
        QCOMPARE(field->text(), name);
        auto *done = picker.findChild<QPushButton *>(QStringLiteral("sparks_level_badge_done"));
        QCOMPARE(done->isEnabled(), ok);
        QCOMPARE(picker.nameError().isEmpty(), ok);
        if (!ok) {
            // The message names the level by its default name, ladder entry 1 for level 2, not by
            // the rejected text.
            QCOMPARE(picker.nameError(), i18n::trArgs(QStringLiteral("sparks_levels_name_bad"),
                                                      {{QStringLiteral("name"), sparks::defaultLadder()[1].name()},
                                                       {QStringLiteral("max"), "24"}}));
            // Return in the field must not get round the disabled Done button: the picker stays
            // open and has no result.
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(picker.isVisible() && !picker.result());
            return;
        }
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_VERIFY(!picker.isVisible());
        // Checked before the result is dereferenced below; a failed QVERIFY leaves the test here.
        QVERIFY(picker.result());
        QCOMPARE(picker.result()->name, saved);
    }

    // From the editor's badge cell to the saved row, by keyboard alone; Escape leaves a row as it was.
    void fromTheEditorByKeyboard()
    {
        SparksLevelsEditor editor(nullptr, nullptr, QStringLiteral("s1"), {}, {});
        editor.show();
        editor.activateWindow();
        // Widgets only get keyboard focus in an active window, and the steps below rely on
        // setFocus.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        for (int level = 1; level <= sparks::kLevelCount; ++level)
            QCOMPARE(editor.badgeCell(level)->accessibleName(), sparks::defaultLadder()[level - 1].name());
        QAbstractButton *cell = editor.badgeCell(4);
        QCOMPARE(cell->objectName(), QStringLiteral("sparks_level_badge_4"));
        cell->setFocus();
        QTest::keyClick(cell, Qt::Key_Space);
        SparksLevelBadgePicker *picker = nullptr;
        // The assignment sits inside the polled condition, so the pointer is set by the same check
        // that ends the wait.
        QTRY_VERIFY((picker = openPicker(editor)));
        QCOMPARE(picker->windowTitle(), i18n::trArgs(QStringLiteral("sparks_level_badge_title"),
                                                     {{QStringLiteral("name"), sparks::defaultLadder()[3].name()}}));
        auto *field = picker->findChild<QLineEdit *>(QStringLiteral("sparks_level_badge_name"));
        field->setFocus();
        // The outer spaces are typed on purpose: the preview, and later the saved row, must hold
        // "Night Owl" with only the inner space kept.
        QTest::keyClicks(field, QStringLiteral(" Night Owl "));
        QCOMPARE(picker->previewed().name(), QStringLiteral("Night Owl"));
        QAbstractButton *rocket = choice(*picker, QStringLiteral("sparks_level_icon_rocket"));
        rocket->setFocus();
        QTest::keyClick(rocket, Qt::Key_Space);
        QAbstractButton *blue = choice(*picker, QStringLiteral("sparks_level_color_60A5FA"));
        blue->setFocus();
        QTest::keyClick(blue, Qt::Key_Space);
        QCOMPARE(picker->previewed().icon, QStringLiteral("rocket_launch"));
        QAbstractButton *done = picker->findChild<QPushButton *>(QStringLiteral("sparks_level_badge_done"));
        done->setFocus();
        QTest::keyClick(done, Qt::Key_Space);
        // The old pointer is not used after this wait; it is set anew when the picker opens again.
        QTRY_VERIFY(!openPicker(editor));
        QTRY_COMPARE(editor.editedLevels().at(3).name, QStringLiteral("Night Owl"));
        // A copy of the whole row, kept to compare against after the Escape below. Index 3 is
        // level 4.
        const SparksLevelConfig row = editor.editedLevels().at(3);
        QCOMPARE(row.icon, QStringLiteral("rocket"));
        QCOMPARE(row.color, QStringLiteral("#60A5FA"));
        QCOMPARE(cell->accessibleName(), QStringLiteral("Night Owl"));

        // Opened again and left with Escape: the row keeps its badge.
        cell->setFocus();
        QTest::keyClick(cell, Qt::Key_Space);
        QTRY_VERIFY((picker = openPicker(editor)));
        // The reopened picker starts from the row's saved badge, not from the level's defaults.
        QCOMPARE(picker->picked().icon, QStringLiteral("rocket"));
        QTest::keyClick(picker->findChild<QLineEdit *>(QStringLiteral("sparks_level_badge_name")), Qt::Key_Escape);
        QTRY_VERIFY(!openPicker(editor));
        // Compares the full row, so a change to any field it compares would show, not just one to
        // the icon.
        QCOMPARE(editor.editedLevels().at(3), row);
    }

    void looks()
    {
        // Takes a function that builds the picker rather than a finished one, so each call yields
        // a new widget with the same badge.
        testsupport::saveScreens(QStringLiteral("sparks-level-badge-picker"), [] {
            auto *picker = new SparksLevelBadgePicker(
                6, {QStringLiteral("#C084FC"), QStringLiteral("rocket"), QStringLiteral("Night Owls")});
            return picker;
        });
    }
};

// The Q_OBJECT class is defined in a .cpp, so its moc output is included below, after the full
// class definition.
VEBRIN_TEST(TestSparksLevelBadgePicker)
#include "level_badge_picker_test.moc"
