// The screen picker on a scripted capturer and manual timers, clicked offscreen: listing,
// preselection, choosing and losing a choice, refreshes, failures and the ways it closes.
#include <QtTest>

#include <QPushButton>

#include "core/l10n/translations.h"
#include "core/media/plugin/desktop_capture.h"
#include "features/screen_share/share_options_panel.h"
#include "features/screen_share/source_picker.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/tips/loaders.h"
#include "log_capture.h"
#include "manual_timers.h"
#include "media_plugin/scripted_half.h"
#include "screens.h"
#include "test_registry.h"

using namespace std::chrono_literals;
using screen_share::ScreenSelectMode;

namespace {

// One source in the shape the scripted capturer replies with. The same map becomes an added-source
// event once an "event" key is put in, as chooseAndLose does.
Json screenMap(const char *id, const char *name, const char *type = "screen")
{
    return Json{{"id", id}, {"name", name}, {"type", type}, {"thumbnailSize", Json{{"width", 160}, {"height", 90}}}};
}

// A picker over a scripted capturer; what it closed with is kept.
struct PickerRun
{
    // The timers and the plugin are what the picker runs on. The destructor's body deletes the
    // picker before these members are destroyed.
    testsupport::ManualTimers timers;
    testsupport::ScriptedPlugin plugin;
    QPointer<ScreenSourcePicker> picker;
    // The outer optional is empty until the picker calls back; the inner one is empty when it
    // closed without a choice.
    std::shared_ptr<std::optional<std::optional<ScreenSourcePicker::Selection>>> result =
        std::make_shared<std::optional<std::optional<ScreenSourcePicker::Selection>>>();

    explicit PickerRun(Json sources, ScreenSelectMode mode = ScreenSelectMode::start,
                       std::optional<QString> initial = std::nullopt)
    {
        // The answers are in place before the picker exists. Listing starts only when a test fires
        // the first timer, so a test can still replace an answer with a failure or hold it back
        // after construction.
        plugin.half->answer(QStringLiteral("getDesktopSources"), Json{{"sources", std::move(sources)}});
        plugin.half->answer(QStringLiteral("updateDesktopSources"), Json{{"result", true}});
        auto kept = result;
        picker = new ScreenSourcePicker(plugin->desktopCapturer(), timers, {ScreenShareOptions(), mode, initial},
                                        [kept](std::optional<ScreenSourcePicker::Selection> s) { *kept = s; });
        // A closed picker may be deleted once events run, so code that touches it after closing
        // has to check the QPointer first.
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->resize(900, 640);
        picker->show();
    }
    ~PickerRun() { delete picker.data(); }

    // The 100 ms start, then the listing's reply.
    void list()
    {
        QVERIFY(timers.fire(ScreenSourcePicker::kFirstListing));
        // Firing the timer only sends the request. The reply comes through the event loop, and
        // loading ends when it has been handled, whether it succeeded or failed.
        QTRY_VERIFY(!picker->isLoading());
    }
    // Plays an event from the capturer on the global channel. The tests call drain() afterwards so
    // that the picker has handled it before they look.
    void event(Json e) { plugin.half->event(QLatin1String(media::channels::kGlobal), e); }
    void tap(QAbstractButton *b)
    {
        // Tiles are looked up by id and can be null, so that ends the tap here instead of crashing
        // on the size below.
        QVERIFY(b);
        // Halfway across and a third of the way down: on a button 200 by 150 that is (100, 50).
        const QPoint at(b->width() / 2, b->height() / 3);
        QTest::mouseMove(b, at);
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
    }
    // Walks the picker's table and names the tile of each entry, "source_" and the id. An entry
    // without a tile gives "?", so a table and a view that disagree fail the comparison.
    QStringList tiles() const
    {
        QStringList out;
        for (const auto &s : picker->table().screens())
            out << (picker->tile(s->id) ? picker->tile(s->id)->objectName() : QStringLiteral("?"));
        return out;
    }
};

} // namespace

class TestSourcePicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Nothing offered: the spinner and the text while loading, then the text alone.
    void noScreens()
    {
        PickerRun run(Json::array());
        QVERIFY(run.picker->isLoading());
        QVERIFY(run.picker->findChild<CustomLoader *>()->isVisible());
        QVERIFY(!run.picker->confirmButton()->isEnabled());
        // In place before the listing runs, or its log line would be missed.
        testsupport::LogCapture log;
        run.list();
        QVERIFY(!run.picker->isLoading());
        QVERIFY(!run.picker->findChild<CustomLoader *>()->isVisible());
        const QList<KitText *> texts = run.picker->findChildren<KitText *>();
        // Visibility counts as well as the text, since a hidden label would also be found among
        // the children.
        QVERIFY(std::ranges::any_of(texts, [](KitText *t) {
            return t->isVisible() && t->text() == i18n::tr(QStringLiteral("screen_share_no_sources"));
        }));
        QVERIFY(!run.picker->confirmButton()->isEnabled());
        QVERIFY(log.contains(QStringLiteral("[ScreenShare] getSources(screen) -> 0 source(s), 0 of a game")));
        // Only screens are asked for; windows are not part of the request.
        QCOMPARE(json::dump(run.plugin.half->last(QStringLiteral("getDesktopSources"))),
                 QByteArray(R"({"types":["screen"]})"));
    }

    // The confirm button follows the choice; a removed choice takes it away again; confirming
    // hands over the chosen screen with the working options.
    void chooseAndLose()
    {
        // The reply holds a window although only screens were requested. It must not get a tile,
        // so two are expected and not three.
        PickerRun run(Json::array(
            {screenMap("screen:0", "Left"), screenMap("screen:1", "Right"), screenMap("win:7", "Editor", "window")}));
        run.list();
        QCOMPARE(run.tiles(), (QStringList{"source_screen:0", "source_screen:1"}));
        QVERIFY(!run.picker->confirmButton()->isEnabled());
        run.tap(run.picker->tile(QStringLiteral("screen:1")));
        QVERIFY(run.picker->tile(QStringLiteral("screen:1"))->isSelected());
        QVERIFY(run.picker->confirmButton()->isEnabled());
        // Choosing another screen takes the selection from the first: there is one choice at a
        // time.
        run.tap(run.picker->tile(QStringLiteral("screen:0")));
        QVERIFY(!run.picker->tile(QStringLiteral("screen:1"))->isSelected());
        QVERIFY(run.picker->tile(QStringLiteral("screen:0"))->isSelected());

        // The chosen screen goes away. The choice must not jump to the one that is left, so
        // nothing is selected and confirm is off again.
        run.event(Json{{"event", "desktopSourceRemoved"}, {"id", "screen:0"}});
        testsupport::drain();
        QCOMPARE(run.tiles(), (QStringList{"source_screen:1"}));
        QVERIFY(!run.picker->table().selected());
        QVERIFY(!run.picker->confirmButton()->isEnabled());

        // The event carries the source's fields next to the event name, not nested under a key.
        Json again = screenMap("screen:2", "Projector");
        again["event"] = "desktopSourceAdded";
        run.event(again);
        testsupport::drain();
        QCOMPARE(run.tiles(), (QStringList{"source_screen:1", "source_screen:2"}));

        // An edit in the panel is the working copy; confirming hands it over.
        auto *fps = run.picker->optionsPanel()->findChild<SegmentedTabs *>(QStringLiteral("ss_fps"));
        // Segment 0 is 15 fps, which has to come back in the confirmed options below.
        run.tap(fps->segment(0));
        run.tap(run.picker->tile(QStringLiteral("screen:2")));
        run.tap(run.picker->confirmButton());
        QVERIFY(run.result->has_value());
        QVERIFY(run.result->value().has_value());
        QCOMPARE(run.result->value()->source->id, QStringLiteral("screen:2"));
        QCOMPARE(run.result->value()->options.settings.maxFps, 15);
        // Confirming closes the picker, which by now is either deleted or just hidden; both are
        // fine.
        QVERIFY(!run.picker || run.picker->isHidden());
    }

    // Preselection only of a listed screen and only while nothing is chosen.
    void preselect_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("initial");
        // The id expected to be chosen after listing, or an empty string for none.
        QTest::addColumn<QString>("selected");
        QTest::newRow("manage, listed") << int(ScreenSelectMode::manage) << "screen:1"
                                        << "screen:1";
        QTest::newRow("start, listed") << int(ScreenSelectMode::start) << "screen:1"
                                       << "screen:1";
        QTest::newRow("not listed") << int(ScreenSelectMode::manage) << "screen:9"
                                    << "";
        // This id is in the reply, but as a window. It is not listed, so it cannot be preselected
        // either.
        QTest::newRow("a window") << int(ScreenSelectMode::manage) << "win:7"
                                  << "";
    }
    void preselect()
    {
        QFETCH(int, mode);
        QFETCH(QString, initial);
        QFETCH(QString, selected);
        PickerRun run(Json::array({screenMap("screen:0", "Left"), screenMap("screen:1", "Right"),
                                   screenMap("win:7", "Editor", "window")}),
                      ScreenSelectMode(mode), initial);
        run.list();
        // Null when nothing is chosen, which is turned into an empty string to match the table's
        // column.
        const auto chosen = run.picker->table().selected();
        QCOMPARE(chosen ? chosen->id : QString(), selected);
        QCOMPARE(run.picker->confirmButton()->isEnabled(), !selected.isEmpty());
        // The mode decides only the wording of the button; the rows show preselection working in
        // start and manage alike.
        QCOMPARE(run.picker->confirmButton()->text(),
                 i18n::tr(ScreenSelectMode(mode) == ScreenSelectMode::start ? QStringLiteral("screen_share_start")
                                                                            : QStringLiteral("screen_share_apply")));
    }

    // Every 3 s the capturer is asked to refresh, never twice at once; closing stops it.
    void refresh()
    {
        PickerRun run(Json::array({screenMap("screen:0", "Left")}));
        // No refresh before the first listing is in; list() is what brings the timer up.
        QCOMPARE(run.timers.activeCount(ScreenSourcePicker::kRefresh), 0);
        run.list();
        QCOMPARE(run.timers.activeCount(ScreenSourcePicker::kRefresh), 1);
        QVERIFY(run.timers.fire(ScreenSourcePicker::kRefresh));
        // Lets the reply to the first update arrive, so the second firing finds no request under
        // way and sends its own. That makes two requests for two firings.
        testsupport::drain();
        QVERIFY(run.timers.fire(ScreenSourcePicker::kRefresh));
        testsupport::drain();
        QCOMPARE(run.plugin.half->count(QStringLiteral("updateDesktopSources")), 2);
        // Still one timer after two rounds, so rounds do not pile timers up.
        QCOMPARE(run.timers.activeCount(ScreenSourcePicker::kRefresh), 1);
        run.tap(run.picker->cancelButton());
        QCOMPARE(run.timers.activeCount(ScreenSourcePicker::kRefresh), 0);
    }

    // A failed listing ends the loading with the empty text, says why, and starts no refresh.
    void listingFails()
    {
        testsupport::LogCapture log;
        PickerRun run(Json::array());
        // Replaces the empty list set in the constructor, in time because the listing has not been
        // started yet.
        run.plugin.half->fail(QStringLiteral("getDesktopSources"), QStringLiteral("no display"));
        run.list();
        QVERIFY(!run.picker->isLoading());
        QVERIFY(log.contains(QStringLiteral("[ScreenShare] getSources failed: ")));
        QCOMPARE(run.timers.activeCount(ScreenSourcePicker::kRefresh), 0);
    }

    // Cancel, the close icon and dismissing give nothing; a listing that answers after closing
    // is dropped.
    void closesWithNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close icon") << "close";
        QTest::newRow("escape") << "escape";
    }
    void closesWithNothing()
    {
        QFETCH(QString, how);
        // The held reply contains the very screen named as the initial choice, so a listing that
        // was let in late would have something to show and select.
        PickerRun run(Json::array({screenMap("screen:0", "Left")}), ScreenSelectMode::manage,
                      QStringLiteral("screen:0"));
        // Held before the timer fires, so the picker is closed while its request is still waiting
        // for an answer.
        run.plugin.half->hold(QStringLiteral("getDesktopSources"));
        QVERIFY(run.timers.fire(ScreenSourcePicker::kFirstListing));
        if (how == QLatin1String("cancel"))
            run.tap(run.picker->cancelButton());
        else if (how == QLatin1String("close"))
            run.tap(run.picker->closeButton());
        else
            QTest::keyClick(run.picker, Qt::Key_Escape);
        QVERIFY(run.result->has_value());
        QVERIFY(!run.result->value().has_value());
        // The answer arrives after closing. If the picker still exists, its table must have stayed
        // empty.
        run.plugin.half->release();
        testsupport::drain();
        if (run.picker)
            QVERIFY(run.picker->table().isEmpty());
    }

    // Loading (narrow) and listed with a choice (wide).
    void screens()
    {
        for (const bool wide : {true, false}) {
            // Declared inside the loop and ahead of the pictures, since the factory below uses the
            // plugin and the timers by reference.
            testsupport::ScriptedPlugin plugin;
            plugin.half->answer(QStringLiteral("getDesktopSources"),
                                Json{{"sources", Json::array({screenMap("screen:0", "Built-in display"),
                                                              screenMap("screen:1", "HDMI-1")})}});
            testsupport::ManualTimers timers;
            const auto shots = testsupport::saveScreens(
                wide ? QStringLiteral("share_picker") : QStringLiteral("share_picker_loading_narrow"),
                [&]() -> QWidget * {
                    auto *picker = new ScreenSourcePicker(plugin->desktopCapturer(), timers, {}, {});
                    // The narrow picker never gets its first timer fired, so it stays in the
                    // loading state for the picture.
                    if (wide) {
                        timers.fire(ScreenSourcePicker::kFirstListing);
                        // Waits up to 5 s for the listing. If it does not come, the tile is null
                        // and the click is skipped, so the picker is still returned.
                        const bool listed = QTest::qWaitFor([picker] { return !picker->isLoading(); }, 5000);
                        if (ScreenSourceTile *tile = listed ? picker->tile(QStringLiteral("screen:1")) : nullptr)
                            tile->click();
                    }
                    return picker;
                },
                wide ? QSize(900, 640) : QSize(520, 700));
            QVERIFY(shots.dark != shots.light);
        }
    }
};

VEBRIN_TEST(TestSourcePicker)
#include "source_picker_test.moc"
