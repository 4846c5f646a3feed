// The enrolment and restore flows, offscreen, clicked and typed through against the scripted
// peer: the two word positions, a wrong word, capitals, the copied phrase leaving the clipboard
// after a minute, the word counter, the restore errors, and starting over.
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "await.h"
#include "core/crypto/identity.h"
#include "core/crypto/recovery_phrase.h"
#include "e2ee/e2ee_peer.h"
#include "e2ee/fixed_random.h"
#include "features/e2ee/e2ee_flows.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_registry.h"

using namespace crypto;
using namespace e2eetest;
using testpeer::Reply;
using testsupport::await;

namespace {

// Searches all descendants by object name and type and returns null when nothing matches, so a
// caller that uses the result unchecked relies on the step that builds the widget having run
// already.
template <typename W> W *child(QWidget *in, const QString &name)
{
    return in->findChild<W *>(name);
}

// The text counts only while the label would show along with the flow: a hidden label that still
// carries an old message reads as no error, and so does a missing one.
QString errorOf(QWidget *flow)
{
    const auto *error = child<QLabel>(flow, QStringLiteral("error"));
    return error && error->isVisibleTo(flow) ? error->text() : QString();
}

// The enabled check makes a click on a disabled button fail under the button's name instead of
// quietly doing nothing. A failed QVERIFY2 returns from this helper only, so the calling test is
// marked failed but carries on.
void click(QWidget *flow, const char *name)
{
    auto *b = child<QPushButton>(flow, QString::fromLatin1(name));
    QVERIFY2(b, name);
    QVERIFY2(b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// The phrase of entropy `fill` and its published record.
QString phraseOf(char fill)
{
    // The word list has to be loaded before entropy can be turned into words. Sixteen bytes give
    // the twelve words the flows expect.
    loadWordlist();
    return entropyToPhrase(SecretBytes::fromByteArray(QByteArray(16, fill)));
}
QString blobOfPhrase(char fill)
{
    // The identity seed is derived from the entropy and is not the entropy itself. The same `fill`
    // here and in phraseOf therefore gives a phrase and the public key it unlocks, while 'a'
    // against 'c' gives a valid phrase for the wrong key.
    return Identity::fromSeed(identitySeedFromPhraseEntropy(SecretBytes::fromByteArray(QByteArray(16, fill))))
        .publicKeyBase64();
}

// Types `text` into a multi-line field, line breaks as Return presses.
void typeLines(QPlainTextEdit *field, const QString &text)
{
    // Real key presses let the field react as it does to a user. Return goes before each line but
    // the first, so "a\nb" becomes a, Return, b with no stray break at either end.
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClicks(field, lines.at(i));
    }
}

} // namespace

// Drives both dialogs by object name: a test routes the peer's replies, shows a flow, clicks and
// types its way through, then checks the flow's step, the service's status and the requests the
// peer received. Each row starts from a fresh signed-in session and an empty clipboard. Results
// that depend on a reply are polled with the QTRY macros, since they arrive through the event
// loop. The pictures are taken from separate flows, so the one under test keeps its state.
class TestE2eeFlows : public QObject, private E2eePeer
{
    Q_OBJECT

    E2eeService &service() { return e2ee().service(); }

    void publishAccepts()
    {
        // The key is made during the flow, so a fixed reply could not match it. The handler copies
        // the public key out of the request into the record it returns.
        peer->routeHandler("PUT", "/keys/identity", [](const testpeer::Request &request) {
            const Json sent = Json::parse(request.body.toStdString());
            return Reply::json(200, jsonBytes(record(kOwn, "k-new", QString::fromStdString(sent["identity_pub"]))));
        });
    }
    // An enrolment flow on its confirm step, positions 3 and 11.
    std::unique_ptr<E2eeEnrollFlow> toConfirm(FixedRandom &random, bool rotate = false)
    {
        // Each byte of `random` picks a position one above its value, so the caller's first two
        // bytes, 0x0a and 0x02, decide the pair. The caller declares `random` before the flow, so
        // it is still there when a later step draws again.
        auto flow = std::make_unique<E2eeEnrollFlow>(service(), rotate, nullptr, random);
        flow->show();
        click(flow.get(), "continue");
        click(flow.get(), "written");
        return flow;
    }

private slots:
    void init()
    {
        // The session comes first because it brings up the peer that the routes below are set on.
        // The clipboard is shared by the whole process, so it is emptied to keep one row's phrase
        // out of the next.
        QVERIFY(startSignedIn());
        peer->route("PUT", "/keys/devices", Reply::json(200, "{}"));
        peer->route("POST", "/keys/backup", Reply::json(200, "{}"));
        QApplication::clipboard()->clear();
    }
    // The flows are locals of the test functions, so they are already destroyed when the session
    // they use is stopped.
    void cleanup() { stopPeerSession(); }

    void enrolment_data()
    {
        QTest::addColumn<QString>("third");    // what is typed for word 3 ("=" the word)
        QTest::addColumn<QString>("eleventh"); // and for word 11
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<bool>("committed");
        QTest::newRow("the words") << "="
                                   << "=" << false << true;
        // The word is typed in capitals with a space on both sides and must still be accepted.
        QTest::newRow("capitals and spaces") << " UPPER "
                                             << "=" << false << true;
        // Word 3 is right here, so a single wrong word has to be enough to refuse.
        QTest::newRow("a wrong word") << "="
                                      << "abandon-not" << false << false;
        QTest::newRow("starting over rotates") << "="
                                               << "=" << true << true;
    }
    void enrolment()
    {
        QFETCH(QString, third);
        QFETCH(QString, eleventh);
        QFETCH(bool, rotate);
        QFETCH(bool, committed);
        // The account has no published identity yet.
        peer->route("GET", "/keys/identity", Reply::json(404, "{}"));
        publishAccepts();
        // 0x0a is 10 and gives position 11, 0x02 gives position 3; the flow reports the pair in
        // ascending order as (3, 11).
        FixedRandom random(QByteArray("\x0a\x02", 2)); // 11, then 3
        auto flow = std::make_unique<E2eeEnrollFlow>(service(), rotate, nullptr, random);
        flow->show();
        testsupport::saveScreens(QStringLiteral("e2ee-enrol-intro"),
                                 [this] { return new E2eeEnrollFlow(service(), false); });
        click(flow.get(), "continue");
        QCOMPARE(flow->step(), E2eeEnrollFlow::Step::phrase);
        QCOMPARE(flow->findChildren<QLabel *>(QStringLiteral("word")).size(), 12);
        click(flow.get(), "written");
        QCOMPARE(flow->step(), E2eeEnrollFlow::Step::confirm);
        QCOMPARE(flow->positions(), std::make_pair(3, 11));
        auto *word3 = child<QLineEdit>(flow.get(), QStringLiteral("word3"));
        auto *word11 = child<QLineEdit>(flow.get(), QStringLiteral("word11"));
        QVERIFY(word3 && word11);
        // Word 11 was drawn first, yet the field for word 3 must come first in the layout they
        // share.
        QCOMPARE(word3->parentWidget(), word11->parentWidget());
        QVERIFY(word3->parentWidget()->layout()->indexOf(word3) < word11->parentWidget()->layout()->indexOf(word11));
        // Taken before confirming, because the flow empties its phrase once enrolment succeeds.
        const QStringList words = flow->phrase().split(u' ');
        const auto typed = [&](const QString &given, int position) {
            // Positions count from one and the list from zero, so word 3 is words[2].
            if (given == u"=")
                return words.at(position - 1);
            if (given == u" UPPER ")
                return QStringLiteral(" ") + words.at(position - 1).toUpper() + QStringLiteral(" ");
            return given;
        };
        QTest::keyClicks(word3, typed(third, 3));
        QTest::keyClicks(word11, typed(eleventh, 11));
        click(flow.get(), "confirm");
        // A refusal must happen before anything is published, and the wrong text stays in its
        // field to be corrected.
        if (!committed) {
            QCOMPARE(errorOf(flow.get()), QStringLiteral("That is not the word at this position."));
            QCOMPARE(peer->count("PUT", "/keys/identity"), 0);
            QCOMPARE(child<QLineEdit>(flow.get(), QStringLiteral("word11"))->text(), eleventh);
            testsupport::saveScreens(QStringLiteral("e2ee-enrol-wrong-word"), [&] {
                auto *shot = new E2eeEnrollFlow(service(), false);
                click(shot, "continue");
                click(shot, "written");
                // This flow draws its own positions, so its fields cannot be named in advance; the
                // first line edit found will do.
                QTest::keyClicks(shot->findChild<QLineEdit *>(), QStringLiteral("wrong"));
                click(shot, "confirm");
                return shot;
            });
            return;
        }
        // Accepting waits for the peer's replies. The published request must then carry the same
        // rotate flag the flow was built with.
        QTRY_COMPARE(flow->result(), int(QDialog::Accepted));
        QCOMPARE(service().status(), E2eeStatus::ready);
        QCOMPARE(Json::parse(peer->requests("PUT", "/keys/identity").first().body.toStdString())["rotate"],
                 Json(rotate));
        QVERIFY(flow->phrase().isEmpty()); // the words leave memory with the flow
    }

    // Going back and forth draws a new pair; a field asked before keeps its text.
    void backAndForth()
    {
        FixedRandom random(QByteArray("\x0a\x02\x02\x06", 4)); // (3, 11), then (3, 7)
        auto flow = toConfirm(random);
        // Position 3 is in both pairs, so its text has to survive the second draw, while the field
        // for word 7 was not asked before and starts empty.
        QTest::keyClicks(child<QLineEdit>(flow.get(), QStringLiteral("word3")), QStringLiteral("kept"));
        click(flow.get(), "back");
        QCOMPARE(flow->step(), E2eeEnrollFlow::Step::phrase);
        click(flow.get(), "written");
        QCOMPARE(flow->positions(), std::make_pair(3, 7));
        QCOMPARE(child<QLineEdit>(flow.get(), QStringLiteral("word3"))->text(), QStringLiteral("kept"));
        QCOMPARE(child<QLineEdit>(flow.get(), QStringLiteral("word7"))->text(), QString());
    }

    // The copied phrase is marked secret and leaves the clipboard after a minute, unless
    // something else was copied meanwhile.
    void copiedPhraseIsCleared_data()
    {
        QTest::addColumn<bool>("copiedOver");
        QTest::newRow("still the phrase") << false;
        QTest::newRow("something else copied") << true;
    }
    void copiedPhraseIsCleared()
    {
        QFETCH(bool, copiedOver);
        // Set up before the flow starts its clipboard timer, so the minute can be fired by hand
        // instead of waited for.
        testsupport::ManualTimers timers;
        E2eeEnrollFlow flow(service(), false);
        flow.show();
        click(&flow, "continue");
        testsupport::saveScreens(QStringLiteral("e2ee-enrol-phrase"), [this] {
            auto *shot = new E2eeEnrollFlow(service(), false);
            click(shot, "continue");
            return shot;
        });
        click(&flow, "copy");
        QCOMPARE(child<QPushButton>(&flow, QStringLiteral("copy"))->text(), QStringLiteral("Copied"));
        // The clipboard owns this data and replaces it on the next copy, so every check on it
        // comes before the setText below.
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QCOMPARE(data->text(), flow.phrase());
        QCOMPARE(data->text().split(u' ').size(), 12);
        // Clipboard managers that honour this hint keep the entry out of their history.
        QCOMPARE(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        if (copiedOver)
            QApplication::clipboard()->setText(QStringLiteral("something else"));
        // Firing the timer must empty the clipboard only if the phrase is still there; a later
        // copy belongs to the user and stays.
        QVERIFY(timers.fire(std::chrono::milliseconds(E2eeEnrollFlow::kClipboardClearMs)));
        QCOMPARE(QApplication::clipboard()->text(), copiedOver ? QStringLiteral("something else") : QString());
    }

    void restoreCounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("count");
        const QStringList words = phraseOf('a').split(u' ');
        QTest::newRow("eleven") << QStringList(words.mid(0, 11)).join(u' ') << 11;
        // The first word is repeated at the end, giving 12 + 1 = 13.
        QTest::newRow("thirteen") << (words + QStringList{words.first()}).join(u' ') << 13;
        // Six capitalised words with double spaces, a line break, then the other six: neither the
        // empty gaps nor the break may change the count of 12.
        QTest::newRow("capitals, line breaks, double spaces")
            << QStringList(words.mid(0, 6)).join(QStringLiteral("  ")).toUpper() + QStringLiteral("\n") +
                   QStringList(words.mid(6)).join(u' ')
            << 12;
    }
    void restoreCounts()
    {
        QFETCH(QString, typed);
        QFETCH(int, count);
        // The published key belongs to the phrase of 'a', so the row that reaches twelve words can
        // really unlock.
        peer->route("GET", "/keys/identity", Reply::json(200, jsonBytes(record(kOwn, "k1", blobOfPhrase('a')))));
        E2eeRestoreFlow flow(service(), std::nullopt);
        flow.show();
        typeLines(child<QPlainTextEdit>(&flow, QStringLiteral("phrase")), typed);
        QCOMPARE(flow.wordCount(), count);
        QCOMPARE(child<QLabel>(&flow, QStringLiteral("counter"))->text(), QStringLiteral("%1 of 12 words").arg(count));
        QCOMPARE(child<QPushButton>(&flow, QStringLiteral("unlock"))->isEnabled(), count == 12);
        // With any other count the button is disabled and there is nothing to click.
        if (count != 12)
            return;
        click(&flow, "unlock");
        QTRY_COMPARE(flow.result(), int(QDialog::Accepted));
        QCOMPARE(service().status(), E2eeStatus::ready);
    }

    void restoreErrors_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        // Two words are swapped for unknown ones, which keeps the count at twelve and the unlock
        // button enabled. The error must name both, in phrase order.
        QStringList unknown = phraseOf('a').split(u' ');
        unknown[2] = QStringLiteral("qqqq");
        unknown[9] = QStringLiteral("zzzz");
        QTest::newRow("two unknown words") << unknown.join(u' ') << "Not part of the word list: qqqq, zzzz";
        // A valid phrase whose derived key differs from the published one.
        QTest::newRow("another account's phrase")
            << phraseOf('c') << "That phrase belongs to a different account. Nothing was changed.";
    }
    void restoreErrors()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        peer->route("GET", "/keys/identity", Reply::json(200, jsonBytes(record(kOwn, "k1", blobOfPhrase('a')))));
        peer->route("GET", "/keys/backup", Reply::json(404, "{}"));
        E2eeRestoreFlow flow(service(), QStringLiteral("0011223344556677"));
        flow.show();
        QTest::keyClicks(child<QPlainTextEdit>(&flow, QStringLiteral("phrase")), typed);
        click(&flow, "unlock");
        QTRY_COMPARE(errorOf(&flow), error);
        // After a refusal the typed phrase stays, the button can be pressed again and the
        // service's status has not moved.
        QCOMPARE(child<QPlainTextEdit>(&flow, QStringLiteral("phrase"))->toPlainText(), typed);
        QVERIFY(child<QPushButton>(&flow, QStringLiteral("unlock"))->isEnabled());
        QCOMPARE(service().status(), E2eeStatus::unknown);
        // The row's name becomes part of the picture's name: spaces turn into hyphens and
        // apostrophes go, as in "another-accounts-phrase".
        testsupport::saveScreens(QStringLiteral("e2ee-restore-") +
                                     QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u'\''),
                                 [&] {
                                     auto *shot = new E2eeRestoreFlow(service(), QStringLiteral("0011223344556677"));
                                     QTest::keyClicks(child<QPlainTextEdit>(shot, QStringLiteral("phrase")), typed);
                                     click(shot, "unlock");
                                     // The error has to be on screen before the picture is taken.
                                     // QVERIFY cannot be used in a lambda that returns a value, so
                                     // a timeout only warns.
                                     if (!QTest::qWaitFor([shot] { return !errorOf(shot).isEmpty(); }))
                                         qWarning("the error did not arrive for the picture");
                                     return shot;
                                 });
    }

    // "Create a new key" waits for the tick; cancelling unticks; a closed enrolment leaves the
    // start-over step as it was.
    void startOver()
    {
        E2eeRestoreFlow flow(service(), std::nullopt);
        flow.show();
        // Typed before leaving the phrase step, to show below that cancelling brings the same text
        // back.
        QTest::keyClicks(child<QPlainTextEdit>(&flow, QStringLiteral("phrase")), QStringLiteral("typed words"));
        click(&flow, "lostPhrase");
        QVERIFY(flow.startingOver());
        QVERIFY(!child<QPushButton>(&flow, QStringLiteral("createKey"))->isEnabled());
        child<QCheckBox>(&flow, QStringLiteral("ack"))->click();
        QVERIFY(child<QPushButton>(&flow, QStringLiteral("createKey"))->isEnabled());
        testsupport::saveScreens(QStringLiteral("e2ee-restore-start-over"), [this] {
            auto *shot = new E2eeRestoreFlow(service(), std::nullopt);
            click(shot, "lostPhrase");
            return shot;
        });
        click(&flow, "cancel");
        QVERIFY(!flow.startingOver());
        QCOMPARE(child<QPlainTextEdit>(&flow, QStringLiteral("phrase"))->toPlainText(), QStringLiteral("typed words"));
        click(&flow, "lostPhrase");
        QVERIFY(!child<QCheckBox>(&flow, QStringLiteral("ack"))->isChecked());
        child<QCheckBox>(&flow, QStringLiteral("ack"))->click();
        click(&flow, "createKey");
        E2eeEnrollFlow *enrol = nullptr;
        // The search is repeated on each poll, because the enrolment dialog opens as a child of
        // this flow some time after the click.
        QTRY_VERIFY((enrol = flow.findChild<E2eeEnrollFlow *>()) && enrol->isVisible());
        enrol->reject();
        // Waits until the closed dialog is really gone from the tree, not merely hidden.
        QTRY_VERIFY(!flow.findChild<E2eeEnrollFlow *>());
        QVERIFY(flow.startingOver());
        QVERIFY(flow.isVisible());
        // Zero is both the initial result and that of a rejected dialog, so the visibility check
        // above is what shows the flow is still open.
        QCOMPARE(flow.result(), 0);
    }
};

VEBRIN_TEST(TestE2eeFlows)
#include "flows_test.moc"
