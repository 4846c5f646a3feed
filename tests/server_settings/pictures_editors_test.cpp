// The two picture editors of the server settings on real widgets: the banner strip dragged,
// stepped and left alone when it cannot move, and the name box on a welcome picture moved,
// resized past its edges, with the cursor over each part; dark and light shots of both.
#include <QAccessible>
#include <QBuffer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "core/chat/welcome_layout.h"
#include "features/cosmetics/avatar_editor_dialog.h"
#include "features/server_settings/banner_position_editor.h"
#include "features/server_settings/welcome_overlay_editor.h"
#include "screens.h"
#include "test_registry.h"

namespace {
// A vertical gradient gives each height its own colour, so a shifted or badly scaled picture shows
// up in a comparison. Its green runs from 108 to 159, so no pixel of it can pass for white in
// overlayResizeShowsTheWholeName, which asks for more than 200 in each channel.
QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0x2b, 0x6c, 0xb0));
    g.setColorAt(1, QColor(0xe8, 0x9f, 0x3c));
    p.fillRect(image.rect(), g);
    return image;
}

// The event is built by hand and sent synchronously: its effects can be checked on the next line,
// and a QPointF can hit a fractional edge such as y = 78.75.
void press(QWidget *w, QPointF at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
// With held false the event carries no pressed button, so the widget sees a hover; with held true
// it sees a step of a drag. The changed button is NoButton in both cases, because a move presses
// nothing.
void move(QWidget *w, QPointF at, bool held = true)
{
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, held ? Qt::LeftButton : Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void release(QWidget *w, QPointF at)
{
    // The left button is the one that changed, but it is no longer among the pressed ones, hence
    // the NoButton in second place.
    QMouseEvent e(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

// Qt Test runs the private slots as tests, apart from initTestCase, which comes once before them,
// and the _data functions, which supply rows to the test of the same name. Each test builds its
// own editors, so the tests can run alone or in another order.
class TestPictureEditors : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::screensHost(); }

    // 1000 x 500 in a 600 x 150 strip overflows by 150 px: 75 px down from the middle shows the
    // top. Moves report every step, the release the final one; Escape drops a drag unreported.
    void bannerDrag()
    {
        BannerPositionEditor editor;
        editor.setImage(picture(1000, 500));
        // A width of 600 asks for a height of 150, a 4:1 strip, while the picture scaled to that
        // width is 300 high. The drag distances below rest on these two heights.
        editor.resize(600, editor.heightForWidth(600));
        QCOMPARE(editor.height(), 150);
        QVERIFY(editor.canDrag());
        // The spies are attached after the setup, so the counts below cover the drag alone.
        QSignalSpy changing(&editor, &BannerPositionEditor::positionChanging);
        QSignalSpy chosen(&editor, &BannerPositionEditor::positionChosen);
        press(&editor, {300, 40});
        QCOMPARE(editor.cursor().shape(), Qt::ClosedHandCursor);
        move(&editor, {300, 70});
        move(&editor, {300, 115});
        // The pointer went from y = 40 to 115, which is 75 px of the 150 px overflow: 0.5 - 75 /
        // 150 = 0.
        QCOMPARE(editor.shownPosition(), 0.0);
        QCOMPARE(editor.position(), 0.5); // the owner's value until it takes the new one
        // The release comes where the last move ended. It therefore adds no third
        // positionChanging, just the one positionChosen.
        release(&editor, {300, 115});
        QCOMPARE(changing.count(), 2);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toDouble(), 0.0);
        QCOMPARE(editor.cursor().shape(), Qt::SizeVerCursor);

        // A second drag, this time upwards. No setPosition followed the first one, so the value to
        // fall back to is still 0.5 and not the 0.0 that was reported.
        press(&editor, {300, 40});
        move(&editor, {300, 10});
        // Escape arrives while the button is still down, and the count of chosen positions must
        // stay at the one from the first drag.
        QTest::keyClick(&editor, Qt::Key_Escape);
        QVERIFY(!editor.isDragging());
        QCOMPARE(editor.shownPosition(), 0.5);
        QCOMPARE(chosen.count(), 1);
    }

    // A key moves the position by 0.1 and the result is kept within 0..1: 0.95 + 0.1 gives 1.05
    // and ends at 1.0, while 0.95 - 0.1 gives 0.85.
    void bannerSteps_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("down from 0.95") << int(Qt::Key_Down) << 0.95 << 1.0;
        QTest::newRow("up from 0.95") << int(Qt::Key_Up) << 0.95 << 0.85;
        // A step that cannot go further still reports: the test expects one positionChanging and
        // reads a chosen value of 0 here too.
        QTest::newRow("up from 0") << int(Qt::Key_Up) << 0.0 << 0.0;
    }
    void bannerSteps()
    {
        QFETCH(int, key);
        QFETCH(double, from);
        QFETCH(double, to);
        BannerPositionEditor editor;
        editor.setImage(picture(1000, 500));
        editor.resize(600, 150);
        editor.setPosition(from);
        // The description carries the position as a whole percentage, so 0.95 reads "95%" and 0
        // reads "0%".
        QCOMPARE(editor.accessibleDescription(), QStringLiteral("%1%").arg(qRound(from * 100)));
        QSignalSpy changing(&editor, &BannerPositionEditor::positionChanging);
        QSignalSpy chosen(&editor, &BannerPositionEditor::positionChosen);
        QTest::keyClick(&editor, Qt::Key(key));
        QCOMPARE(changing.count(), 1);
        // qFuzzyCompare is relative and useless against zero, so both sides are raised by 1. An
        // exact comparison would not do either, since 0.95 - 0.1 need not give the same double as
        // 0.85.
        QVERIFY(qFuzzyCompare(1 + chosen.first().first().toDouble(), 1 + to));
    }

    // What a screen reader finds: a slider named "Banner position" reading "95%", whose
    // increase and decrease actions lead to 100% and 85% and report the step to both signals.
    void bannerAccessibility_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("to");
        QTest::newRow("increase from 0.95") << QAccessibleActionInterface::increaseAction() << 1.0;
        QTest::newRow("decrease from 0.95") << QAccessibleActionInterface::decreaseAction() << 0.85;
    }
    void bannerAccessibility()
    {
        QFETCH(QString, action);
        QFETCH(double, to);
        BannerPositionEditor editor;
        editor.setImage(picture(1000, 500));
        editor.resize(600, 150);
        editor.setPosition(0.95);
        // Qt keeps this interface in its own cache, so the test does not delete it. The same node
        // is asked again after the picture changes, which means role, value and actions have to be
        // worked out at each call.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(&editor);
        QVERIFY(node);
        QCOMPARE(node->role(), QAccessible::Slider);
        QCOMPARE(node->text(QAccessible::Name), QStringLiteral("Banner position"));
        QCOMPARE(node->text(QAccessible::Value), QStringLiteral("95%"));
        QAccessibleActionInterface *actions = node->actionInterface();
        QVERIFY(actions);
        // The list is compared in order, increase first.
        QCOMPARE(actions->actionNames(), QStringList({QAccessibleActionInterface::increaseAction(),
                                                      QAccessibleActionInterface::decreaseAction()}));
        // An action is described by where it leads and not by what it does: from 95% the increase
        // ends at the 100% limit, the decrease at 85%.
        QCOMPARE(actions->localizedActionDescription(QAccessibleActionInterface::increaseAction()), QStringLiteral("100%"));
        QCOMPARE(actions->localizedActionDescription(QAccessibleActionInterface::decreaseAction()), QStringLiteral("85%"));
        QVERIFY(qFuzzyCompare(node->valueInterface()->currentValue().toDouble(), 0.95));
        QSignalSpy changing(&editor, &BannerPositionEditor::positionChanging);
        QSignalSpy chosen(&editor, &BannerPositionEditor::positionChosen);
        // The action has to take the same path as an arrow key: one report of the change and one
        // of the choice.
        actions->doAction(action);
        QCOMPARE(changing.count(), 1);
        QCOMPARE(chosen.count(), 1);
        QVERIFY(qFuzzyCompare(1 + chosen.first().first().toDouble(), 1 + to));
        // A step is no drag.
        QVERIFY(!editor.isDragging());
        // Without overflow: a picture, with neither value nor actions.
        editor.setImage(picture(1600, 400));
        // 1600 x 400 scaled to a width of 600 is exactly 150 high, so there is nothing left to
        // move and the slider role goes.
        QCOMPARE(node->role(), QAccessible::Graphic);
        QVERIFY(node->text(QAccessible::Value).isEmpty());
        QVERIFY(actions->actionNames().isEmpty());
        // An assistive tool may still hold the action's name from before. Asking for it now must
        // do nothing, so the count stays at 1.
        actions->doAction(action);
        QCOMPARE(chosen.count(), 1);
    }

    // No drag without overflow, without a known size, or while disabled; nothing is reported.
    void bannerStill_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("editable");
        // The rows cover one reason each: no overflow (600 x 150 exactly), a null image without a
        // size, and a picture that would overflow by 150 px but is not editable.
        QTest::newRow("wide picture") << picture(1600, 400) << true;
        QTest::newRow("size unknown") << QImage() << true;
        QTest::newRow("not editable") << picture(1000, 500) << false;
    }
    void bannerStill()
    {
        QFETCH(QImage, image);
        QFETCH(bool, editable);
        BannerPositionEditor editor;
        editor.setImage(image);
        editor.setEditable(editable);
        editor.resize(600, 150);
        QSignalSpy chosen(&editor, &BannerPositionEditor::positionChosen);
        // An 80 px drag and a Down key would both move an editor that can be dragged. Here the
        // position has to stay at its starting 0.5.
        press(&editor, {300, 40});
        move(&editor, {300, 120});
        release(&editor, {300, 120});
        QTest::keyClick(&editor, Qt::Key_Down);
        QCOMPARE(chosen.count(), 0);
        QCOMPARE(editor.shownPosition(), 0.5);
        QVERIFY(editor.accessibleDescription().isEmpty());
    }

    // A 420 x 210 preview of a 4:2 picture; the default box spans 84..336 x 78.75..131.25.
    void overlayDrags()
    {
        WelcomeOverlayEditor editor(picture(800, 400), std::nullopt, QStringLiteral("Tea House"));
        editor.resize(520, 980);
        editor.show();
        testsupport::saveLive(QStringLiteral("server-settings-overlay-editor"), &editor);
        OverlayPreview *preview = editor.preview();
        // Preview and picture are both 2:1, so the picture fills the preview and a pixel divided
        // by 420 or 210 is directly a fraction of it. The coordinates below depend on this size.
        QCOMPARE(preview->size(), QSize(420, 210));
        // No text is stored and the sample field is untouched, so the preview falls back to a long
        // built-in name with accented letters.
        QCOMPARE(editor.previewText(), QStringLiteral("Henrietta Bj\u00f6rnsd\u00f3ttir-Castellanos"));

        // Hovering shows what a press would grab.
        move(preview, {84, 78.75}, false);
        QCOMPARE(preview->cursorShape(), Qt::SizeFDiagCursor);
        // (210, 105) is the middle of the box, where a press would move it whole; (10, 10) below
        // lies outside the box and gets the cross.
        move(preview, {210, 105}, false);
        QCOMPARE(preview->cursorShape(), Qt::SizeAllCursor);
        move(preview, {10, 10}, false);
        QCOMPARE(preview->cursorShape(), Qt::CrossCursor);

        // The bottom-right handle dragged past the top-left corner stops at the least box.
        press(preview, {336, 131.25});
        // The pointer passes the opposite corner, which would turn the box inside out. The
        // top-left corner stays put at 84 / 420 = 0.2 and the size stops at 0.1 x 0.08.
        move(preview, {0, 0});
        release(preview, {0, 0});
        const QRectF least = editor.overlay().boxFor(preview->imageSize().value());
        QVERIFY(qFuzzyCompare(least.width(), 0.1));
        QVERIFY(qFuzzyCompare(least.height(), 0.08));
        QVERIFY(qFuzzyCompare(least.left(), 0.2));

        // A press outside the box moves its centre there, and the drag carries it on, inside.
        press(preview, {400, 209});
        // The pointer is at 400 / 420 = 0.952 across, but a box 0.1 wide must keep its centre at
        // 0.95 or less to stay inside. The same limit applies downwards, so the box ends flush
        // with both edges.
        const QRectF jumped = editor.overlay().boxFor(preview->imageSize().value());
        QVERIFY(qFuzzyCompare(jumped.right(), 1.0) && qFuzzyCompare(jumped.bottom(), 1.0));
        move(preview, {190, 100});
        release(preview, {190, 100});
        const QRectF moved = editor.overlay().boxFor(preview->imageSize().value());
        // The drag counts from the press: 190 - 400 = -210 px is -0.5 of the width, so the centre
        // goes from the limited 0.95 to 0.45. Centring on the pointer would give 190 / 420 =
        // 0.452, which the tight tolerance tells apart.
        QVERIFY(qAbs(moved.center().x() - (1.0 - 0.05 - 0.5)) < 1e-9);

    }

    // The preview keeps the picture scaled to its size: it shows what the members' drawing
    // shows around the box, and again after the preview changes size.
    void overlayPreviewShowsThePicture()
    {
        const QImage source = picture(1600, 800);
        WelcomeOverlay::Changes noGlow;
        noGlow.glow = false;
        const WelcomeOverlay overlay = server_settings::overlay_edit::editorStart(std::nullopt).copyWith(noGlow);
        OverlayPreview preview(source, QStringLiteral("Ada"), overlay);
        WelcomeNameOnImage members(source, QStringLiteral("Ada"), overlay);
        // The same two widgets go through both sizes, so a picture still scaled for 420 x 210
        // would show at 300 x 150.
        for (const QSize size : {QSize(420, 210), QSize(300, 150)}) {
            preview.setFixedSize(size);
            members.setFixedSize(size);
            const auto shot = [size](QWidget &w) {
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                // A new QImage holds undefined pixels. Filling it first keeps spots that a widget
                // leaves unpainted from differing at random.
                image.fill(Qt::black);
                w.render(&image);
                return image;
            };
            const QImage shown = shot(preview);
            const QImage expected = shot(members);
            // The box is rounded outwards and widened by 10 px, since the preview's frame and
            // handles are drawn there. A box of 84..336 x 78.75..131.25 thus leaves out 74..346 x
            // 68..142.
            const QRect box = welcome::boxRect(overlay, QSizeF(size)).toAlignedRect().adjusted(-10, -10, 10, 10);
            int differing = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    if (!box.contains(x, y) && shown.pixel(x, y) != expected.pixel(x, y))
                        ++differing;
            QCOMPARE(differing, 0);
        }
    }

    // While a handle is dragged the name is drawn at half density, but whole: its ink reaches
    // as far as at rest (white glyphs on a picture with no white in it).
    void overlayResizeShowsTheWholeName()
    {
        WelcomeOverlayEditor editor(picture(800, 400), std::nullopt, QStringLiteral("Tea House"));
        editor.resize(520, 980);
        editor.show();
        OverlayPreview *preview = editor.preview();
        const auto ink = [preview, &editor] {
            QImage image(preview->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            preview->render(&image);
            // Inside the box, clear of its frame and handles.
            const QRect inside = welcome::boxRect(editor.overlay(), QSizeF(preview->size()))
                                     .toAlignedRect()
                                     .adjusted(9, 9, -9, -9);
            // Uniting with a null rectangle yields the other one, so the first bright pixel starts
            // the bounds. Without any ink the result stays null, with a width of 0.
            QRect found;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x) {
                    const QRgb c = image.pixel(x, y);
                    if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200)
                        found |= QRect(x, y, 1, 1);
                }
            return found;
        };
        press(preview, {336, 131.25});
        move(preview, {346, 141});
        // Taken before the release, while the handle is still held. The release at the same point
        // then leaves the box as it is, so the two shots differ in density alone.
        const QRect dragging = ink();
        release(preview, {346, 141});
        const QRect resting = ink();
        // Two empty results would agree with each other, so the name at rest has to be really
        // there first.
        QVERIFY(resting.width() > 100);
        // A name cut short would lose ink on the right or at the bottom. The 6 px leave room for
        // the coarser edges of the half-density drawing.
        QVERIFY2(qAbs(dragging.right() - resting.right()) <= 6 && qAbs(dragging.bottom() - resting.bottom()) <= 6,
                 qPrintable(QStringLiteral("dragging %1,%2 %3x%4, at rest %5,%6 %7x%8")
                                .arg(dragging.x()).arg(dragging.y()).arg(dragging.width()).arg(dragging.height())
                                .arg(resting.x()).arg(resting.y()).arg(resting.width()).arg(resting.height())));
    }

    void overlayControls()
    {
        const WelcomeOverlay stored(0.5, 0.5, 0.3, 0.6, 0.25, QStringLiteral("left"), std::nullopt,
                                    QStringLiteral("white"), true);
        WelcomeOverlayEditor editor(picture(800, 400), stored, QStringLiteral("Tea House"));
        // The slider stands at its maximum for this value, and opening the editor must still keep
        // the stored 0.25 unchanged.
        QCOMPARE(editor.overlay().size(), 0.25);
        QCOMPARE(editor.sizeSlider()->value(), editor.sizeSlider()->maximum());
        editor.textField()->setText(QStringLiteral("Hi {username} of {server}"));
        // A sample of nothing but spaces counts as no name and is shown as "Username", unlike the
        // untouched field, which gives the long built-in name.
        editor.sampleField()->setText(QStringLiteral("   "));
        QCOMPARE(editor.previewText(), QStringLiteral("Hi Username of Tea House"));
        QCOMPARE(editor.textField()->maxLength(), 80);
        QCOMPARE(editor.sampleField()->maxLength(), 64);
        editor.findChild<QAbstractButton *>(QStringLiteral("welcome_overlay_color_gold"))->click();
        editor.findChild<QAbstractButton *>(QStringLiteral("welcome_overlay_align_right"))->click();
        QCOMPARE(editor.result().color(), QStringLiteral("gold"));
        QCOMPARE(editor.result().align(), QStringLiteral("right"));
        // The result keeps the placeholders as typed; they are filled in for the preview text
        // alone.
        QCOMPARE(editor.result().text(), std::optional<QString>(QStringLiteral("Hi {username} of {server}")));
        editor.textField()->clear();
        // An emptied field is stored as no text at all, not as an empty string.
        QCOMPARE(editor.result().text(), std::optional<QString>());
    }

    void shots()
    {
        testsupport::saveScreens(QStringLiteral("server-settings-banner-strip"), [] {
            auto *editor = new BannerPositionEditor;
            editor->setImage(picture(1000, 500));
            editor->setPosition(0.3);
            return editor;
        }, QSize(600, 150));
        testsupport::saveScreens(QStringLiteral("server-settings-icon-placement"), [] {
            cosmetics::AvatarEditRequest request;
            // The square shape is the one for server icons, and a 900 x 600 picture leaves part of
            // its width to choose from.
            request.shape = cosmetics::AvatarShape::square;
            request.options.title = QStringLiteral("Place the server icon");
            return new cosmetics::AvatarEditorDialog(picture(900, 600), false, request);
        });
        testsupport::saveScreens(QStringLiteral("server-settings-banner-strip-busy"), [] {
            auto *editor = new BannerPositionEditor;
            editor->setBusy(true);
            return editor;
        }, QSize(600, 150));
    }
};

// The class is declared in a .cpp file, so the moc output included below is needed for its
// Q_OBJECT to link.
VEBRIN_TEST(TestPictureEditors)
#include "pictures_editors_test.moc"
