// The pet dialog frame: a bottom sheet below 992 px, an in-window dialog of the asked width (kept
// 24 px inside the window) from 992 px; the close button and the value a content closes it with.
#include <QDialog>
#include <QVBoxLayout>
#include <QtTest>

#include "await.h"
#include "kit/controls/sheets/bottom_sheet.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/pets/pet_dialog.h"
#include "screens.h"
#include "test_registry.h"

namespace {

// The content builder handed to the dialog functions. It writes through seenCompact when called,
// so the caller's variable must still exist then; the object name lets tests find the content
// inside the window.
QWidget *petContent(bool compact, bool *seenCompact)
{
    *seenCompact = compact;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("pet_content"));
    content->setMinimumSize(200, 160);
    // The content owns the button, which also finds its place and its dialog from that parent.
    new PetDialogClose(content);
    return content;
}

} // namespace

// The dialogs are opened in two ways: openPetDialog() returns handles to the parts at once, while
// runPetDialog() returns a task that ends with the closing value. Tests of the second kind must
// reach the content through the window.
class TestPetDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }

    // The window's width alone picks the form, so a small ask doesn't turn a narrow window's sheet
    // into a dialog. Sheet rows leave the last column at 0, as it isn't read there. In the last
    // row 1000 - 2 * 24 = 952 caps the asked 980.
    void formFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<int>("width");
        QTest::newRow("991 px: sheet") << 991 << 520 << true << 0;
        QTest::newRow("narrow with a small ask: sheet") << 600 << 430 << true << 0;
        QTest::newRow("992 px: dialog") << 992 << 520 << false << 520;
        QTest::newRow("wide ask kept inside") << 1000 << 980 << false << 952;
    }
    void formFollowsTheWindowWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, asked);
        QFETCH(bool, sheet);
        QFETCH(int, width);
        QWidget window;
        window.resize(windowWidth, 720);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Starts at the opposite of the expected value, so the comparison fails if the builder is
        // never called.
        bool compact = !sheet;
        const PetDialogOpened opened = openPetDialog(
            &window, [&compact](bool c) { return petContent(c, &compact); }, asked);
        QCOMPARE(compact, sheet);
        QCOMPARE(opened.compact(), sheet);
        QVERIFY(opened.host);
        QCOMPARE(opened.host->child(), opened.content.data());
        if (sheet) {
            // Exactly one of the two handles is set, so callers can tell the form from them.
            QVERIFY(opened.sheet && !opened.dialog);
            QVERIFY(opened.sheet->isVisible());
            QCOMPARE(opened.sheet->maxFraction(), BottomSheet::kMaxFraction);
            opened.sheet->dismiss();
        } else {
            QVERIFY(opened.dialog && !opened.sheet);
            QTRY_VERIFY(opened.dialog->isVisible());
            QCOMPARE(opened.dialog->width(), width);
            // A content whose width follows its state moves the dialog's, still inside the window.
            QVERIFY(setPetDialogWidth(opened.content, 400));
            QCOMPARE(opened.dialog->width(), 400);
            QVERIFY(setPetDialogWidth(opened.content, 5000));
            // The later width is capped like the first one: a 992 px window leaves 944.
            QCOMPARE(opened.dialog->width(), windowWidth - 48);
            opened.dialog->reject();
        }
    }

    void closeButtonSitsAtTheEndAndClosesWithoutValue()
    {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool compact = true;
        // The dialog is already built when this call returns, before anyone awaits the task; the
        // search for the content below depends on that.
        QCoro::Task<std::optional<QVariant>> task = runPetDialog(
            &window, [&compact](bool c) { return petContent(c, &compact); }, 480);
        auto *content = window.findChild<QWidget *>(QStringLiteral("pet_content"));
        QVERIFY(content);
        auto *close = content->findChild<PetDialogClose *>();
        QVERIFY(close);
        QTRY_VERIFY(close->isVisible());
        // The button is a 44 px square, 10 px from the top and from the right edge of the content.
        QCOMPARE(close->geometry(), QRect(content->width() - 10 - 44, 10, 44, 44));
        QCOMPARE(close->toolTip(), QStringLiteral("Close"));
        QTest::mouseClick(close, Qt::LeftButton);
        // Closing by the button gives an empty optional, which a caller can tell apart from a
        // content that closed with a value.
        QCOMPARE(testsupport::await(std::move(task)), std::optional<QVariant>());

        // Right to left the button sits at the left.
        QWidget rtl;
        // Set before the button is created and shown, so its first placement already follows this
        // direction.
        rtl.setLayoutDirection(Qt::RightToLeft);
        rtl.resize(300, 200);
        auto *button = new PetDialogClose(&rtl);
        rtl.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rtl));
        QCOMPARE(button->geometry().topLeft(), QPoint(10, 10));
    }

    void toastInsideTheDialog()
    {
        QWidget bare;
        petToast(&bare, QStringLiteral("nobody hears this")); // no host: nothing, and no failure
        petToast(nullptr, QStringLiteral("nor this"));

        QWidget window;
        window.resize(1200, 800);
        // The window gets a host of its own, so the check below really tells two hosts apart
        // instead of comparing with nothing.
        ToastMessenger::install(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool compact = true;
        const PetDialogOpened opened = openPetDialog(
            &window, [&compact](bool c) { return petContent(c, &compact); }, 480);
        ToastMessenger *inDialog = ToastMessenger::of(opened.content);
        QVERIFY(inDialog);
        QVERIFY(inDialog != ToastMessenger::of(&window)); // the dialog's own host
        // Connected before the toast is sent, so the signal is caught whether it comes at once or
        // later.
        QSignalSpy shown(inDialog, &ToastMessenger::toastShown);
        petToast(opened.content, QStringLiteral("Too fast"));
        QTRY_COMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toString(), QStringLiteral("Too fast"));
        opened.dialog->reject();
    }

    // One width on each side of the 992 px limit, so both forms are shown to hand back the value.
    void contentClosesWithAValue_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("sheet") << 800;
        QTest::newRow("dialog") << 1200;
    }
    void contentClosesWithAValue()
    {
        QFETCH(int, windowWidth);
        QWidget window;
        window.resize(windowWidth, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        bool compact = false;
        QCoro::Task<std::optional<QVariant>> task = runPetDialog(
            &window, [&compact](bool c) { return petContent(c, &compact); }, 460);
        auto *content = window.findChild<QWidget *>(QStringLiteral("pet_content"));
        QVERIFY(content);
        // The content passes only itself; the dialog or sheet around it is looked up from there,
        // and true says that one was found.
        QVERIFY(closePetDialog(content, QVariant(7)));
        const std::optional<QVariant> value = testsupport::await(std::move(task));
        // Checked before the value is read, since an empty optional would mean the dialog closed
        // without one.
        QVERIFY(value.has_value());
        QCOMPARE(value->toInt(), 7);
        // Outside any pet dialog there is nothing to close.
        QVERIFY(!closePetDialog(&window));
    }
};

VEBRIN_TEST(TestPetDialog)
#include "pet_dialog_test.moc"
