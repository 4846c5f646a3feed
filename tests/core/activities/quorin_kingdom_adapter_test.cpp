// The kingdom game's saves live as long as their call and resume a reopened game; a save too
// long or not a text leaves the last one; the first entry is reported once.
#include <QtTest>

#include "core/activities/quorin_kingdom_adapter.h"
#include "test_registry.h"

using namespace activities;

namespace {

// The state may be any JSON value, which lets the tests pass a number, an object or null where a
// text belongs.
Json kingdomSave(Json state)
{
    return Json{{"t", "x"}, {"name", "qk.save"}, {"state", std::move(state)}};
}

} // namespace

class TestQuorinKingdomAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resumes_in_the_same_call_only()
    {
        QuorinKingdomSaves saves;
        auto call = std::make_unique<QObject>();
        // current plays the call in progress. The lambda reads it by reference, so changing it
        // changes what the adapters get the next time they ask.
        QObject *current = call.get();
        auto now = [&current] { return current; };
        {
            QuorinKingdomAdapter first(saves, now, {});
            QCOMPARE(first.initData(), (Json{{"mode", "local"}}));
            // first is destroyed at the end of this block, so the resumed text can only come from
            // saves and not from the adapter.
            first.onX(QStringLiteral("qk.save"), kingdomSave("turn 3"));
        }
        QuorinKingdomAdapter again(saves, now, {});
        QCOMPARE(again.initData(), (Json{{"mode", "local"}, {"resume", "turn 3"}}));

        // The call is destroyed before the next one is made, so the new object may even get the
        // same address. A save remembered by the bare pointer alone could then turn up in the
        // wrong call.
        call.reset(); // the call ended
        auto next = std::make_unique<QObject>();
        current = next.get();
        QuorinKingdomAdapter fresh(saves, now, {});
        QCOMPARE(fresh.initData(), (Json{{"mode", "local"}}));
        // The adapter of the ended call keeps to that call: its saves go nowhere.
        again.onX(QStringLiteral("qk.save"), kingdomSave("stale"));
        // A throwaway adapter reads what is stored for the current call. No resume means that
        // "stale" did not reach it.
        QCOMPARE(QuorinKingdomAdapter(saves, now, {}).initData(), (Json{{"mode", "local"}}));
    }

    void keeps_the_last_good_save_data()
    {
        QTest::addColumn<QString>("state");  // JSON
        QTest::addColumn<QString>("resume"); // "" for none
        // L and L+ are marks that the test replaces with texts of kLongest and kLongest + 1
        // characters. The limit itself is still accepted, one more is not.
        QTest::newRow("longest text") << "L" << QString(QuorinKingdomSaves::kLongest, QLatin1Char('a'));
        QTest::newRow("one character too long") << "L+"
                                                << "old";
        QTest::newRow("a number") << "7"
                                  << "old";
        QTest::newRow("an object") << R"({"a":1})"
                                   << "old";
        QTest::newRow("missing") << ""
                                 << "old";
        // Null and missing differ: an explicit null clears the save, while a message without state
        // leaves "old" in place.
        QTest::newRow("null removes") << "null"
                                      << "";
    }
    void keeps_the_last_good_save()
    {
        QFETCH(QString, state);
        QFETCH(QString, resume);
        QuorinKingdomSaves saves;
        QObject call;
        QuorinKingdomAdapter a(saves, [&call] { return &call; }, {});
        // A good save comes first, so that a refused one has something to leave untouched.
        a.onX(QStringLiteral("qk.save"), kingdomSave("old"));
        Json message = kingdomSave(nullptr);
        if (state == QLatin1String("L"))
            message["state"] = std::string(QuorinKingdomSaves::kLongest, 'a');
        else if (state == QLatin1String("L+"))
            message["state"] = std::string(QuorinKingdomSaves::kLongest + 1, 'a');
        else if (state.isEmpty())
            message.erase("state");
        else
            message["state"] = Json::parse(state.toStdString());
        a.onX(QStringLiteral("qk.save"), message);
        const Json init = a.initData();
        // Presence is checked first, because a removed save must take the key away and not leave
        // it empty or null.
        QCOMPARE(init.contains("resume"), !resume.isEmpty());
        if (!resume.isEmpty())
            QCOMPARE(init["resume"], Json(resume));
    }

    void without_a_call_nothing_is_kept()
    {
        QuorinKingdomSaves saves;
        QObject *current = nullptr;
        QuorinKingdomAdapter a(saves, [&current] { return current; }, {});
        // There is no call yet, so this text is dropped and not held back for later: once the call
        // exists, initData still has no resume.
        a.onX(QStringLiteral("qk.save"), kingdomSave("lost"));
        QObject call;
        // The adapter was built without a call and picks this one up when it next asks, so the
        // following save is filed under it.
        current = &call; // taken at the next need
        QCOMPARE(a.initData(), (Json{{"mode", "local"}}));
        a.onX(QStringLiteral("qk.save"), kingdomSave("kept"));
        QCOMPARE(saves.of(&call), std::optional<QString>(QStringLiteral("kept")));
    }

    void entry_reported_once()
    {
        QuorinKingdomSaves saves;
        int reports = 0;
        QuorinKingdomAdapter a(
            saves, [] { return nullptr; },
            [&reports]() -> QCoro::Task<> {
                ++reports;
                co_return;
            });
        const Json entered{{"t", "x"}, {"name", "qk_entered"}};
        a.onX(QStringLiteral("qk_entered"), entered);
        a.onX(QStringLiteral("qk_entered"), entered);
        QTRY_COMPARE(reports, 1);
        // A second adapter on the same saves reports again: "once" holds for one adapter, that is
        // one opened game, and not for the whole call.
        QuorinKingdomAdapter b(
            saves, [] { return nullptr; },
            [&reports]() -> QCoro::Task<> {
                ++reports;
                co_return;
            });
        b.onX(QStringLiteral("qk_entered"), entered);
        QTRY_COMPARE(reports, 2);
    }
};

VEBRIN_TEST(TestQuorinKingdomAdapter)
#include "quorin_kingdom_adapter_test.moc"
