/*
 * Opens the file choosers on a live window, closes them from code and checks what the waiting
 * coroutine hands back. Each case starts a pick as a detached task, finds the dialog among the
 * window's children, and only then accepts, rejects or destroys it. The answer is a nested
 * optional: the outer one stays unset while the chooser is open, the inner one is empty when
 * nothing was chosen.
 */
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

#include "core/base/async.h"
#include "kit/controls/dialogs/file_pick.h"
#include "test_registry.h"

namespace {

using PickAnswer = std::optional<std::optional<QString>>;

// Starts `pick` and hands back its answer once it ends (unset while the chooser is open).
void startPick(QWidget *owner, QCoro::Task<std::optional<QString>> pick, PickAnswer &into)
{
    // The task and the pointer come in as parameters, not captures: parameters live in the
    // coroutine frame, while captures would die with this lambda when startPick returns.
    auto run = [](QCoro::Task<std::optional<QString>> task, PickAnswer *answer) -> QCoro::Task<> {
        *answer = co_await std::move(task);
    };
    // Only the address of `into` is kept, so the caller's variable must outlive the task.
    async::detach(owner, run(std::move(pick), &into), "file pick test");
}

QFileDialog *openChooser(QWidget *parent)
{
    // The search covers all descendants and gives null when no chooser is open.
    return parent->findChild<QFileDialog *>();
}

} // namespace

class TestFilePick : public QObject
{
    Q_OBJECT

private slots:
    // The chooser opens and the caller goes on at once; the answer comes when it closes.
    void openAnswersWhenTheChooserCloses_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void openAnswersWhenTheChooserCloses()
    {
        QFETCH(bool, accept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("note.txt"));
        // The file must exist, since the chooser is in ExistingFile mode.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QWidget owner;
        owner.show();
        PickAnswer answer;
        startPick(&owner, dialogs::pickOpenFile(&owner, QStringLiteral("Pick"), QStringLiteral("Text (*.txt)")),
                  answer);
        QFileDialog *chooser = openChooser(&owner);
        QVERIFY(chooser);
        QVERIFY(chooser->isVisible());
        QCOMPARE(chooser->windowModality(), Qt::WindowModal);
        QCOMPARE(chooser->fileMode(), QFileDialog::ExistingFile);
        QVERIFY(!answer);

        chooser->setDirectory(dir.path());
        chooser->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog, so the call goes through the
        // base; being virtual, it still runs the file dialog's own version.
        if (accept)
            static_cast<QDialog *>(chooser)->accept();
        else
            chooser->reject();
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(answer->has_value(), accept);
        // Canonical paths are compared because the temporary directory may be reached through a
        // symbolic link.
        if (accept)
            QCOMPARE(QFileInfo(**answer).canonicalFilePath(), QFileInfo(path).canonicalFilePath());
    }

    void saveSuggestsTheName()
    {
        QTemporaryDir dir;
        QWidget owner;
        owner.show();
        PickAnswer answer;
        startPick(&owner,
                  dialogs::pickSaveFile(&owner, QStringLiteral("Save"), dir.filePath(QStringLiteral("export.zip"))),
                  answer);
        QFileDialog *chooser = openChooser(&owner);
        QVERIFY(chooser);
        QCOMPARE(chooser->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(!answer);
        // Nothing is selected first, so the name that comes back can only be the suggested one.
        static_cast<QDialog *>(chooser)->accept();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(answer->has_value());
        QCOMPARE(QFileInfo(**answer).fileName(), QStringLiteral("export.zip"));
    }

    // A window closed under an open chooser ends the wait with nothing chosen.
    void parentGoneAnswersNothing()
    {
        auto *owner = new QWidget;
        owner->show();
        PickAnswer answer;
        // The task is tied to a separate object, because the window itself is deleted during the
        // wait.
        QObject keeper;
        auto run = [](QCoro::Task<std::optional<QString>> task, PickAnswer *into) -> QCoro::Task<> {
            *into = co_await std::move(task);
        };
        async::detach(&keeper, run(dialogs::pickOpenFile(owner, QStringLiteral("Pick"), QString()), &answer),
                      "file pick test");
        QVERIFY(openChooser(owner));
        delete owner;
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
    }
};

VEBRIN_TEST(TestFilePick)
#include "file_pick_test.moc"
