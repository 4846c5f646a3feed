/*
 * Drives UploadDropZone with hand-made drag, key and clipboard events and checks which zone takes
 * the data, what it delivers and which toast appears. The helpers build the payload and send the
 * events straight to a window; a Zone records the result. Reading a file goes on after the drop
 * has returned, so tests wait for a delivery or for takeFinished before they compare. Clipboard,
 * zone registry and temporary directory are shared between tests, and cleanup() checks that no
 * zone is left registered.
 */
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDropEvent>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <QtTest>

#include "kit/controls/dropzone/file_reader.h"
#include "kit/controls/dropzone/upload_drop_zone.h"
#include "kit/controls/toasts/motion.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "core/l10n/translations.h"
#include "screens.h"
#include "test_registry.h"

namespace {

// Tests call this again to get the expected bytes, relying on the encoder giving equal output for
// equal input. A zone that decoded and re-encoded a JPEG could therefore fail the comparison,
// while one that passes the bytes through matches.
QByteArray encoded(const char *format)
{
    QImage image(4, 3, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels. Without the fill, two calls could encode different
    // pictures and the byte comparisons would be unreliable.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A window that counts the key presses that reach it.
class Window : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A paste that a zone takes must not get this far, so the count tells a consumed key press
        // from one that was passed on.
        ++keys;
        QWidget::keyPressEvent(event);
    }
};

// A zone with a recorder of what it delivers.
struct Zone
{
    // The parent widget owns the zone, not this struct. In the tests the struct is declared after
    // its window and goes first, so the zone outlives its recorder for a moment.
    UploadDropZone *zone;
    // Shared with the callback, which holds its own copy of the pointer. A delivery that comes
    // after this struct is gone still writes to live memory.
    std::shared_ptr<DroppedFiles> got = std::make_shared<DroppedFiles>();
    std::shared_ptr<int> deliveries = std::make_shared<int>(0);
    // Counts finished takes, including those that deliver nothing, so a test can wait for the end
    // of a refused drop. It is created in the constructor body because the spy needs an existing
    // zone to connect to.
    std::unique_ptr<QSignalSpy> finished;

    Zone(QWidget *parent, const QRect &geometry)
    {
        zone = new UploadDropZone(new QWidget, parent);
        zone->setGeometry(geometry);
        zone->setOnFiles([got = got, n = deliveries](const DroppedFiles &files) {
            *got = files;
            ++*n;
        });
        finished = std::make_unique<QSignalSpy>(zone, &UploadDropZone::takeFinished);
    }
};

QMimeData *urls(const QStringList &paths)
{
    auto *mime = new QMimeData;
    QList<QUrl> list;
    for (const QString &p : paths)
        list.append(p.startsWith("content://") ? QUrl(p) : QUrl::fromLocalFile(p));
    mime->setUrls(list);
    return mime;
}

// The return value says whether the target accepted the event. sendEvent runs the handlers before
// it returns, so hover state can be checked right after the call. A type other than DragEnter or
// DragMove is sent as a drop.
bool sendDrag(QEvent::Type type, QWidget *target, QPoint pos, QMimeData *mime)
{
    if (type == QEvent::DragEnter) {
        QDragEnterEvent e(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
        return e.isAccepted();
    }
    if (type == QEvent::DragMove) {
        QDragMoveEvent e(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
        return e.isAccepted();
    }
    QDropEvent e(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
    return e.isAccepted();
}

// A whole drag: it enters at the drop point, then drops there.
bool dragAndDrop(QWidget *target, QPoint pos, QMimeData *mime)
{
    // The answer to the enter event is dropped here; the result is that of the drop alone.
    sendDrag(QEvent::DragEnter, target, pos, mime);
    return sendDrag(QEvent::Drop, target, pos, mime);
}

QString shownToast(QWidget *window)
{
    // Tests install the messenger before the drop and this installs it again to read the toast, so
    // a second install on the same window has to hand back the messenger already there. An empty
    // string means that no toast is showing.
    ToastView *view = ToastMessenger::install(window)->current();
    return view ? view->text() : QString();
}

} // namespace

class TestUploadDropZone : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Opening for writing truncates, so rows that reuse a name overwrite the earlier file. The
    // QFile closes as it goes out of scope, which puts the bytes on disk before the caller uses
    // the returned path.
    QString file(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

private slots:
    void initTestCase() { motion::setAnimationsEnabled(false); }
    // Runs after every test function and every data row. A zone that outlives its test fails here,
    // as does a drop handler still installed once the last zone is gone.
    void cleanup()
    {
        QApplication::clipboard()->clear();
        QVERIFY(DropZones::zones().isEmpty());
        QVERIFY(!DropZones::installed());
    }

    void dropGoesToTheSmallestZoneUnderThePoint_data()
    {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<QString>("expected");
        // The point lies in both zones. The nested one covers 100 x 80 = 8000 pixels and the
        // banner 400 x 300 = 120000, so the nested one wins.
        QTest::newRow("inside the nested zone") << QPoint(50, 50) << "small";
        QTest::newRow("banner only") << QPoint(300, 200) << "big";
        // Both twins have the same rectangle, so area cannot decide and the order of creation
        // does.
        QTest::newRow("equal areas: the first made") << QPoint(450, 50) << "twinA";
        // A QRect that starts at 0 with width 400 ends at x = 399. The twins begin at 420, so x =
        // 400 lies in no zone.
        QTest::newRow("right edge is outside") << QPoint(400, 200) << "";
    }
    void dropGoesToTheSmallestZoneUnderThePoint()
    {
        QFETCH(QPoint, point);
        QFETCH(QString, expected);
        Window window;
        window.resize(600, 400);
        Zone big(&window, QRect(0, 0, 400, 300));
        Zone small(&window, QRect(20, 20, 100, 80));
        Zone twinA(&window, QRect(420, 20, 60, 60));
        Zone twinB(&window, QRect(420, 20, 60, 60));
        window.show();
        const QString png = file("a.png", encoded("PNG"));
        std::unique_ptr<QMimeData> mime(urls({png}));
        dragAndDrop(&window, point, mime.get());
        const QMap<QString, Zone *> zones{{"big", &big}, {"small", &small}, {"twinA", &twinA}, {"twinB", &twinB}};
        // With an empty expected name no key matches, so all four zones must have stayed idle.
        for (auto it = zones.begin(); it != zones.end(); ++it) {
            if (it.key() == expected) {
                QTRY_COMPARE(*it.value()->deliveries, 1);
                QCOMPARE(it.value()->got->first().name, QString("a.png"));
                QCOMPARE(it.value()->got->first().bytes, encoded("PNG"));
                // A file that comes by path has no MIME type set; compare droppedPictureBytes,
                // where raw image data brings one.
                QVERIFY(!it.value()->got->first().mimeType);
            } else {
                QCOMPARE(it.value()->finished->count(), 0);
            }
        }
    }

    void dragHoverShowsTheOverlayAndADropOutsideGoesToTheHoveredZone()
    {
        Window window;
        window.resize(600, 400);
        Zone big(&window, QRect(0, 0, 400, 300));
        Zone small(&window, QRect(20, 20, 100, 80));
        window.show();
        std::unique_ptr<QMimeData> mime(urls({file("b.png", encoded("PNG"))}));
        QVERIFY(sendDrag(QEvent::DragEnter, &window, QPoint(300, 200), mime.get()));
        QVERIFY(big.zone->isHovered());
        // Moving from the banner into the nested zone has to move the highlight as well: at most
        // one zone is hovered at a time.
        QVERIFY(sendDrag(QEvent::DragMove, &window, QPoint(50, 50), mime.get()));
        QVERIFY(small.zone->isHovered());
        QVERIFY(!big.zone->isHovered());
        QCOMPARE(DropZones::hovered(), small.zone);
        // The drop itself lands outside every zone: the hovered one takes it.
        sendDrag(QEvent::Drop, &window, QPoint(550, 350), mime.get());
        QVERIFY(!small.zone->isHovered());
        QTRY_COMPARE(*small.deliveries, 1);
        QCOMPARE(*big.deliveries, 0);

        // A zone with a text payload only is none of ours.
        QMimeData text;
        text.setText("hello");
        // The point is inside a zone, so it is the payload that gets the drag refused, and the
        // refusal must not leave a highlight behind.
        QVERIFY(!sendDrag(QEvent::DragEnter, &window, QPoint(50, 50), &text));
        QVERIFY(!small.zone->isHovered());
    }

    void zonesUnderAModalDialogTakeNothing()
    {
        Window window;
        window.resize(600, 400);
        Zone zone(&window, QRect(0, 0, 400, 300));
        window.show();
        QDialog dialog(&window);
        dialog.setModal(true);
        dialog.show();
        std::unique_ptr<QMimeData> mime(urls({file("c.png", encoded("PNG"))}));
        // sendEvent hands the drag directly to the window, past the blocking Qt applies to real
        // input under a modal dialog. The refusal therefore has to come from the drop code itself.
        QVERIFY(!dragAndDrop(&window, QPoint(50, 50), mime.get()));
        // Hiding the dialog is enough to free the zone, although the dialog object still exists.
        // The same payload then goes through.
        dialog.hide();
        QVERIFY(dragAndDrop(&window, QPoint(50, 50), mime.get()));
        QTRY_COMPARE(*zone.deliveries, 1);
    }

    // The names steer the setup: a trailing slash makes a folder, the prefix "missing" gives a
    // path that is never created, and other names become real files. An empty toastKey means that
    // no toast may appear.
    void takingItems_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("imagesOnly");
        QTest::addColumn<bool>("multiple");
        QTest::addColumn<QStringList>("delivered");
        QTest::addColumn<QString>("toastKey");
        QTest::newRow("upper-case extension")
            << QStringList{"photo.PNG"} << true << true << QStringList{"photo.PNG"} << "";
        QTest::newRow("text refused") << QStringList{"notes.txt"} << true << true << QStringList{}
                                      << "drop_images_only";
        QTest::newRow("any file when not images only")
            << QStringList{"notes.txt"} << false << true << QStringList{"notes.txt"} << "";
        QTest::newRow("one of three") << QStringList{"1.png", "2.png", "3.png"} << true << false << QStringList{"1.png"}
                                      << "";
        // The refused text file does not use up the single place when multiple is off, and no
        // toast complains because something was delivered.
        QTest::newRow("refused one does not stop")
            << QStringList{"notes.txt", "x.png"} << true << false << QStringList{"x.png"} << "";
        QTest::newRow("folder only") << QStringList{"folder/"} << false << true << QStringList{} << "";
        QTest::newRow("folder skipped") << QStringList{"folder/", "y.gif"} << true << false << QStringList{"y.gif"}
                                        << "";
        // The extension passes the image check, so the failure comes from the reading. The take
        // still finishes, with no delivery and no toast.
        QTest::newRow("unreadable") << QStringList{"missing.png"} << true << true << QStringList{} << "";
    }
    void takingItems()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, imagesOnly);
        QFETCH(bool, multiple);
        QFETCH(QStringList, delivered);
        QFETCH(QString, toastKey);
        Window window;
        window.resize(400, 300);
        ToastMessenger::install(&window);
        Zone zone(&window, QRect(0, 0, 400, 300));
        zone.zone->setImagesOnly(imagesOnly);
        zone.zone->setMultiple(multiple);
        window.show();
        QStringList paths;
        for (const QString &name : names) {
            if (name.endsWith('/')) {
                QDir(m_dir.path()).mkpath(name);
                // The path is passed without its slash, "folder/" as "folder", so the zone has to
                // find out from the disk that it is a folder.
                paths.append(m_dir.filePath(name.chopped(1)));
            } else if (name.startsWith("missing")) {
                paths.append(m_dir.filePath(name));
            } else {
                // Each file contains its own name, so the loop below can tell whether bytes and
                // names were mixed up. It also shows that a picture is recognised by its name
                // here, since none of these files holds image data.
                paths.append(file(name, name.toUtf8()));
            }
        }
        std::unique_ptr<QMimeData> mime(urls(paths));
        dragAndDrop(&window, QPoint(10, 10), mime.get());
        // Rows that deliver nothing would never satisfy a wait on deliveries, so the wait is for
        // the end of the take.
        QTRY_COMPARE(zone.finished->count(), 1);
        QStringList got;
        for (const DroppedFile &f : *zone.got) {
            got.append(f.name);
            QCOMPARE(f.bytes, f.name.toUtf8());
        }
        QCOMPARE(got, delivered);
        // Several files arrive in one call, so the count is 1 at most, and an empty result makes
        // no call at all.
        QCOMPARE(*zone.deliveries, delivered.isEmpty() ? 0 : 1);
        QCOMPARE(shownToast(&window), toastKey.isEmpty() ? QString() : i18n::tr(toastKey));
    }

    void droppedPictureBytes()
    {
        Window window;
        window.resize(400, 300);
        Zone zone(&window, QRect(0, 0, 400, 300));
        zone.zone->setImagesOnly(true);
        window.show();
        QMimeData mime;
        mime.setData("image/jpeg", encoded("JPG"));
        dragAndDrop(&window, QPoint(10, 10), &mime);
        QTRY_COMPARE(*zone.deliveries, 1);
        // Raw image data has no file name, so one is built from the MIME type: image/jpeg gives
        // the ending jpeg, not jpg.
        QCOMPARE(zone.got->first().name, QString("dropped_image.jpeg"));
        QCOMPARE(zone.got->first().mimeType, std::optional<QString>("image/jpeg"));
        QCOMPARE(zone.got->first().bytes, encoded("JPG"));
    }

    void fileOverTheLimitIsRefusedUnread()
    {
        Window window;
        window.resize(400, 300);
        ToastMessenger::install(&window);
        Zone zone(&window, QRect(0, 0, 400, 300));
        zone.zone->setMaxBytes(1 << 20);
        window.show();
        // Sparse: no data is written to disk.
        QFile big(m_dir.filePath("huge.png"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(512) << 20));
        big.close();
        const QString small = file("small.png", QByteArray(1 << 20, 'x'));
        // The counter runs on across tests, so the check below compares it with this starting
        // value. Of the two files just one may be opened, hence the plus one.
        const int readsBefore = dropzone::fileReadsStarted();
        std::unique_ptr<QMimeData> mime(urls({big.fileName(), small}));
        dragAndDrop(&window, QPoint(10, 10), mime.get());
        QTRY_COMPARE(zone.finished->count(), 1);
        // The file within the limit (exactly at it) still arrives; the large one was never opened.
        QCOMPARE(zone.got->size(), 1);
        QCOMPARE(zone.got->first().name, QString("small.png"));
        QCOMPARE(dropzone::fileReadsStarted(), readsBefore + 1);
        // The size in the message is the limit, 1 << 20 bytes or 1 MB, not the size of the refused
        // file. This toast appears even though the other file was delivered.
        QCOMPARE(shownToast(&window),
                 i18n::trArgs("drop_file_too_large",
                              {{"name", "huge.png"},
                               {"size", QLocale(i18n::getDateLocale())
                                            .formattedDataSize(1 << 20, 0, QLocale::DataSizeTraditionalFormat)}}));
        // The comparison above would still hold if both sides gave the same wrong text. This line
        // pins the words themselves, which ties the test to the English strings.
        QVERIFY(shownToast(&window).startsWith("huge.png is too large"));
    }

    void largeFileIsReadOffTheUiThreadWithProgress()
    {
        Window window;
        window.resize(400, 300);
        Zone zone(&window, QRect(0, 0, 400, 300));
        window.show();
        QFile big(m_dir.filePath("video.mp4"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(8) << 20));
        big.close();
        std::unique_ptr<QMimeData> mime(urls({big.fileName()}));
        dragAndDrop(&window, QPoint(10, 10), mime.get());
        // The drop returned at once; the reading goes on and shows.
        QVERIFY(zone.zone->isReading());
        QCOMPARE(zone.zone->readingName(), QString("video.mp4"));
        QTRY_COMPARE(*zone.deliveries, 1);
        QVERIFY(!zone.zone->isReading());
        QCOMPARE(zone.got->first().bytes.size(), qint64(8) << 20);
    }

    void zoneGoneWhileReadingGetsNothing()
    {
        Window window;
        window.resize(400, 300);
        ToastMessenger::install(&window);
        // Made without the Zone helper because the test deletes the widget itself. Deleting it
        // also takes it off the window's child list, so the window does not delete it again.
        auto *zone = new UploadDropZone(new QWidget, &window);
        zone->setGeometry(0, 0, 400, 300);
        int delivered = 0;
        zone->setOnFiles([&delivered](const DroppedFiles &) { ++delivered; });
        window.show();
        QFile big(m_dir.filePath("gone.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(qint64(16) << 20));
        big.close();
        std::unique_ptr<QMimeData> mime(urls({big.fileName()}));
        dragAndDrop(&window, QPoint(10, 10), mime.get());
        delete zone;
        // The wait lets pool work finish, and the event rounds after it give queued results a
        // chance to arrive. Without them the count could be 0 merely because nothing had come in
        // yet.
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QCOMPARE(delivered, 0);
        QCOMPARE(shownToast(&window), QString());
    }

    // A paste needs Ctrl or Meta without Shift or Alt, a first press and no text field in focus.
    // The zone is then chosen by the pointer; in a dialog a lone zone is taken even with the
    // pointer elsewhere.
    void pasteKey_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("pointerInside");
        QTest::addColumn<bool>("inDialog");
        QTest::addColumn<bool>("textFocus");
        QTest::addColumn<bool>("taken");
        const int ctrl = Qt::ControlModifier;
        QTest::newRow("ctrl+v over the zone") << ctrl << false << true << false << false << true;
        QTest::newRow("meta+v over the zone") << int(Qt::MetaModifier) << false << true << false << false << true;
        QTest::newRow("ctrl+shift+v") << int(ctrl | Qt::ShiftModifier) << false << true << false << false << false;
        QTest::newRow("ctrl+alt+v") << int(ctrl | Qt::AltModifier) << false << true << false << false << false;
        QTest::newRow("held v repeating") << ctrl << true << true << false << false << false;
        QTest::newRow("text field has focus") << ctrl << false << true << false << true << false;
        QTest::newRow("pointer elsewhere, main window") << ctrl << false << false << false << false << false;
        QTest::newRow("pointer elsewhere, lone zone in a dialog") << ctrl << false << false << true << false << true;
    }
    void pasteKey()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, repeat);
        QFETCH(bool, pointerInside);
        QFETCH(bool, inDialog);
        QFETCH(bool, textFocus);
        QFETCH(bool, taken);
        Window main;
        main.resize(500, 400);
        // Declared after main so that it is destroyed first. The other way round main would delete
        // its child dialog and the unique_ptr would delete it a second time.
        std::unique_ptr<QDialog> dialog;
        QWidget *window = &main;
        if (inDialog) {
            dialog = std::make_unique<QDialog>(&main);
            dialog->resize(400, 300);
            window = dialog.get();
        }
        Zone zone(window, QRect(0, 0, 200, 150));
        auto *field = new QLineEdit(window);
        field->setGeometry(210, 10, 100, 30);
        main.show();
        if (dialog)
            dialog->show();
        QApplication::setActiveWindow(window);
        if (textFocus)
            field->setFocus();
        else
            field->clearFocus(); // activating the window gave it the focus
        if (pointerInside) {
            // A made-up enter event tells the zone that the pointer is inside, so the outcome does
            // not depend on where the real cursor is.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
            QApplication::sendEvent(zone.zone, &enter);
        }
        auto *mime = new QMimeData;
        mime->setData("image/png", encoded("PNG"));
        QApplication::clipboard()->setMimeData(mime);

        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::KeyboardModifiers(modifiers), "v", repeat);
        QApplication::sendEvent(textFocus ? static_cast<QWidget *>(field) : window, &press);
        if (taken) {
            QTRY_COMPARE(*zone.deliveries, 1);
            QCOMPARE(zone.got->first().name, QString("clipboard_image.png"));
        } else {
            QApplication::processEvents();
            QCOMPARE(zone.finished->count(), 0);
        }
        // Checked only where the press was sent to main itself: a taken paste is consumed and
        // leaves 0, any other press arrives once. In the remaining rows the event goes to the
        // dialog or the text field instead.
        if (!inDialog && !textFocus)
            QCOMPARE(main.keys, taken ? 0 : 1);
    }

    void pastedContent_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mimeType");
        QTest::newRow("png") << "image/png" << encoded("PNG") << "clipboard_image.png"
                             << "image/png";
        QTest::newRow("jpeg") << "image/jpeg" << encoded("JPG") << "clipboard_image.jpeg"
                              << "image/jpeg";
        QTest::newRow("bmp becomes png") << "image/bmp" << encoded("BMP") << "clipboard_image.png"
                                         << "image/png";
        // Bytes that cannot be decoded are not dropped: they are delivered unchanged under the PNG
        // name and type.
        QTest::newRow("unknown bytes named png")
            << "image/x-odd" << QByteArray("not a picture") << "clipboard_image.png"
            << "image/png";
    }
    void pastedContent()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, bytes);
        QDialog dialog;
        dialog.resize(300, 200);
        Zone zone(&dialog, QRect(0, 0, 300, 200));
        dialog.show();
        auto *mime = new QMimeData;
        mime->setData(format, bytes);
        QApplication::clipboard()->setMimeData(mime);
        // Calls the paste directly, so the key, focus and pointer rules tested in pasteKey play no
        // part.
        DropZones::paste(zone.zone);
        QTRY_COMPARE(*zone.deliveries, 1);
        const DroppedFile &got = zone.got->first();
        QTEST(got.name, "name");
        QTEST(got.mimeType.value_or(QString()), "mimeType");
        if (format == "image/bmp") {
            // A converted picture is checked by its PNG signature and its size of 4 x 3, not byte
            // for byte, so the test does not depend on the encoder settings used for the
            // conversion.
            QVERIFY(got.bytes.startsWith("\x89PNG"));
            QCOMPARE(QImage::fromData(got.bytes).size(), QSize(4, 3));
        } else {
            QCOMPARE(got.bytes, bytes);
        }
    }

    void pastedFilesAndEmptyClipboard()
    {
        QDialog dialog;
        dialog.resize(300, 200);
        ToastMessenger::install(&dialog);
        Zone zone(&dialog, QRect(0, 0, 300, 200));
        dialog.show();
        // File paths win over a picture; content:// entries are left out.
        QMimeData *mime = urls({"content://media/1", file("pasted.txt", "pasted.txt")});
        // The clipboard now offers file paths and a picture at once, so a single delivered file
        // shows that the picture was ignored.
        mime->setData("image/png", encoded("PNG"));
        QApplication::clipboard()->setMimeData(mime);
        DropZones::paste(zone.zone);
        QTRY_COMPARE(*zone.deliveries, 1);
        QCOMPARE(zone.got->size(), 1);
        QCOMPARE(zone.got->first().name, QString("pasted.txt"));

        QApplication::clipboard()->clear();
        DropZones::paste(zone.zone);
        // The spy counts from the start of the test: the first paste made it 1, and the empty one
        // must finish too and make it 2 while deliveries stay at 1.
        QTRY_COMPARE(zone.finished->count(), 2);
        QCOMPARE(*zone.deliveries, 1);
        QCOMPARE(shownToast(&dialog), i18n::tr("paste_nothing_to_upload"));
    }

    void screens()
    {
        const auto make = [](QSize size, bool hovered, bool reading) {
            // Returns a factory, so saveScreens can build the window itself. The capture is by
            // copy because the arguments of make are gone by the time the factory runs.
            return [=] {
                auto *window = new QWidget;
                window->setAutoFillBackground(true);
                auto *content = new QWidget;
                content->setAutoFillBackground(true);
                auto *zone = new UploadDropZone(content, window);
                zone->setGeometry(QRect(QPoint(10, 10), size));
                zone->setBorderRadius(18);
                zone->setLabel("Drop to use as the server banner, or paste a picture");
                if (hovered)
                    zone->setHover(true);
                if (reading) {
                    zone->beginReading("holiday-video.mp4");
                    zone->setReadProgress(420);
                }
                return window;
            };
        };
        // Each window is 20 larger than its zone in both directions, which leaves the margin of 10
        // on every side: 320 x 180 becomes 340 x 200.
        testsupport::saveScreens("dropzone-hover", make(QSize(320, 180), true, false), QSize(340, 200));
        testsupport::saveScreens("dropzone-hover-small", make(QSize(96, 96), true, false), QSize(116, 116));
        const auto shots =
            testsupport::saveScreens("dropzone-reading", make(QSize(320, 180), false, true), QSize(340, 200));
        // The pixel is the centre of the 340 x 200 window. Equal colours there would mean that the
        // reading view does not follow the theme.
        QVERIFY(shots.dark.pixelColor(170, 100) != shots.light.pixelColor(170, 100));
    }
};

VEBRIN_TEST(TestUploadDropZone)
#include "dropzone_test.moc"
