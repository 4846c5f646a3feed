// The question before the camera goes out without its saved background effect, offscreen: the
// reason it shows, and the answer each way of ending it gives.
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include "core/base/async.h"
#include "core/l10n/translations.h"
#include "features/voice/camera_confirm.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "test_registry.h"

using voice_view::askCameraWithoutEffect;

// Runs the question as a detached coroutine that writes its result into an optional owned by the
// test, so an empty optional means still waiting and a filled one means answered. One data-driven
// body opens the box, checks its text, ends it in the way the row names and then waits for the
// answer. A second test passes a null context, where no box can be clicked and the answer has to
// come by itself.
class TestCameraConfirm : public QObject
{
    Q_OBJECT

    // The open question over `host`, or null.
    static QMessageBox *question(QWidget *host)
    {
        return host->findChild<QMessageBox *>(QString::fromLatin1(voice_view::kCameraConfirmName));
    }

private Q_SLOTS:
    void eachEndGivesItsAnswer_data()
    {
        QTest::addColumn<QString>("end"); // "on", "cancel", "escape", "host gone"
        QTest::addColumn<bool>("agreed");
        QTest::newRow("turn on") << "on" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("the session's root goes") << "host gone" << false;
    }
    void eachEndGivesItsAnswer()
    {
        QFETCH(QString, end);
        QFETCH(bool, agreed);
        // On the heap because the "host gone" row deletes it mid-test; std::exchange then leaves
        // null here, so the closing block neither searches nor deletes it again.
        auto *root = new QWidget;
        root->setProperty(overlay::kHostProperty, true);
        root->resize(600, 400);
        auto *pane = new QWidget(root);
        root->show();
        QObject owner;
        std::optional<bool> answer;
        // The lambda captures nothing and takes pointers as parameters: parameters are copied into
        // the coroutine's frame, while captures would die with the temporary lambda at the end of
        // this statement.
        async::detach(&owner,
                      [](QWidget *context, std::optional<bool> *out) -> QCoro::Task<> {
                          auto asking = askCameraWithoutEffect(context, QStringLiteral("voice_camera_blur_unavailable"));
                          *out = co_await std::move(asking);
                      }(pane, &answer),
                      "camera question");
        // Looked up without waiting, so the box must exist by the time detach returns; only its
        // becoming visible is polled.
        QMessageBox *box = question(root);
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), i18n::tr(QStringLiteral("voice_camera_blur_unavailable")));
        QVERIFY(!answer);
        // The row's word completes the button's object name: "on" finds voice-camera-confirm-on.
        if (end == u"on" || end == u"cancel")
            box->findChild<QPushButton *>(QStringLiteral("voice-camera-confirm-") + end)->click();
        else if (end == u"escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            delete std::exchange(root, nullptr);
        // In the "host gone" row this also shows that the waiting coroutine is resumed when its
        // widgets die, and does not hang.
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, agreed);
        if (root) {
            QTRY_VERIFY(!question(root)); // it went with its answer
            delete root;
        }
    }

    void withoutAWindowTheAnswerIsNo()
    {
        std::optional<bool> answer;
        QObject owner;
        async::detach(&owner,
                      [](std::optional<bool> *out) -> QCoro::Task<> {
                          auto asking = askCameraWithoutEffect(nullptr, QStringLiteral("voice_camera_blur_unavailable"));
                          *out = co_await std::move(asking);
                      }(&answer),
                      "camera question");
        QTRY_VERIFY(answer.has_value());
        // The inner value is tested here; without the star this would ask whether an answer came
        // at all.
        QVERIFY(!*answer);
    }
};

VEBRIN_TEST(TestCameraConfirm)
#include "camera_confirm_test.moc"
