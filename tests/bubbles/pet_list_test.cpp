// The pet's cards in a channel's list, driven with the mouse against the scripted server: the
// question's counts fetched once and followed on the socket, a vote sent and shown, a guess the
// server refuses giving the member's pick back with its note, the current name's row opening the
// reveal through its hook and the hatching's vote button only while the pet has no name. Keeps
// dark and light pictures of the cards.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <nlohmann/json.hpp>

#include "chat/chat_fixture.h"
#include "core/api/ws_client.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/models/channel.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_reports.h"
#include "core/pets/pet_states.h"
#include "features/bubbles/bubble_list.h"
#include "features/bubbles/bubble_list_host.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/bubbles/row_keys.h"
#include "features/bubbles/row_pets.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"
#include "features/chat/chat_view.h"
#include "features/chat/message_skeleton.h"
#include "features/pets/pet_report_dialog.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "screens.h"
#include "test_registry.h"

using namespace chattest;
using namespace bubbles;

namespace {

Json petLine(const char *id, qint64 ms, const Json &event, bool system, const char *content = "the pet says")
{
    Json m = message(QString::fromLatin1(id), QString::fromUtf16(kPetAuthorId), ms, QString::fromLatin1(content));
    m.erase("profiles");
    m["pet_event"] = event;
    if (system)
        m["is_system"] = true;
    else
        m["persona"] = Json{{"name", "Miso"}, {"source", "pet"}};
    return m;
}

QByteArray petView(const Json &name)
{
    return json::dump(Json{{"remote", {{"pet", {{"coat", "snow"}, {"food", 0}, {"name", name}}}}}});
}

} // namespace

class TestPetList : public QObject
{
    Q_OBJECT

    Fixture f;
    std::unique_ptr<QWidget> host;
    ChatView *view = nullptr;
    QStringList opened;

    ChatListView &list() { return *view->list(); }
    BubbleList *bubbles() { return list().findChild<BubbleList *>(); }

    void openPage(const QList<Json> &page, const Json &name)
    {
        f.setUp(3, page);
        f.peer->route("GET", "/pet", testpeer::Reply::json(200, petView(name)));
        f.peer->route("GET", "/servers/s1/pet", testpeer::Reply::json(200, "{}"));
        f.peer->route("GET", "/pet/rather/q1", testpeer::Reply::json(200, R"({"counts":[1,2],"mine":null})"));
        f.peer->route("POST", "/pet/rather", testpeer::Reply::json(200, R"({"counts":[2,2],"mine":0})"));
        f.peer->route("POST", "/pet/guess", testpeer::Reply::json(404, R"({"error":"GAME_OVER"})"));
        SessionContext &session = f.fx->session();
        session.pets().noteServerList({{QStringLiteral("s1"), f.peer->baseUrl()}});
        PetHooks &hooks = petHooks(session.app());
        hooks.named = [this](QWidget *, const QString &server) { opened << QStringLiteral("named ") + server; };
        hooks.nameVote = [this](QWidget *, const QString &server) { opened << QStringLiteral("vote ") + server; };
        testsupport::await(session.api().communityWs->connect());
        QVERIFY(f.peer->waitForSockets(1));
        host = std::make_unique<QWidget>();
        host->resize(1200, 900);
        ToastMessenger::install(host.get(), &session.app().timers());
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ChatView(session, CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")),
                            Channel::fromJson(Json{{"id", "c1"}, {"name", "general"}}));
        layout->addWidget(view);
        host->show();
        QTRY_VERIFY(!view->state().showSkeleton() && view->state().permissionsLoaded());
    }
    std::shared_ptr<const BubbleLayout> layoutOf(const QString &id)
    {
        ChatListModel &model = *view->model();
        return bubbles()->painter().place(model.content(model.rowOfId(id)), list().viewport()->width()).layout;
    }
    QStringList chipsOf(const QString &id)
    {
        QStringList out;
        for (const Piece &p : layoutOf(id)->pieces)
            if (p.kind == PieceKind::petChip)
                out << p.text + ((p.flags & kSelected) ? QStringLiteral("*") : QString());
        return out;
    }
    // The viewport point of the hit of `kind` (the `index`th one when given) in the row of `id`.
    QPoint hitAt(const QString &id, HitKind kind, int index = -1)
    {
        ChatListModel &model = *view->model();
        const QRectF row = list().rowRect(id);
        const auto placed = bubbles()->painter().place(model.content(model.rowOfId(id)), int(row.width()));
        for (const HitRegion &hit : placed.layout->hits)
            if (hit.kind == kind && (index < 0 || hit.index == index))
                return (row.topLeft() + QPointF(0, placed.top) + hit.rect.center()).toPoint();
        return {};
    }
    void click(QPoint at) { QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, at); }
    // The rows as they stand once the skeleton and the fade-in are over.
    void shoot(const char *name)
    {
        if (QVariantAnimation *fade = view->skeleton()->fadeAnimation())
            fade->setCurrentTime(fade->duration());
        list().finishAnimation();
        QTRY_VERIFY(!view->skeleton()->isVisible());
        testsupport::saveLive(QString::fromLatin1(name), host.get());
    }

private Q_SLOTS:
    void cleanup()
    {
        host.reset();
        f.tearDown();
        opened.clear();
    }

    void ratherCountsVoteAndFrames()
    {
        openPage({petLine("q1", kBaseMs, Json{{"kind", "rather"}, {"options", Json::array({"Nap", "Play"})}}, false)},
                 "Miso");
        QTRY_COMPARE(chipsOf("q1"), (QStringList{"Nap · 1", "Play · 2"}));
        QCOMPARE(f.peer->requests("GET", "/pet/rather/q1").size(), 1);
        click(hitAt("q1", HitKind::petRather, 0));
        QTRY_COMPARE(chipsOf("q1"), (QStringList{"Nap · 2*", "Play · 2"}));
        QCOMPARE(f.peer->requests("POST", "/pet/rather").value(0).body,
                 QByteArray(R"({"message_id":"q1","option":0})"));
        // The option already voted for takes no tap.
        QVERIFY(hitAt("q1", HitKind::petRather, 0).isNull());
        // Other members' votes come on the socket; another question's frame changes nothing.
        f.peer->sendFrame(R"({"type":"pet_rather","message_id":"q9","counts":[9,9]})");
        f.peer->sendFrame(R"({"type":"pet_rather","message_id":"q1","counts":[5,2]})");
        QTRY_COMPARE(chipsOf("q1"), (QStringList{"Nap · 5*", "Play · 2"}));
        shoot("pet-list-rather");
    }

    // The chips take the keyboard: Tab and Shift+Tab step through the choices on screen, top to
    // bottom, Space and Return choose as a tap does, the one stepped to carries a ring, and past
    // the last one the focus goes on.
    void chipsTakeTheKeyboard()
    {
        openPage({petLine("q1", kBaseMs, Json{{"kind", "rather"}, {"options", Json::array({"Nap", "Play"})}}, false),
                  petLine("q2", kBaseMs + 1000, Json{{"kind", "guess"}, {"range", Json::array({1, 3})}}, false)},
                 "Miso");
        QTRY_COMPARE(chipsOf("q1"), (QStringList{"Nap · 1", "Play · 2"}));
        QTRY_COMPARE(chipsOf("q2").size(), 3);
        RowKeys &keys = bubbles()->keys();
        using Focus = RowKeys::Focus;
        const auto tab = [&](Qt::KeyboardModifiers mods = {}) { QTest::keyClick(&list(), Qt::Key_Tab, mods); };
        tab();
        QCOMPARE(keys.focus(), (Focus{"q1", HitKind::petRather, 0, {}}));
        shoot("pet-list-chip-focus");
        const QImage ringed = list().viewport()->grab().toImage();
        keys.clear();
        QVERIFY(list().viewport()->grab().toImage() != ringed);
        tab();
        tab();
        tab();
        QCOMPARE(keys.focus(), (Focus{"q2", HitKind::petGuess, 1, {}}));
        tab(Qt::ShiftModifier);
        QCOMPARE(keys.focus(), (Focus{"q1", HitKind::petRather, 1, {}}));
        QTest::keyClick(&list(), Qt::Key_Space);
        QTRY_COMPARE(f.peer->requests("POST", "/pet/rather").size(), 1);
        QCOMPARE(f.peer->requests("POST", "/pet/rather").value(0).body,
                 QByteArray(R"({"message_id":"q1","option":1})"));
        QTRY_COMPARE(chipsOf("q1"), (QStringList{"Nap · 2*", "Play · 2"}));
        // The option voted for takes no tap any more, nor the keyboard: before the first, the
        // focus goes back.
        tab(Qt::ShiftModifier);
        QVERIFY(!keys.focus());
        for (int i = 0; i < 4; ++i)
            tab();
        QCOMPARE(keys.focus(), (Focus{"q2", HitKind::petGuess, 3, {}}));
        QVERIFY(!keys.step(true)); // past the last: the focus goes on to the next control
        QVERIFY(!keys.focus());
        tab(Qt::ShiftModifier); // from the end
        QCOMPARE(keys.focus(), (Focus{"q2", HitKind::petGuess, 3, {}}));
        QTest::keyClick(&list(), Qt::Key_Return);
        QTRY_COMPARE(f.peer->requests("POST", "/pet/guess").size(), 1);
        QCOMPARE(f.peer->requests("POST", "/pet/guess").value(0).body, QByteArray(R"({"number":3,"channel_id":"c1"})"));
        QTest::keyClick(&list(), Qt::Key_Escape);
        QVERIFY(!keys.focus());
    }

    // A question's counts stay 30 s once its row went far off: drawn again within that, nothing
    // is fetched; still far when it ends, they go, and the row fetches afresh when it is back.
    void ratherCountsKeptWhileFarOff()
    {
        QList<Json> page{
            petLine("q1", kBaseMs, Json{{"kind", "rather"}, {"options", Json::array({"Nap", "Play"})}}, false)};
        for (int i = 0; i < 250; ++i)
            page << message(QStringLiteral("m%1").arg(i), QStringLiteral("u2"), kBaseMs + 1000 * (i + 1),
                            QStringLiteral("a line of chat number %1").arg(i));
        openPage(page, "Miso");
        list().reveal(QStringLiteral("q1"), false);
        QTRY_COMPARE(chipsOf("q1"), (QStringList{"Nap · 1", "Play · 2"}));
        QCOMPARE(f.peer->requests("GET", "/pet/rather/q1").size(), 1);
        const auto farOff = [&] {
            list().setOffset(0); // the newest end, far below the question
            bubbles()->releaseFar();
        };
        farOff();
        QCOMPARE(f.timers().activeCount(RowPets::kKeepCounts), 1);
        QCOMPARE(chipsOf("q1"), (QStringList{"Nap · 1", "Play · 2"})); // drawn again in time
        QVERIFY(!f.timers().fire(RowPets::kKeepCounts));
        QCOMPARE(f.peer->requests("GET", "/pet/rather/q1").size(), 1);

        farOff();
        QVERIFY(f.timers().fire(RowPets::kKeepCounts));
        list().reveal(QStringLiteral("q1"), false);
        QTRY_COMPARE(f.peer->requests("GET", "/pet/rather/q1").size(), 2);
        QTRY_COMPARE(chipsOf("q1"), (QStringList{"Nap · 1", "Play · 2"}));
    }

    void refusedGuessGivesThePickBack()
    {
        openPage({petLine("q2", kBaseMs, Json{{"kind", "guess"}, {"range", Json::array({1, 5})}}, false)}, "Miso");
        QTRY_COMPARE(chipsOf("q2").size(), 5);
        click(hitAt("q2", HitKind::petGuess, 3));
        QTRY_COMPARE(f.peer->requests("POST", "/pet/guess").size(), 1);
        QCOMPARE(f.peer->requests("POST", "/pet/guess").value(0).body, QByteArray(R"({"number":3,"channel_id":"c1"})"));
        ToastMessenger *toasts = ToastMessenger::of(host.get());
        QVERIFY(toasts);
        const auto noted = [&] {
            const QList<QLabel *> labels = host->findChildren<QLabel *>();
            return std::any_of(labels.begin(), labels.end(),
                               [](QLabel *l) { return l->text() == QLatin1String("This game is over."); });
        };
        QTRY_VERIFY(noted());
        QTRY_COMPARE(chipsOf("q2"), (QStringList{"1", "2", "3", "4", "5"})); // no pick kept
    }

    // The reveal opens from the current name's row only; the vote button shows while the pet
    // has no name, and goes once a name comes on the socket.
    void namedRowAndVoteFollowThePet()
    {
        openPage(
            {petLine("q3", kBaseMs, Json{{"kind", "named"}, {"pet", "Miso"}}, true),
             petLine("q4", kBaseMs + 1000, Json{{"kind", "named"}, {"pet", "Mochi"}}, true),
             petLine("q5", kBaseMs + 2000, Json{{"kind", "hatched"}}, true),
             petLine("q6", kBaseMs + 3000, Json{{"kind", "limit"}, {"count", 20}}, false),
             petLine("q7", kBaseMs + 4000,
                     Json{{"kind", "server_stats"},
                          {"top", Json::array({Json{{"user_id", "u2"}, {"count", 40}},
                                               Json{{"user_id", "u3"}, {"count", 12}}})}},
                     false),
             petLine("q8", kBaseMs + 5000,
                     Json{{"kind", "visit_intro"}, {"pet", "Pip"}, {"place", "Lounge"}, {"invite", "abc123"}}, false)},
            nullptr);
        QTRY_VERIFY(!hitAt("q5", HitKind::petNameVote).isNull());
        QVERIFY(hitAt("q3", HitKind::petNamed).isNull()); // no name yet
        shoot("pet-list-cards");
        click(hitAt("q5", HitKind::petNameVote));
        QCOMPARE(opened, QStringList{"vote s1"});

        // The name coming while the channel is open shows its reveal once by itself; the row opens
        // it again.
        f.peer->sendFrame(R"({"type":"pet_state","name":"Miso","coat":"snow"})");
        QTRY_VERIFY(!hitAt("q3", HitKind::petNamed).isNull());
        QVERIFY(hitAt("q4", HitKind::petNamed).isNull()); // an older name
        QVERIFY(hitAt("q5", HitKind::petNameVote).isNull());
        QTRY_COMPARE(opened, (QStringList{"vote s1", "named s1"}));
        click(hitAt("q3", HitKind::petNamed));
        QCOMPARE(opened, (QStringList{"vote s1", "named s1", "named s1"}));
        shoot("pet-list-named");
    }

    // The found egg's card draws the egg of its stage, greyed while it waits, and opens the egg
    // flow through its hook.
    void eggCardOpensTheEggFlow()
    {
        openPage({petLine("q9", kBaseMs, Json{{"kind", "egg_found"}, {"players", Json::array()}}, true)}, nullptr);
        PetHooks &hooks = petHooks(f.fx->session().app());
        hooks.egg = [this](QWidget *, const QString &server) { opened << QStringLiteral("egg ") + server; };
        f.peer->route("GET", "/pet",
                      testpeer::Reply::json(200, R"({"remote":{"egg":{"lively_days":5}},"egg_today":{"paused":true}})"));
        testsupport::await(f.fx->session().pets().reload(QStringLiteral("s1")));
        QTRY_VERIFY(!hitAt("q9", HitKind::petEgg).isNull());
        const auto eggPiece = [&] {
            for (const Piece &p : layoutOf("q9")->pieces)
                if (p.kind == PieceKind::petEgg)
                    return p;
            return Piece{};
        };
        QCOMPARE(eggPiece().count, 5);
        QVERIFY(eggPiece().flags & kEnded); // it waits today
        // The rows' fade-in after the skeleton, run to its end before the picture.
        if (QVariantAnimation *fade = list().fadeAnimation(); fade && fade->state() == QAbstractAnimation::Running)
            fade->setCurrentTime(fade->duration());
        QTRY_COMPARE(list().rowsOpacity(), 1.0);
        shoot("pet-list-egg");
        click(hitAt("q9", HitKind::petEgg));
        QCOMPARE(opened, QStringList{"egg s1"});
    }

    // The report action of a pet message opens the pet's report screen through its hook: a sheet
    // below 992 px, a dialog from 992; a refusal keeps it open and says why inside it; a receipt
    // closes it and says so on the chat.
    void reportingWhatThePetSaid_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("991: a sheet") << 991 << true;
        QTest::newRow("992: a dialog") << 992 << false;
    }
    void reportingWhatThePetSaid()
    {
        QFETCH(int, width);
        QFETCH(bool, sheet);
        openPage({petLine("q1", kBaseMs, Json{{"kind", "joke"}}, false, "Why did the cat sit on the keyboard?")},
                 "Miso");
        host->resize(width, 800);
        petHooks(f.fx->session().app()).report = [this](QWidget *anchor, const QString &server, const ChatMessage &m) {
            pets_ui::openPetReport(anchor, f.fx->session(), server, m);
        };
        f.peer->route("POST", "/pet/reports", testpeer::Reply::json(429, R"({"error":"RATE_LIMITED"})"));
        f.peer->route("POST", "/reports", testpeer::Reply::json(200, R"({"reference":"R-1"})"));
        const QList<ChatMessage> &shown = view->state().messages();
        const auto found =
            std::find_if(shown.begin(), shown.end(), [](const ChatMessage &m) { return m.id() == "q1"; });
        QVERIFY(found != shown.end());
        const ChatMessage *message = &*found;
        BubbleListHost h = BubbleList::sessionHost(f.fx->session(), view->state(), list());
        h.action(*message, Action::report);
        pets_ui::PetReportDialog *dialog = nullptr;
        for (QWidget *top : QApplication::allWidgets())
            if (auto *d = qobject_cast<pets_ui::PetReportDialog *>(top))
                dialog = d;
        QVERIFY(dialog);
        QCOMPARE(dialog->window()->findChild<QWidget *>(QStringLiteral("pet-report-frame")) != nullptr ||
                     dialog->window()->objectName() == QLatin1String("pet-report-frame"),
                 !sheet);
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("pet-report-footer"))->text(),
                 i18n::tr(sheet ? QStringLiteral("pet_report_footer_short") : QStringLiteral("pet_report_footer")));
        QVERIFY(!dialog->sendButton()->isEnabled());
        dialog->rowOf(PetReportReason::sexualViolent)->click();
        QVERIFY(dialog->sendButton()->isEnabled());
        testsupport::saveLive(QString::fromLatin1(sheet ? "pet-report-sheet" : "pet-report-dialog"),
                              sheet ? host.get() : dialog->window());
        QPointer<pets_ui::PetReportDialog> alive = dialog;
        QSignalSpy settled(dialog, &pets_ui::PetReportDialog::settled);
        dialog->sendButton()->click();
        QVERIFY(settled.wait());
        QVERIFY(alive);
        QCOMPARE(dialog->reason(), PetReportReason::sexualViolent); // kept
        QVERIFY(f.peer->requests("POST", "/reports").isEmpty());    // a 429 sends nothing centrally
        const QList<QLabel *> inside = dialog->window()->findChildren<QLabel *>();
        QVERIFY(std::any_of(inside.begin(), inside.end(), [](QLabel *l) {
            return l->text() == QLatin1String("Too many reports at once. Wait a minute and try again.");
        }));

        f.peer->route("POST", "/pet/reports", testpeer::Reply::json(201, "{}"));
        dialog->sendButton()->click();
        QTRY_VERIFY(!alive || !alive->isVisible());
        const Json central = Json::parse(f.peer->requests("POST", "/reports").value(0).body.toStdString());
        QCOMPARE(central["target_type"], "pet_message");
        QCOMPARE(central["target_id"], "q1");
        QCOMPARE(central["context"]["content_excerpt"], "Why did the cat sit on the keyboard?");
        const auto receipt = [&] {
            const QList<QLabel *> labels = host->findChildren<QLabel *>();
            return std::any_of(labels.begin(), labels.end(), [](QLabel *l) {
                return l->text() == QLatin1String("Report sent. Your reference is R-1.");
            });
        };
        QTRY_VERIFY(receipt());
    }
};

VEBRIN_TEST(TestPetList)
#include "pet_list_test.moc"
