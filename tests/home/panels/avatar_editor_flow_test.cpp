// The road from picked bytes to what uploads, offscreen: bytes the editor cannot read end in an
// error with no dialog; Save on a still picture bakes the 512 px PNG; an untouched small
// animation goes as picked; a placed one is baked into a GIF behind the working panel; Cancel,
// and a caller that goes away, give nothing.
#include <QAbstractButton>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QtTest>

#include "features/cosmetics/avatar_editor_dialog.h"
#include "screens.h"
#include "test_registry.h"

using cosmetics::AvatarEditorDialog;
using cosmetics::AvatarEditOutcome;
using cosmetics::AvatarEditRequest;
using cosmetics::AvatarWorkingPanel;
using cosmetics::GifFrame;

namespace {

// A yellow top left quarter on blue has no symmetry, so a mirrored, turned or shifted copy differs
// from the original.
QImage quarters(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(QRect(QPoint(), size), QColor(0x3A7BD5));
    p.fillRect(QRect(0, 0, size.width() / 2, size.height() / 2), QColor(0xF2C94C));
    return image;
}

// The encoder writes through the buffer into `bytes`, which is returned as a complete PNG file;
// QBuffer must be open for writing before the save.
QByteArray png(QSize size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    quarters(size).save(&buffer, "PNG");
    return bytes;
}

// Frame i is the picture moved i pixels to the right: copy() from x = -i leaves the i columns
// outside the source transparent. With three frames of side 64 the shifts are 0, 1 and 2, so no
// two frames are alike and the file is a real animation.
QByteArray gif(int side, int frames)
{
    QList<GifFrame> out;
    for (int i = 0; i < frames; ++i)
        out.append(GifFrame{quarters(QSize(side, side)).copy(-i, 0, side, side), 50});
    return cosmetics::encodeGif(out);
}

// Notes every working panel that shows anywhere in the program.
class PanelWatch : public QObject
{
public:
    // A filter on the application object sees the events of every widget, so the panel is noticed
    // without knowing its parent or when it is made.
    PanelWatch() { qApp->installEventFilter(this); }
    ~PanelWatch() override { qApp->removeEventFilter(this); }
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<AvatarWorkingPanel *>(watched))
            ++shown;
        // False lets the event go on to its receiver; true would swallow events for the whole
        // program.
        return false;
    }
};

// What a placing coroutine leaves behind. An empty outcome means it is still running, so tests
// wait on has_value(). The coroutine writes through a raw pointer, so a Run has to outlive it.
struct Run
{
    std::optional<AvatarEditOutcome> outcome;
};

// Takes the bytes by value because the coroutine goes on after the caller's statement has ended.
// `parent` is not used after the await, which is what lets a test delete the window while the
// editor is open.
QCoro::Task<> place(QWidget *parent, QByteArray bytes, Run *run)
{
    auto placing = cosmetics::placeAvatar(parent, std::move(bytes), QStringLiteral("image/gif"), QStringLiteral("picked.gif"),
                               AvatarEditRequest{});
    run->outcome = co_await std::move(placing);
}

// Runs the event loop until an editor below `parent` is visible, and gives null when the wait
// times out, so callers check the result before they click. The wait's own answer is dropped
// because `found` says the same.
AvatarEditorDialog *shownEditor(QWidget *parent)
{
    AvatarEditorDialog *found = nullptr;
    (void)QTest::qWaitFor([&] {
        for (auto *d : parent->findChildren<AvatarEditorDialog *>())
            if (d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

} // namespace

class TestAvatarEditorFlow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    // The rows pin down when picked bytes pass through. A 64 px animation keeps its bytes and size
    // only while its placement is untouched; mirroring it, or starting from 300 px, gives a new
    // 256 px GIF. A still picture becomes a 512 px PNG even though nothing was touched.
    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mirror"); // touch the placement before Save
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size"); // of the upload
        QTest::newRow("still: 512 px PNG") << png(QSize(300, 200)) << false << "avatar.png" << QSize(512, 512);
        QTest::newRow("small animation untouched: as picked") << gif(64, 3) << false << "picked.gif" << QSize(64, 64);
        QTest::newRow("animation mirrored: baked GIF") << gif(64, 3) << true << "avatar.gif" << QSize(256, 256);
        QTest::newRow("large animation untouched: baked GIF") << gif(300, 2) << false << "avatar.gif" << QSize(256, 256);
    }
    void outcomes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, mirror);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QWidget window;
        window.resize(800, 1000);
        window.show();
        Run run;
        auto task = place(&window, bytes, &run);
        AvatarEditorDialog *dialog = shownEditor(&window);
        QVERIFY(dialog);
        if (mirror)
            dialog->editor()->mirrorButton()->click();
        // Has to exist before the click on Save, or a panel shown straight from that click would
        // be missed.
        PanelWatch panels;
        dialog->editor()->saveButton()->click();
        // Baking decodes and encodes whole animations, so this allows more than the macro's usual
        // five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(run.outcome.has_value(), 20000);
        // The expected name tells the two roads apart: only the rows that end in avatar.gif bake
        // an animation and show the panel, and they show it exactly once.
        QCOMPARE(panels.shown, name == QLatin1String("avatar.gif") ? 1 : 0);
        QVERIFY(run.outcome->placed());
        QCOMPARE(run.outcome->result.fileName, name);
        QVERIFY(!run.outcome->noticeKey());
        // As picked means byte for byte; a decoded and re-encoded GIF would look the same and
        // still fail here.
        if (name == QLatin1String("picked.gif"))
            QCOMPARE(run.outcome->result.bytes, bytes);
        // The size is read out of the uploaded bytes themselves, so the row checks what the
        // encoder wrote.
        QByteArray uploaded = run.outcome->result.bytes;
        QBuffer buffer(&uploaded);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(QImageReader(&buffer).size(), size);
        // The working panel is gone with the bake.
        QTRY_VERIFY(std::ranges::none_of(window.findChildren<AvatarWorkingPanel *>(),
                                         [](AvatarWorkingPanel *p) { return p->isVisible(); }));
    }

    // Bytes the editor cannot read end in an error: no dialog, nothing to upload.
    void unreadableIsAnError()
    {
        QWidget window;
        window.show();
        Run run;
        auto task = place(&window, QByteArray("no picture at all"), &run);
        QTRY_VERIFY(run.outcome.has_value());
        QCOMPARE(run.outcome->kind, AvatarEditOutcome::Kind::unreadable);
        QCOMPARE(run.outcome->noticeKey(), std::optional<QString>(QStringLiteral("picture_unreadable")));
        QVERIFY(run.outcome->result.bytes.isEmpty());
        // findChildren also returns hidden widgets, so a dialog that was built but never shown
        // would fail this too.
        QVERIFY(window.findChildren<AvatarEditorDialog *>().isEmpty());
    }

    // Both ways of leaving must finish the coroutine with the same `cancelled` outcome; a caller
    // waiting on the task would otherwise hang.
    void cancelAndCallerGone()
    {
        {
            QWidget window;
            window.show();
            Run run;
            auto task = place(&window, png(QSize(100, 100)), &run);
            AvatarEditorDialog *dialog = shownEditor(&window);
            QVERIFY(dialog);
            dialog->editor()->cancelButton()->click();
            QTRY_VERIFY(run.outcome.has_value());
            QCOMPARE(run.outcome->kind, AvatarEditOutcome::Kind::cancelled);
        }
        // The run and the task are declared outside the window's block because they have to
        // survive it. The optional lets the task be created inside, where the window exists.
        Run run;
        std::optional<QCoro::Task<>> task;
        {
            auto *window = new QWidget;
            window->show();
            task.emplace(place(window, png(QSize(100, 100)), &run));
            QVERIFY(shownEditor(window));
            // Deletes the open dialog along with its parent, with neither Save nor Cancel clicked.
            delete window;
        }
        QTRY_VERIFY(run.outcome.has_value());
        QCOMPARE(run.outcome->kind, AvatarEditOutcome::Kind::cancelled);
    }
};

// The moc include below is needed because a class with Q_OBJECT is declared in a .cpp file.
VEBRIN_TEST(TestAvatarEditorFlow)
#include "avatar_editor_flow_test.moc"
