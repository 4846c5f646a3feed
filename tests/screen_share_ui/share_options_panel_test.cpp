// The share options panel clicked and typed into offscreen, in both forms: what each control
// reports, what it shows for stored values off its lists, and that it never edits in place.
#include <QtTest>

#include <QComboBox>

#include "core/l10n/translations.h"
#include "features/screen_share/share_options_panel.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "kit/controls/settings/settings_row.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

using Form = ScreenShareOptionsPanel::Form;

// A panel on a host that keeps every report (and shows it back when `keeps`).
struct PanelHost
{
    // The panel takes this window as its parent, so the host has no delete of its own.
    QWidget window;
    ScreenShareOptionsPanel *panel = nullptr;
    QList<ScreenShareOptions> reports;

    // The report handler captures this, so the host must stay where it was built for as long as
    // its panel can report. With keeps off, a report is only recorded and the panel gets no
    // setOptions call in return.
    PanelHost(Form form, ScreenShareOptions options, bool keeps = true, bool cursor = true, bool sound = true)
    {
        panel = new ScreenShareOptionsPanel(
            testsupport::app().timers(), options,
            [this, keeps](const ScreenShareOptions &o) {
                // Recorded before the value is shown back. If setOptions caused a report of its
                // own, the list would grow past one entry and the size checks in the tests would
                // fail.
                reports.append(o);
                if (keeps)
                    panel->setOptions(o);
            },
            {form, cursor, sound, std::nullopt}, &window);
        window.resize(420, 640);
        panel->resize(420, 640);
        window.show();
        // Click points are worked out from widget sizes, so the window has to be up before a test
        // touches a control.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    // Matches type as well as object name: "ss_fps" is a SegmentedTabs in the compact form and a
    // QComboBox in the full one. Gives null when there is no match, which togglesShown uses to
    // prove that a control is absent.
    template <typename T> T *find(const char *name) const { return panel->findChild<T *>(QString::fromLatin1(name)); }
    // Indexes count from 0 in the order of the bar, so index 2 of "ss_resolution" is 1080p. The
    // bar must exist in the form under test, as the lookup is not checked for null.
    void tapSegment(const char *bar, int index)
    {
        SegmentButton *b = find<SegmentedTabs>(bar)->segment(index);
        QTest::mouseMove(b, b->rect().center());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    void tap(const char *name)
    {
        // Any widget type will do, so one helper serves the toggles of both forms. The click lands
        // 4 px from the right edge at half height: on a widget 400 by 40 that is (396, 20).
        auto *w = find<QWidget>(name);
        QTest::mouseMove(w, QPoint(w->width() - 4, w->height() / 2));
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() - 4, w->height() / 2));
    }
    // Moves a drop-down by keys, as a person does with the popup closed.
    void step(const char *name, Qt::Key key, int times = 1)
    {
        auto *box = find<QComboBox>(name);
        box->setFocus();
        for (int i = 0; i < times; ++i)
            QTest::keyClick(box, key);
    }
    // An empty string when nothing was reported, so a comparison fails with readable text instead
    // of calling last() on an empty list.
    QString last() const { return reports.isEmpty() ? QString() : reports.last().toString(); }
};

// Builds the text that ScreenShareOptions::toString() is expected to give. The defaults, cursor
// off and sound on, are those of a default ScreenShareOptions, so a test names only what differs.
// For example "720p 30 fps auto motion" with cursor true ends in "cursor=true sound=true)".
QString optionsText(const QString &settings, bool cursor = false, bool sound = true)
{
    return QStringLiteral("ScreenShareOptions(ScreenShareSettings(%1) cursor=%2 sound=%3)")
        .arg(settings, cursor ? QStringLiteral("true") : QStringLiteral("false"),
             sound ? QStringLiteral("true") : QStringLiteral("false"));
}

// Items in list order, so one comparison covers the texts, their order and their number.
QStringList itemsOf(const QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

class TestShareOptionsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each compact control reports one whole new value, starting from the defaults.
    void compactTaps_data()
    {
        QTest::addColumn<QString>("control");
        // -1 marks a toggle, which is tapped as a whole and has no segments.
        QTest::addColumn<int>("segment");
        QTest::addColumn<QString>("report");
        // Each row changes one field of 720p, 30 fps, auto, motion, and expects the other fields
        // to come back as they were.
        QTest::newRow("1080p") << "ss_resolution" << 2 << optionsText("1080p 30 fps auto motion");
        QTest::newRow("360p") << "ss_resolution" << 0 << optionsText("360p 30 fps auto motion");
        QTest::newRow("15 fps") << "ss_fps" << 0 << optionsText("720p 15 fps auto motion");
        QTest::newRow("60 fps") << "ss_fps" << 2 << optionsText("720p 60 fps auto motion");
        QTest::newRow("text") << "ss_optimize" << 0 << optionsText("720p 30 fps auto text");
        // The cursor starts off and the sound starts on, so one tap turns the first to true and
        // the second to false.
        QTest::newRow("cursor") << "ss_cursor" << -1 << optionsText("720p 30 fps auto motion", true);
        QTest::newRow("sound") << "ss_sound" << -1 << optionsText("720p 30 fps auto motion", false, false);
    }
    void compactTaps()
    {
        QFETCH(QString, control);
        QFETCH(int, segment);
        QFETCH(QString, report);
        PanelHost host(Form::compact, {});
        // A named copy, because the pointers from constData() are used until the end of the test.
        const QByteArray name = control.toLatin1();
        if (segment >= 0)
            host.tapSegment(name.constData(), segment);
        else
            host.tap(name.constData());
        // Exactly one: neither the tap nor the host showing the value back may add a second
        // report.
        QCOMPARE(host.reports.size(), 1);
        QCOMPARE(host.last(), report);
        // Shown back by the host: a second tap on a toggle turns it back.
        if (segment < 0) {
            host.tap(name.constData());
            QCOMPARE(host.last(), optionsText("720p 30 fps auto motion"));
        } else {
            QCOMPARE(host.find<SegmentedTabs>(name.constData())->selectedIndex(), segment);
        }
    }

    // The compact automatic entry and the full hints name the rate auto would pick for what is
    // shown, and follow every change; a stored frame rate off the list shows as 60.
    void autoRateNamed()
    {
        ScreenShareOptions stored;
        stored.settings.maxFps = 45;
        PanelHost compact(Form::compact, stored);
        // The stored 45 adds no fourth segment; index 2 is the 60 fps one. An off-list bitrate is
        // treated differently and does get its own entry, see manualBitrate.
        QCOMPARE(compact.find<SegmentedTabs>("ss_fps")->count(), 3);
        QCOMPARE(compact.find<SegmentedTabs>("ss_fps")->selectedIndex(), 2);
        // Looked up once and read again after both taps, so the panel has to update this box
        // rather than replace it.
        auto *entry = compact.find<QComboBox>("ss_bitrate");
        // 5000 goes with 720p, 60 fps and motion. Switching to text below brings it to 4000, and
        // 360p on top of that to 1200, so each step builds on the one the host kept.
        QCOMPARE(entry->itemText(0), i18n::trArgs("screen_share_bitrate_auto_kbps", {{"kbps", "5000"}}));
        compact.tapSegment("ss_optimize", 0);
        QCOMPARE(entry->itemText(0), i18n::trArgs("screen_share_bitrate_auto_kbps", {{"kbps", "4000"}}));
        compact.tapSegment("ss_resolution", 0);
        QCOMPARE(entry->itemText(0), i18n::trArgs("screen_share_bitrate_auto_kbps", {{"kbps", "1200"}}));

        PanelHost full(Form::full, stored);
        const QList<KitText *> texts = full.panel->findChildren<KitText *>();
        QCOMPARE(full.find<QComboBox>("ss_fps")->currentText(), QStringLiteral("60 fps"));
        QCOMPARE(itemsOf(full.find<QComboBox>("ss_fps")), (QStringList{"15 fps", "30 fps", "60 fps"}));
        const QString autoHint =
            i18n::trArgs("screen_share_bitrate_auto_hint", {{"kbps", "5000"}, {"resolution", "720p"}, {"fps", "60"}});
        // The hint is searched for among all texts of the panel, so its place in the layout is
        // free to change.
        QVERIFY(std::ranges::any_of(texts, [&](KitText *t) { return t->text() == autoHint; }));
    }

    // Manual rates: an off-ladder value is its own entry in place; going to auto keeps it, so
    // going back shows it again.
    void manualBitrate()
    {
        ScreenShareOptions stored;
        stored.settings.bitrateAuto = false;
        stored.settings.bitrateKbps = 7000;
        PanelHost host(Form::full, stored);
        auto *box = host.find<QComboBox>("ss_bitrate");
        // Item 0 is auto, followed by 12 fixed rates and the stored 7000: 14 in all. 7000 sits at
        // index 9, so eight fixed rates come before it and four after.
        QCOMPARE(box->count(), 14);
        QCOMPARE(box->itemText(9), QStringLiteral("7000 kbps"));
        QCOMPARE(box->currentText(), QStringLiteral("7000 kbps"));
        // Home goes to the first item, which is auto.
        host.step("ss_bitrate", Qt::Key_Home);
        QCOMPARE(host.last(), optionsText("720p 30 fps auto motion"));
        // The report's text says only "auto", so the remembered rate has to be read from the
        // field.
        QCOMPARE(host.reports.last().settings.bitrateKbps, 7000);
        QCOMPARE(box->currentIndex(), 0);
        // One step down from auto is the lowest rate, 500. Choosing it overwrites the remembered
        // 7000, so that entry disappears and the count falls from 14 to 13.
        host.step("ss_bitrate", Qt::Key_Down);
        QCOMPARE(host.last(), optionsText("720p 30 fps 500 kbps motion"));
        QCOMPARE(box->count(), 13); // 7000 was left behind
        // The remaining steps change one field each and expect the earlier edits in every report.
        // This works because the host hands each report back to the panel, which builds the next
        // one from it.
        host.step("ss_resolution", Qt::Key_Down);
        QCOMPARE(host.last(), optionsText("1080p 30 fps 500 kbps motion"));
        host.step("ss_optimize", Qt::Key_Up);
        QCOMPARE(host.last(), optionsText("1080p 30 fps 500 kbps text"));
        host.step("ss_fps", Qt::Key_Down);
        QCOMPARE(host.last(), optionsText("1080p 60 fps 500 kbps text"));
        host.tap("ss_cursor");
        QCOMPARE(host.last(), optionsText("1080p 60 fps 500 kbps text", true));
    }

    // Without a host that keeps the report, the panel keeps showing what it was given.
    void neverInPlace_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("compact") << int(Form::compact);
        QTest::newRow("full") << int(Form::full);
    }
    void neverInPlace()
    {
        QFETCH(int, form);
        // The host records but never calls setOptions, so the panel should stay on its defaults
        // whatever is tapped.
        PanelHost host(Form(form), {}, false);
        if (Form(form) == Form::compact) {
            // Segment 3 is 1440p and segment 1 the default 720p, which must still be the selected
            // one afterwards.
            host.tapSegment("ss_resolution", 3);
            QCOMPARE(host.find<SegmentedTabs>("ss_resolution")->selectedIndex(), 1);
        } else {
            // A QComboBox moves its own current item on a key press, so the panel has to put it
            // back to 720p.
            host.step("ss_resolution", Qt::Key_Down);
            QCOMPARE(host.find<QComboBox>("ss_resolution")->currentText(), QStringLiteral("720p"));
        }
        // One report only: putting the control back must not count as another edit.
        QCOMPARE(host.reports.size(), 1);
        QCOMPARE(host.reports.last().settings.resolution, QString(Form(form) == Form::compact ? "1440p" : "1080p"));
        host.tap("ss_sound");
        // The report carries the new value while the panel's own options keep the old one.
        QVERIFY(!host.reports.last().shareAudio);
        QVERIFY(host.panel->options().shareAudio);
        const auto *row = host.find<SettingsToggleRow>("ss_sound");
        // The lookup is by type, so the check is skipped in a form whose sound toggle is another
        // kind of widget.
        if (row)
            QVERIFY(row->value());
    }

    void togglesShown_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("cursor");
        QTest::addColumn<bool>("sound");
        for (int form : {int(Form::compact), int(Form::full)}) {
            const char *f = form == int(Form::compact) ? "compact" : "full";
            // Three combinations for each of the two forms, six rows, with names such as "compact,
            // sound only".
            QTest::addRow("%s, both", f) << form << true << true;
            QTest::addRow("%s, sound only", f) << form << false << true;
            QTest::addRow("%s, none", f) << form << false << false;
        }
    }
    void togglesShown()
    {
        QFETCH(int, form);
        QFETCH(bool, cursor);
        QFETCH(bool, sound);
        PanelHost host(Form(form), {}, true, cursor, sound);
        // The container goes with its contents: it is there when at least one toggle is, and gone
        // when both are off.
        QCOMPARE(host.find<QWidget>("ss_toggles") != nullptr, cursor || sound);
        QCOMPARE(host.find<QWidget>("ss_cursor") != nullptr, cursor);
        QCOMPARE(host.find<QWidget>("ss_sound") != nullptr, sound);
    }

    void screens()
    {
        ScreenShareOptions stored;
        // A rate off the ladder, set by hand, so the full form is drawn with the extra 7000 entry
        // as well.
        stored.settings = {"1080p", 60, 7000, false, ScreenShareOptimizeFor::text};
        stored.showCursor = true;
        for (Form form : {Form::compact, Form::full}) {
            const QString name =
                form == Form::compact ? QStringLiteral("share_options_compact") : QStringLiteral("share_options_full");
            const auto shots = testsupport::saveScreens(
                name,
                [form, stored]() -> QWidget * {
                    // Built with an empty report handler, since nothing is clicked while the
                    // pictures are taken.
                    return new ScreenShareOptionsPanel(testsupport::app().timers(), stored, {},
                                                       {form, true, true, std::nullopt});
                },
                QSize(420, form == Form::compact ? 420 : 560));
            QVERIFY(shots.dark != shots.light);
        }
    }
};

VEBRIN_TEST(TestShareOptionsPanel)
#include "share_options_panel_test.moc"
