// The share quality dialog clicked offscreen: apply only on a change (undone changes count as
// none), what it hands back, and the ways it closes with nothing.
#include <QtTest>

#include <QPushButton>

#include "features/screen_share/share_options_panel.h"
#include "features/screen_share/share_quality_dialog.h"
#include "kit/controls/settings/segmented_tabs.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// A shown dialog over the default options; what it closed with is kept.
struct QualityRun
{
    // A QPointer goes null if the dialog is deleted elsewhere, which makes the delete in the
    // destructor harmless.
    QPointer<ShareQualityDialog> dialog;
    // Three states in two layers. The outer optional is empty until the dialog calls back; after
    // that the inner one is empty when it closed with nothing, or holds the applied options.
    std::shared_ptr<std::optional<std::optional<ScreenShareOptions>>> result =
        std::make_shared<std::optional<std::optional<ScreenShareOptions>>>();

    explicit QualityRun(ShareQualityDialog::Inputs inputs = {})
    {
        // The callback owns a share of the result instead of pointing at this struct, so it can
        // write there however late it is called.
        auto kept = result;
        dialog = new ShareQualityDialog(testsupport::app().timers(), inputs,
                                        [kept](std::optional<ScreenShareOptions> o) { *kept = o; });
        dialog->resize(440, 640);
        dialog->show();
    }
    ~QualityRun() { delete dialog.data(); }

    // Sends real mouse events rather than calling click(), so a disabled button ignores the tap as
    // it would for a person.
    void tap(QAbstractButton *b)
    {
        QTest::mouseMove(b, b->rect().center());
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    void segment(const char *bar, int index)
    {
        // The options panel inside the dialog is the compact one with segment bars, so controls go
        // by the same names as in the panel's own tests.
        tap(dialog->panel()->findChild<SegmentedTabs *>(QString::fromLatin1(bar))->segment(index));
    }
};

} // namespace

class TestShareQuality : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void applyOnlyOnAChange()
    {
        QualityRun run;
        QVERIFY(!run.dialog->applyButton()->isEnabled());
        // Segment 0 is 15 fps against the default 30, so there is something to apply.
        run.segment("ss_fps", 0);
        QVERIFY(run.dialog->applyButton()->isEnabled());
        run.segment("ss_fps", 1); // back to 30: nothing changed
        QVERIFY(!run.dialog->applyButton()->isEnabled());
        // Apply is disabled at this point. The outer optional staying empty shows that the tap
        // neither closed the dialog nor handed anything back.
        run.tap(run.dialog->applyButton());
        QVERIFY(!run.result->has_value());
        // Two edits before one apply, 1080p and the cursor, to show that the result holds both and
        // not just the last one.
        run.segment("ss_resolution", 2);
        run.tap(run.dialog->panel()->findChild<QAbstractButton *>(QStringLiteral("ss_cursor")));
        QVERIFY(run.dialog->applyButton()->isEnabled());
        run.tap(run.dialog->applyButton());
        // Both layers are checked before the value is read below; the first alone would also be
        // true after a cancel.
        QVERIFY(run.result->has_value() && run.result->value().has_value());
        QCOMPARE(
            run.result->value()->toString(),
            QStringLiteral("ScreenShareOptions(ScreenShareSettings(1080p 30 fps auto motion) cursor=true sound=true)"));
    }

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
        QualityRun run;
        // An edit is left pending, 60 fps instead of 30, so each way of closing has something to
        // throw away.
        run.segment("ss_fps", 2);
        if (how == QLatin1String("cancel"))
            run.tap(run.dialog->cancelButton());
        else if (how == QLatin1String("close"))
            run.tap(run.dialog->closeButton());
        else
            QTest::keyClick(run.dialog, Qt::Key_Escape);
        // The callback must have run, and with an empty value. A dialog that vanished without
        // calling back would fail on this line.
        QVERIFY(run.result->has_value());
        QVERIFY(!run.result->value().has_value());
        // The dialog is read after it closed, so closing has to hide it without deleting it on the
        // spot.
        QVERIFY(!run.dialog->isVisible());
    }

    // The note and the toggles as the caller asks.
    void parts_data()
    {
        QTest::addColumn<bool>("note");
        QTest::addColumn<bool>("cursor");
        QTest::newRow("desktop screen") << true << true;
        QTest::newRow("no note, no cursor") << false << false;
    }
    void parts()
    {
        QFETCH(bool, note);
        QFETCH(bool, cursor);
        // Default options, then the note, the cursor toggle and the sound toggle. Sound is on in
        // both rows, so its control is expected whatever the others are.
        QualityRun run({{}, note, cursor, true});
        QCOMPARE(run.dialog->hasRecaptureNote(), note);
        QCOMPARE(run.dialog->panel()->findChild<QWidget *>(QStringLiteral("ss_cursor")) != nullptr, cursor);
        QVERIFY(run.dialog->panel()->findChild<QWidget *>(QStringLiteral("ss_sound")));
    }

    void screens()
    {
        // Default inputs and no callback are enough here, as nothing closes the dialog with a
        // result.
        const auto shots = testsupport::saveScreens(
            QStringLiteral("share_quality_dialog"),
            []() -> QWidget * { return new ShareQualityDialog(testsupport::app().timers(), {}, {}); }, QSize(440, 600));
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestShareQuality)
#include "share_quality_test.moc"
