// Composer drafts typed into a real text field (offscreen): the 400 ms debounce, a close before it
// ends, clearing, editing, reply targets cut on a cluster boundary, and drafts leaving with the
// account that wrote them.
#include <QPlainTextEdit>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/models/chat_message.h"
#include "core/services/messaging/drafts.h"
#include "session_fixture.h"
#include "test_registry.h"

using testsupport::await;

// Every case starts from a fresh fixture and store. The store asks for the account and the
// preferences through callbacks on each use, so a case switches accounts just by assigning the
// field, with no new store. Timers are manual, so a debounce ends only when a case fires it.
class TestComposerDrafts : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    QString account = QStringLiteral("u1");
    std::unique_ptr<DraftStore> store;
    // Read through a callback, so changing it also affects a draft that is already attached.
    bool editing = false;
    QList<Json> restoredReplies;

    // Binds a draft to the field's document. The draft refers to the store and its callbacks
    // capture this object, so it has to be gone before cleanup() runs; holding it in a local of
    // the test case ensures that.
    std::unique_ptr<ComposerDraft> attach(QPlainTextEdit &field, const DraftKey &key)
    {
        auto draft = std::make_unique<ComposerDraft>(
            *store, field.document(), key, [this] { return editing; },
            [this](const Json &reply) { restoredReplies << reply; }, [this]() -> TimerSource & { return *fx->timers; });
        draft->attach();
        return draft;
    }
    // Empties the field by key press, so the draft sees the same document change as when a user
    // deletes the text.
    static void clearField(QPlainTextEdit &field)
    {
        field.selectAll();
        QTest::keyClick(&field, Qt::Key_Backspace);
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true});
        account = QStringLiteral("u1");
        editing = false;
        restoredReplies.clear();
        store =
            std::make_unique<DraftStore>([this]() -> Preferences & { return *fx->prefs; }, [this] { return account; });
    }
    void cleanup()
    {
        // The store goes first because its preferences callback dereferences the fixture.
        store.reset();
        fx.reset();
    }

    void closingBeforeTheDebounceStillStores()
    {
        const DraftKey key = DraftKey::channel("s1", "c1");
        {
            QPlainTextEdit field;
            // Declared after the field and therefore destroyed before it: here the draft is
            // disposed while the document still exists. The next block covers the opposite order.
            auto draft = attach(field, key);
            QTest::keyClicks(&field, "see you at 5");
            // Twelve keystrokes leave one timer, not twelve.
            QCOMPARE(fx->timers->activeCount(ComposerDraft::kDebounce), 1); // one pending write, restarted per key
            QVERIFY(!store->load(key));
        } // the view closes well within 400 ms and disposes its draft
        QCOMPARE(store->load(key), std::optional<QString>("see you at 5"));
        // Reads the raw entry to pin the stored key: "draft@", the account, then the draft key
        // with its parts joined by colons. Changing this layout would orphan drafts already saved.
        QCOMPARE(fx->prefs->string("draft@u1:ch:s1:c1"), std::optional<QString>("see you at 5"));
        {
            // On the heap so that it can be deleted while the draft is still in scope.
            auto *field = new QPlainTextEdit;
            auto draft = attach(*field, DraftKey::channel("s1", "c2"));
            QTest::keyClicks(field, "field first");
            delete field; // the field dies before the draft: its last text is still written
            QCOMPARE(store->load(DraftKey::channel("s1", "c2")), std::optional<QString>("field first"));
        }

        // Opening the channel again fills the empty field, caret at the end.
        QPlainTextEdit field;
        auto draft = attach(field, key);
        QCOMPARE(field.toPlainText(), QStringLiteral("see you at 5"));
        // "see you at 5" has 12 characters, so position 12 is behind the last one.
        QCOMPARE(field.textCursor().position(), 12);
        QVERIFY(!draft->hasPendingWrite()); // filling is not an edit
    }

    void clearingRemovesAtOnce()
    {
        const DraftKey key = DraftKey::channel("s1", "c1");
        QPlainTextEdit field;
        auto draft = attach(field, key);
        QTest::keyClicks(&field, "hello");
        // Runs the pending write by hand; no real time passes.
        QVERIFY(fx->timers->fire(ComposerDraft::kDebounce));
        QCOMPARE(store->load(key), std::optional<QString>("hello"));
        clearField(field);
        QVERIFY(!store->load(key)); // no wait
        // Three spaces count as an empty draft: nothing is stored and, as the count below shows,
        // no write is left waiting either.
        QTest::keyClicks(&field, "   ");
        QVERIFY(!store->load(key));
        QCOMPARE(fx->timers->activeCount(ComposerDraft::kDebounce), 0);
    }

    void editingLeavesTheDraftAlone()
    {
        const DraftKey key = DraftKey::channel("s1", "c1");
        store->save(key, QStringLiteral("my draft"));
        QPlainTextEdit field;
        auto draft = attach(field, key);
        // Has to be set before the text changes, otherwise the message text would be taken for a
        // new draft.
        editing = true; // the composer now edits an existing message
        field.setPlainText(QStringLiteral("edited message text"));
        clearField(field);
        QTest::keyClicks(&field, "x");
        QCOMPARE(fx->timers->activeCount(ComposerDraft::kDebounce), 0);
        // Disposal normally writes the last text, as closing a view does. While editing it must
        // not, or the "x" in the field would replace "my draft".
        draft->dispose();
        QCOMPARE(store->load(key), std::optional<QString>("my draft"));
    }

    void sharedTextReplacesTheDraftAndDirectDraftsStayInMemory()
    {
        const DraftKey key = DraftKey::channel("s1", "c1");
        store->save(key, QStringLiteral("old"));
        QPlainTextEdit field;
        // The text is in place before the draft attaches. A filled field wins over the stored
        // "old", and its text is saved during attach(), with no timer fired before the check.
        field.setPlainText(QStringLiteral("shared link"));
        auto draft = attach(field, key);
        QCOMPARE(store->load(key), std::optional<QString>("shared link"));

        const DraftKey dm = DraftKey::dm("conv1");
        store->save(dm, QStringLiteral("psst"));
        QCOMPARE(store->load(dm), std::optional<QString>("psst"));
        QVERIFY(!fx->prefs->contains("draft@u1:dm:conv1"));
        // Same store, different answer from the account callback. Both lookups now miss, the one
        // kept in memory as well as the one in the preferences.
        account = QStringLiteral("u2"); // another account sees nothing
        QVERIFY(!store->load(dm));
        QVERIFY(!store->load(key));
        store->save(key, QStringLiteral("u2 text"));
        // Called while u2 is active, yet it has to remove the drafts of u1 too. The account is
        // switched back afterwards because a lookup as u2 would miss them in any case and prove
        // nothing.
        store->clearAll();
        account = QStringLiteral("u1");
        QVERIFY(!store->load(key));
        QVERIFY(!store->load(dm));
        draft->dispose();
    }

    void replyTargetIsCutWithoutSplittingAnEmoji_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("keptUnits");
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
        // Plain letters are cut at the limit of 300 units.
        QTest::newRow("400 units") << QString(400, QLatin1Char('a')) << 300;
        // The emoji takes units 299 and 300, counted from 0. A cut after 300 units would keep only
        // its first half, so the whole emoji goes and 299 units remain.
        QTest::newRow("an emoji across the cut")
            << QString(299, QLatin1Char('a')) + emoji + QStringLiteral("tail") << 299;
        // Here the emoji takes units 298 and 299, so it fits exactly and only the "b" is dropped.
        QTest::newRow("an emoji that ends at the cut")
            << QString(298, QLatin1Char('a')) + emoji + QStringLiteral("b") << 300;
        QTest::newRow("short") << QStringLiteral("hi") << 2;
    }
    void replyTargetIsCutWithoutSplittingAnEmoji()
    {
        QFETCH(QString, content);
        QFETCH(int, keptUnits);
        const ChatMessage message = ChatMessage::fromJson(Json{{"id", "m1"},
                                                               {"channel_id", "c1"},
                                                               {"user_id", "u9"},
                                                               {"content", content},
                                                               {"created_at", "2026-12-17T08:00:00.000Z"}});
        const Json reply = replyDraftOf(message, QStringLiteral("Bea"));
        // QString::size() counts UTF-16 units, the same measure as keptUnits, so a split surrogate
        // pair would show up as one unit too many.
        QCOMPARE(json::text(reply["content"])->size(), keptUnits);
        QCOMPARE(*json::text(reply["content"]), content.left(keptUnits));

        const DraftKey key = DraftKey::channel("s1", "c1");
        QPlainTextEdit field;
        auto draft = attach(field, key);
        // Stored at once: the check below finds the reply without any timer being fired.
        draft->saveReply(reply);
        QCOMPARE(store->loadReply(key), std::optional<Json>(reply));
        // Hands the stored reply to the callback given in attach(), which appends it to
        // restoredReplies. A count of one also shows that attaching earlier, with no reply stored,
        // restored nothing.
        draft->restore(); // an empty composer gets its reply bar back
        QCOMPARE(restoredReplies.size(), 1);
        const auto back = replyFromDraft(restoredReplies.front());
        QVERIFY(back);
        QCOMPARE(back->first.id(), QStringLiteral("m1"));
        QCOMPARE(back->second, std::optional<QString>("Bea"));
        // The reply sits beside the text under the same key plus ":reply". A value that cannot be
        // read as an object has to load as no reply instead of failing.
        QVERIFY(fx->prefs->setValue("draft@u1:ch:s1:c1:reply", Json("[not an object")));
        QVERIFY(!store->loadReply(key));
    }

    void signOutClearsEveryDraft()
    {
        // This case uses the session's own store, not the one from init(). The account in its keys
        // is the "sub" claim of the token, so tokens must be set before the draft is saved.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        DraftStore &drafts = fx->session().drafts();
        const DraftKey key = DraftKey::channel("s1", "c1");
        drafts.save(key, QStringLiteral("before sign-out"));
        QVERIFY(fx->prefs->contains("draft@me:ch:s1:c1"));
        // Written straight into the preferences, past the store, to stand for a draft of an
        // account that is not signed in. Clearing only the current account's keys would leave it
        // behind.
        QVERIFY(fx->prefs->setValue("draft@other:ch:s1:c1", Json("another account's")));
        await(fx->tokens().clearTokens(QStringLiteral("sign-out")));
        const QStringList left = fx->prefs->keys().filter(QStringLiteral("draft@"));
        QCOMPARE(left, QStringList());
    }
};

VEBRIN_TEST(TestComposerDrafts)
#include "drafts_test.moc"
