// The rhythm ride's song picker offscreen: the featured songs in runs of one style, a tap on a
// row chooses it, covers preview from a third of a long song and stop after 20 s, the page hears
// each change once, dropped and chosen files are checked for type and size.
#include <QtTest>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "core/activities/fake_game_server.h"
#include "core/l10n/translations.h"
#include "features/voice/activities/tivro_dash/tivro_dash_picker.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_registry.h"

using namespace activities;
using tivro_dash_view::TivroDashPickerDialog;

namespace {

// Stands in for real playback by writing calls into a log, so a test can check their order and
// start positions. The log is borrowed from the rig, so it must outlive each player made on it.
class FakePreviewPlayer final : public TivroDashPreviewPlayer
{
public:
    explicit FakePreviewPlayer(QStringList *log) : m_log(log) {}
    QCoro::Task<> play(QString url, qint64 positionMs) override
    {
        *m_log << QStringLiteral("play %1 %2").arg(url.section(QLatin1Char('/'), -1)).arg(positionMs);
        // Matches song "c" of library(). Thrown inside a coroutine, the error is kept in the task
        // and reaches the caller when it awaits.
        if (url.endsWith(QLatin1String("broken")))
            throw std::runtime_error("cannot open");
        // Makes this function a coroutine; with no co_return the body would be a plain function
        // that has to return a task itself.
        co_return;
    }
    void stop() override { *m_log << QStringLiteral("stop"); }

private:
    QStringList *m_log;
};

// The tests lean on the differences between these songs: "b" lasts 90000 ms, "c" has a url the
// fake player refuses, "d" has no level, and "b" and "e" carry a genre and a bpm. The order counts
// as well, as pictures() takes "b" by its index 1.
Json library()
{
    // One literal per line: moc reads raw strings only within a line.
    return Json::parse(
        std::string(R"({"data":[)") +
        R"({"id":"a","title":"Alpha","url":"http://game.test/a","level":2,"durationMs":60000},)"
        R"({"id":"b","title":"Beta","url":"http://game.test/b","level":6,"durationMs":90000,)"
        R"("genre":"synth","bpm":87.5},)"
        R"({"id":"c","title":"Gamma","url":"http://game.test/broken","level":3},)"
        R"({"id":"d","title":"Delta","url":"http://game.test/d"},)"
        R"({"id":"e","title":"Echo","url":"http://game.test/e","level":9,"genre":"house","bpm":120.0}]})");
}

struct PickerRig
{
    // `fail` makes the library request end in an error, `hold` keeps its answer back until the
    // gate is completed. Both are set up before the dialog exists, so its first request already
    // meets them.
    explicit PickerRig(bool fail = false, bool hold = false)
    {
        if (hold)
            server.gate = &gate;
        if (fail)
            server.fail(std::runtime_error("down"));
        else
            server.reply(library());
        // The dependencies point at this rig's timers and log, so a rig has to stay at one address
        // while its dialog lives.
        tivro_dash_view::PickerDeps deps{
            TivroDashApi(server.server()), &timers, [this] { return std::make_unique<FakePreviewPlayer>(&log); }, {}};
        dialog = std::make_unique<TivroDashPickerDialog>(std::move(deps), [this](bool on) { told << on; });
        // Lets the dialog count as visible, which files() checks, while no window appears on the
        // desktop.
        dialog->setAttribute(Qt::WA_DontShowOnScreen);
    }
    // QDialog::open() returns at once, so the wait runs the event loop until loading ends. A
    // failed library also ends it: true means "no longer loading", not "songs are there".
    bool open()
    {
        dialog->open();
        return QTest::qWaitFor([this] { return !dialog->loading(); });
    }
    template <typename T> T *find(const QString &name) const { return dialog->findChild<T *>(name); }
    // The wait runs the event loop, so the button is looked up again for the click rather than
    // kept as a pointer. QTRY_VERIFY leaves with a bare return, hence a void helper.
    void tapCover(const char *id)
    {
        QTRY_VERIFY(find<QToolButton>(QStringLiteral("tivrodash_preview_") + QLatin1String(id)));
        QTest::mouseClick(find<QToolButton>(QStringLiteral("tivrodash_preview_") + QLatin1String(id)), Qt::LeftButton);
    }

    testsupport::ManualTimers timers;
    async::CompletionSignal gate;
    testsupport::FakeGameServer server;
    // Before the dialog: it tells the page it stopped as it goes.
    QStringList log;
    QList<bool> told;
    // Declared last and so destroyed first, while the timers and the server it was built on still
    // exist.
    std::unique_ptr<TivroDashPickerDialog> dialog;
};

} // namespace

class TestTivroDashPicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rows_and_choosing()
    {
        PickerRig rig;
        QVERIFY(rig.open());
        for (const char *id : {"a", "b", "c", "d", "e"})
            QVERIFY(rig.find<QWidget>(QStringLiteral("tivrodash_track_row_") + QLatin1String(id)));
        QVERIFY(rig.find<QLabel>(QStringLiteral("tivrodash_level_e")));
        QVERIFY(!rig.find<QLabel>(QStringLiteral("tivrodash_level_d"))); // no level, no meter
        QPushButton *beta = rig.find<QPushButton>(QStringLiteral("tivrodash_track_b"));
        QVERIFY(beta->text().contains(QStringLiteral("synth \u00b7 87.5")));
        QTest::mouseClick(beta, Qt::LeftButton);
        QCOMPARE(rig.dialog->result(), int(QDialog::Accepted));
        // Checked before the next line dereferences the optional. std::get there also proves the
        // kind of choice, since it throws when the variant holds a file.
        QVERIFY(rig.dialog->choice());
        QCOMPARE(std::get<TivroDashLibraryTrack>(*rig.dialog->choice()).id, QStringLiteral("b"));
    }

    // 125000 ms is 125 s, shown as 2:05, and 61000 ms is 1:01 with the seconds padded to two
    // digits. A missing field takes its separator with it.
    void captions_data()
    {
        QTest::addColumn<QString>("track");
        QTest::addColumn<QString>("caption");
        QTest::newRow("length") << R"({"durationMs":125000})"
                                << "2:05";
        QTest::newRow("artist, licence, length") << R"({"artist":"Ann","licence":"cc-by","durationMs":61000})"
                                                 << "Ann \u00b7 CC-BY \u00b7 1:01";
        // The artist is given but does not appear: genre and tempo take its place. The tempo 120.0
        // loses its decimal, while 87.5 in the next row keeps it.
        QTest::newRow("whole bpm") << R"({"genre":"house","bpm":120.0,"artist":"Ann"})"
                                   << "house \u00b7 120 BPM";
        QTest::newRow("half bpm") << R"({"genre":"synth","bpm":87.5})"
                                  << "synth \u00b7 87.5 BPM";
    }
    void captions()
    {
        QFETCH(QString, track);
        QFETCH(QString, caption);
        // These objects have no id, title or url, so the parser has to accept a track without
        // them.
        const auto t = TivroDashLibraryTrack::fromJson(Json::parse(track.toStdString()));
        QVERIFY(t);
        QCOMPARE(tivro_dash_view::trackCaption(*t), caption);
    }

    // One rig runs through the whole sequence and `told` is never cleared, so each comparison
    // covers the full history up to that point.
    void previews()
    {
        PickerRig rig;
        QVERIFY(rig.open());
        rig.tapCover("a"); // 60 s: from its start
        // starting() is also false when idle, so previewing() is needed to tell a running preview
        // from none.
        QTRY_VERIFY(!rig.dialog->previews().starting() && rig.dialog->previews().previewing());
        rig.tapCover("b"); // 90 s: from 30 s, and the page hears no stop in between
        QTRY_COMPARE(rig.log.last(), QStringLiteral("play b 30000"));
        QTRY_VERIFY(!rig.dialog->previews().starting());
        QCOMPARE(rig.told, (QList<bool>{true}));
        rig.tapCover("b"); // the playing one: a stop
        // Read right after the click with no wait: stopping has to reach the page within the click
        // itself.
        QCOMPARE(rig.told, (QList<bool>{true, false}));
        QVERIFY(!rig.dialog->previews().previewing());

        rig.tapCover("e");
        QTRY_VERIFY(!rig.dialog->previews().starting() && rig.dialog->previews().previewing());
        // fire() reports whether a timer of that length was waiting, so this also proves the limit
        // was armed.
        QVERIFY(rig.timers.fire(TivroDashPreviews::kLongest)); // 20 s played
        QVERIFY(!rig.dialog->previews().previewing());
        QCOMPARE(rig.told, (QList<bool>{true, false, true, false}));

        rig.tapCover("c"); // cannot start: back to idle, the page hears it
        QTRY_COMPARE(rig.told, (QList<bool>{true, false, true, false, true, false}));
        QVERIFY(!rig.dialog->previews().previewing());

        rig.tapCover("a");
        QTRY_VERIFY(rig.dialog->previews().previewing() && !rig.dialog->previews().starting());
        rig.dialog->reject(); // closing stops it
        QCOMPARE(rig.told.last(), false);
        QCOMPARE(rig.log.last(), QStringLiteral("stop"));
    }

    // "take" has no extension and passes by its type, "big.mp3" has no type and passes by its
    // name. The size limit is inclusive: 26214400 is 25 x 1024 x 1024.
    void files_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("types");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("error"); // "" when the dialog closes with the first file
        QTest::newRow("two files, the first taken")
            << QStringList{"take", "notes.txt"} << QStringList{"audio/ogg", "text/plain"} << qint64(10) << "";
        QTest::newRow("not audio") << QStringList{"notes.txt"} << QStringList{"text/plain"} << qint64(10) << "format";
        QTest::newRow("at the limit") << QStringList{"big.mp3"} << QStringList{""} << qint64(26214400) << "";
        QTest::newRow("one byte more") << QStringList{"big.mp3"} << QStringList{""} << qint64(26214401) << "too_big";
    }
    void files()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, types);
        QFETCH(qint64, bytes);
        QFETCH(QString, error);
        PickerRig rig;
        QVERIFY(rig.open());
        DroppedFiles files;
        // `types` is read with the index of `names`, so a row needs both lists equally long. An
        // empty type becomes nullopt, a file that came without one.
        for (int i = 0; i < names.size(); ++i)
            files.append(DroppedFile{QByteArray(bytes, 'x'), names[i],
                                     types[i].isEmpty() ? std::nullopt : std::optional(types[i])});
        rig.dialog->dropped(files);
        if (error.isEmpty()) {
            QCOMPARE(rig.dialog->result(), int(QDialog::Accepted));
            QCOMPARE(std::get<TivroDashFileChoice>(*rig.dialog->choice()).name, names.first());
        } else {
            QVERIFY(rig.dialog->isVisible());
            QCOMPARE(rig.dialog->error().value_or(QString()), error);
            QLabel *shown = rig.find<QLabel>(QStringLiteral("tivrodash_error"));
            QVERIFY(shown && !shown->isHidden());
            // error() holds a short key; the label shows the translation of "tivrodash_error_"
            // plus that key.
            QCOMPARE(shown->text(), i18n::tr(QStringLiteral("tivrodash_error_") + error));
        }
    }

    // A library error must not block the way through a file: the drop is still accepted, here
    // judged by the name alone.
    void library_failure_keeps_files()
    {
        PickerRig rig(true);
        QVERIFY(rig.open());
        QCOMPARE(rig.dialog->error().value_or(QString()), QStringLiteral("library_failed"));
        QVERIFY(rig.find<QLabel>(QStringLiteral("tivrodash_library_empty")));
        rig.dialog->dropped({DroppedFile{QByteArray("ogg"), QStringLiteral("song.ogg"), std::nullopt}});
        QCOMPARE(rig.dialog->result(), int(QDialog::Accepted));
    }

    // The picker loading, with its list (one song previewing) and with the library's error.
    void pictures_data()
    {
        QTest::addColumn<int>("state"); // 0 loading, 1 list, 2 error
        QTest::newRow("loading") << 0;
        QTest::newRow("list") << 1;
        QTest::newRow("error") << 2;
    }
    void pictures()
    {
        QFETCH(int, state);
        // Outlives the saveScreens() call because the released dialogs still refer to their rig's
        // timers and log. Holding rigs by pointer keeps their addresses when the vector grows.
        std::vector<std::unique_ptr<PickerRig>> rigs;
        const auto shots = testsupport::saveScreens(
            QStringLiteral("tivrodash_picker_") + QString::fromLatin1(QTest::currentDataTag()),
            [&]() -> QWidget * {
                rigs.push_back(std::make_unique<PickerRig>(state == 2, state == 0));
                PickerRig &rig = *rigs.back();
                // In state 0 the condition holds at once, as the held library would never finish
                // loading. Failures only warn here: QVERIFY's bare return does not fit a lambda
                // that returns a widget.
                if (!QTest::qWaitFor([&] { return state == 0 || !rig.dialog->loading(); }))
                    qWarning("the library did not load");
                if (state == 1) {
                    rig.dialog->previews().toggle(*TivroDashLibraryTrack::fromJson(library()["data"][1]));
                    if (!QTest::qWaitFor([&] { return !rig.dialog->previews().starting(); }))
                        qWarning("the preview did not start");
                }
                return rig.dialog.release();
            },
            QSize(420, 560));
        QVERIFY(!shots.dark.isNull() && !shots.light.isNull());
        // A pixel near the corner has to differ between the two pictures, which shows that the
        // theme reached the dialog.
        QVERIFY(shots.dark.pixel(5, 5) != shots.light.pixel(5, 5));
        // A library still loading gets its answer, so nothing is left waiting on it.
        for (const std::unique_ptr<PickerRig> &rig : rigs) {
            rig->gate.complete();
            QTRY_COMPARE(rig->server.answered, int(rig->server.sent.size()));
        }
    }
};

VEBRIN_TEST(TestTivroDashPicker)
#include "tivro_dash_picker_test.moc"
