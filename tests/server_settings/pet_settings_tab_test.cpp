// The pet settings tab offscreen against a scripted community server: switches saved in order
// with the coat and personality, a refused diary channel keeping the saved coat and every unsaved
// edit, the zone sent only after the sleep editor changed it, the personality kept to 2000 code
// points with its counter, the device's zone claimed once, the answers editor's checks from the
// keyboard, the diary picker's channels; in the dialog: the save button in the narrow header, the
// question before closing with unsaved edits, one scroll per focus request. Keeps dark and light
// pictures of the tab and its editors at 992 and 600 px.
#include <QtTest>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "core/context/session_context.h"
#include "core/pets/pet_hooks.h"
#include "core/pets/pet_settings_form.h"
#include "core/pets/pet_states.h"
#include "core/server_settings/settings_tabs.h"
#include "core/utils/permissions/permissions.h"
#include "dialog_fixture.h"
#include "features/home/account_pane.h"
#include "features/pets/screens/pet_settings_editors.h"
#include "features/pets/screens/pet_settings_tab.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/navigation/split_nav_frame.h"
#include "screens.h"
#include "test_registry.h"

using settingstest::Reply;

namespace {

// A full answer for a hatched pet, with the parts the cases vary as parameters: whether the viewer
// may manage, the server's zone and the personality. Cases also take its "settings" part as the
// reply to a save, so both have the same shape.
QByteArray petBody(bool manage = true, const char *tz = "UTC", const char *personality = "Shy")
{
    return json::dump(Json{{"remote",
                            {{"pet",
                              {{"name", "Miso"},
                               {"coat", "snow"},
                               {"personality", personality},
                               {"hatched_at", "2026-01-01T00:00:00Z"}}}}},
                           {"settings",
                            {{"greet", true},
                             {"diary", true},
                             {"diary_channel", nullptr},
                             {"sleep", true},
                             {"sleep_from", 23},
                             {"sleep_to", 7},
                             {"tz", tz},
                             {"answers_per_day", 20},
                             {"visits_open", false}}},
                           {"can", {{"manage", manage}}}});
}

// A body that cannot be parsed gives a null value instead of an exception.
Json petPutBody(const testpeer::Request &request)
{
    return json::parse(request.body).value_or(Json());
}

} // namespace

// Most cases show the tab alone in `frame` through openTab() and reach its widgets by object name;
// the last one runs it inside the settings dialog. The usual path is: script the replies, open,
// wait for the view "pet", edit, then wait for saved or editorClosed before reading the form,
// because saves and editor closings finish later than the click.
class TestPetSettingsTab : public QObject, private settingstest::DialogFixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> frame;
    // The device zone and the zone list are replaceable functions shared by the whole process. The
    // originals are kept here so that cleanup() can put them back for later tests.
    pet_settings::DeviceZone keptZone;
    pet_settings::ZoneList keptList;

    // The width decides the layout, so it is a parameter: cases use 992, 600 and 560 px. The
    // server's replies must be scripted before this call, because the tab begins to load from it.
    pets_ui::PetSettingsTab *openTab(int width = 992)
    {
        SessionContext &session = fx->session();
        session.pets().noteServerList({{QStringLiteral("s1"), community->baseUrl()}});
        frame = std::make_unique<QWidget>();
        frame->resize(width, 760);
        ToastMessenger::install(frame.get(), &session.app().timers());
        // The scope is owned by the session and only referenced here, which is one reason why the
        // frame is destroyed before the session stops.
        auto &scope = session.serverScopes().scopeFor(CommunityTarget::of(server(QStringLiteral("me"))), "me");
        auto *tab = new pets_ui::PetSettingsTab(session, scope, QStringLiteral("s1"), QStringLiteral("Tea House"), {},
                                                frame.get());
        tab->resize(frame->size());
        frame->show();
        return tab;
    }
    // Searches `frame`, so it may be used only after openTab(); the dialog case has no frame and
    // searches the dialog or the window instead.
    template <typename T> T *find(const QString &name) const { return frame->findChild<T *>(name); }
    SettingsSwitch *switchOf(const char *name) const
    {
        return find<SettingsSwitch>(QStringLiteral("pet-settings-") + QLatin1String(name));
    }
    // Opens an editor by its chip and waits for its content.
    template <typename E> E *openEditor(const char *chip)
    {
        // The chip is found as a QAbstractButton, so its exact button class does not matter.
        find<QAbstractButton>(QString::fromLatin1(chip))->click();
        E *editor = nullptr;
        // QTRY_VERIFY leaves the function with a plain return when it fails, which does not
        // compile in a function that returns a pointer. The lambda gives it a void function to
        // leave; a failed wait is then recorded as a test failure and the pointer may be null.
        [&] { QTRY_VERIFY((editor = frame->findChild<E *>()) && editor->isVisible()); }();
        return editor;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(start());
        // Both originals are read before they are replaced below; in the other order cleanup()
        // would restore the test's own functions.
        keptZone = pet_settings::deviceZone();
        keptList = pet_settings::zoneList();
        // An unknown device zone keeps every case free of a zone claim unless it sets a zone
        // itself, so request counts and the saved form stay predictable.
        pet_settings::deviceZone() = [] { return std::optional<QString>(); };
        // Four fixed zones make the search results independent of the time zone data on the
        // machine.
        pet_settings::zoneList() = [] {
            return QStringList{"America/New_York", "Europe/Berlin", "Europe/Paris", "UTC"};
        };
        // Each excluded kind appears once: c2 is private and c3 is a voice channel. c1 and c4 name
        // neither a type nor a visibility, and must be taken as public text channels.
        community->route("GET", "/channels", Reply::json(200, R"({"channels":[{"id":"c1","name":"general"},
                             {"id":"c2","name":"staff","visibility":"private"},
                             {"id":"c3","name":"Lounge","type":"voice"},{"id":"c4","name":"news"}]})"));
    }
    // The frame is destroyed while the session still exists, and the shared functions are restored
    // last, when no tab is left that could call them.
    void cleanup()
    {
        frame.reset();
        stop();
        pet_settings::deviceZone() = keptZone;
        pet_settings::zoneList() = keptList;
    }

    void savesInOrder_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("992 px") << 992;
        QTest::newRow("600 px") << 600;
        QTest::newRow("560 px, compact") << 560;
    }
    // Edits the coat, a switch and the personality, then checks one press of the save button:
    // three requests in a fixed order, a single saved signal and a clean form afterwards.
    void savesInOrder()
    {
        QFETCH(int, width);
        community->route("GET", "/pet", Reply::json(200, petBody()));
        pets_ui::PetSettingsTab *tab = openTab(width);
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        QVERIFY(!tab->saveButton()->isEnabled()); // defaults clean
        // The limit itself is not compact: 600 gives false and 560 gives true.
        QCOMPARE(tab->compact(), width < 600);
        // On and off again leaves it clean.
        switchOf("visits")->click();
        // Being unsaved is a comparison with the stored values and not a mark left by a click, so
        // switching back makes the form clean again.
        QVERIFY(tab->saveButton()->isEnabled());
        switchOf("visits")->click();
        QVERIFY(!tab->saveButton()->isEnabled());

        // The edits are made in the order coat, switch, personality, while the requests must go
        // out as coat, personality, settings, so the order of saving does not follow the order of
        // editing.
        find<QPushButton>("pet-coat-void")->click();
        switchOf("greet")->click();
        tab->personalityField()->setPlainText(QStringLiteral("Loud"));
        community->route("PUT", "/pet/coat", Reply::json(200, R"({"coat":"void"})"));
        community->route("PUT", "/pet/personality", Reply::json(200, R"({"personality":"Loud"})"));
        // The scripted answer repeats the stored settings with the edited switch, as a server that
        // accepted the change would.
        Json answer = json::parse(petBody()).value()["settings"];
        answer["greet"] = false;
        community->route("PUT", "/pet/settings", Reply::json(200, json::dump(answer)));
        QSignalSpy saved(tab, &pets_ui::PetSettingsTab::saved);
        tab->saveButton()->click();
        // One signal for the whole save, even though three requests were sent.
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(saved[0][0].toString(), QStringLiteral("pet_settings_saved"));
        QStringList order;
        // requests() without arguments lists everything the server received, so filtering on PUT
        // leaves the saves in their order of arrival across the three paths.
        for (const testpeer::Request &r : community->requests())
            if (r.method == "PUT")
                order << r.path;
        QCOMPARE(order, (QStringList{"/pet/coat", "/pet/personality", "/pet/settings"}));
        const Json sent = petPutBody(community->requests("PUT", "/pet/settings").value(0));
        QCOMPARE(sent["greet"], false);
        QVERIFY(!sent.contains("tz")); // the zone did not change
        QVERIFY(!tab->hasUnsavedEdits());
        QVERIFY(!tab->saveButton()->isEnabled());
        testsupport::saveLive(QStringLiteral("pet-settings-tab-%1").arg(width), frame.get());
    }

    // A save that succeeds halfway: the coat is taken and the settings are refused. The form has
    // to record the first as stored and keep the second as an edit, so that pressing save again
    // has only the rest to send.
    void refusedDiaryKeepsTheCoat()
    {
        community->route("GET", "/pet", Reply::json(200, petBody()));
        pets_ui::PetSettingsTab *tab = openTab();
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        find<QPushButton>("pet-coat-grey")->click();
        // The picker's list is checked as soon as it opens, so the channels must have arrived
        // before that.
        QTRY_VERIFY(!tab->channels().isEmpty());
        auto *picker = openEditor<pets_ui::PetDiaryPicker>("pet-settings-diary-chip");
        QCOMPARE(picker->offered(), (QStringList{"c1", "c4"})); // no private or voice channel
        testsupport::saveLive(QStringLiteral("pet-settings-diary-picker"), frame.get());
        // Lives until the end of the case and so counts both openings of the picker: 1 after the
        // first choice, 2 after the second.
        QSignalSpy closed(tab, &pets_ui::PetSettingsTab::editorClosed);
        find<QAbstractButton>("pet-diary-c4")->click();
        // The form is read only after the editor has closed, because the choice is handed over by
        // then.
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(tab->form().form->diaryChannel, QStringLiteral("c4"));
        community->route("PUT", "/pet/coat", Reply::json(200, R"({"coat":"grey"})"));
        // The refusal names its cause in "code" and "field", which allows a message about the
        // diary instead of a general failure.
        community->route("PUT", "/pet/settings", Reply::json(400, R"({"error":"The diary goes to a public text channel",
                                             "code":"diary_channel","field":"diary_channel"})"));
        QSignalSpy saved(tab, &pets_ui::PetSettingsTab::saved);
        tab->saveButton()->click();
        QTRY_COMPARE(saved.count(), 1);
        // The saved signal reports refusals as well; its argument tells the outcomes apart, so a
        // listener must not take the signal itself as success.
        QCOMPARE(saved[0][0].toString(), QStringLiteral("pet_settings_diary_refused"));
        QCOMPARE(tab->form().baseCoat, QStringLiteral("grey")); // saved before the failure
        QVERIFY(!tab->form().coatDirty());
        QCOMPARE(tab->form().form->diaryChannel, QStringLiteral("c4")); // the edit is still there
        // With the coat clean, the diary channel alone keeps the form unsaved.
        QVERIFY(tab->hasUnsavedEdits());
        QVERIFY(tab->saveButton()->isEnabled());

        // The automatic choice clears the channel again.
        auto *again = openEditor<pets_ui::PetDiaryPicker>("pet-settings-diary-chip");
        QVERIFY(again);
        find<QAbstractButton>("pet-diary-none")->click();
        QTRY_COMPARE(closed.count(), 2);
        // The automatic choice is stored as no channel at all, the same as the null the server
        // sent at first.
        QCOMPARE(tab->form().form->diaryChannel, std::nullopt);
    }

    // The zone is the only edit here. It has to enable the save button by itself, travel once as
    // "tz", and not be sent again after that.
    void zoneAloneSendsTz()
    {
        community->route("GET", "/pet", Reply::json(200, petBody(true, "Europe/Paris")));
        pets_ui::PetSettingsTab *tab = openTab();
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        auto *editor = openEditor<pets_ui::PetSleepEditor>("pet-settings-sleep-chip");
        // The hours 23 and 7 from the server are shown as padded clock times.
        QCOMPARE(editor->fromBox()->currentText(), QStringLiteral("23:00"));
        QCOMPARE(editor->toBox()->currentText(), QStringLiteral("07:00"));
        // "berl" matches inside "Europe/Berlin" whatever the case of the letters, and matches none
        // of the other three zones.
        QTest::keyClicks(editor->zoneSearch(), QStringLiteral("berl"));
        QCOMPARE(editor->shownZones(), QStringList{"Europe/Berlin"});
        testsupport::saveLive(QStringLiteral("pet-settings-sleep-editor"), frame.get());
        QListWidget *menu = editor->zoneMenu();
        // The click goes to the viewport, because an item view takes its mouse events there and
        // visualItemRect() gives coordinates relative to it.
        QTest::mouseClick(menu->viewport(), Qt::LeftButton, {}, menu->visualItemRect(menu->item(0)).center());
        // Up to this point only the editor knows the new zone; the form gets it when the ok button
        // is pressed.
        QCOMPARE(editor->zone(), QStringLiteral("Europe/Berlin"));
        QSignalSpy closed(tab, &pets_ui::PetSettingsTab::editorClosed);
        find<QPushButton>("pet-sleep-ok")->click();
        QTRY_COMPARE(closed.count(), 1);
        // This flag is what puts "tz" into the request. It is set by confirming a changed zone,
        // and cleared after a successful save so that later saves leave the key out.
        QVERIFY(tab->form().sendZone);
        QVERIFY(tab->saveButton()->isEnabled());
        Json answer = json::parse(petBody(true, "Europe/Berlin")).value()["settings"];
        community->route("PUT", "/pet/settings", Reply::json(200, json::dump(answer)));
        QSignalSpy saved(tab, &pets_ui::PetSettingsTab::saved);
        tab->saveButton()->click();
        QTRY_COMPARE(saved.count(), 1);
        QCOMPARE(petPutBody(community->requests("PUT", "/pet/settings").value(0))["tz"], "Europe/Berlin");
        QVERIFY(!tab->form().sendZone);
        // The chip shows only the city, the part of "Europe/Berlin" after the slash.
        QCOMPARE(find<QAbstractButton>("pet-settings-sleep-chip")->text(), QStringLiteral("Berlin"));

        // Cancel changes nothing.
        auto *cancelled = openEditor<pets_ui::PetSleepEditor>("pet-settings-sleep-chip");
        // An hour changed in the editor stays there until it is confirmed, so cancelling has to
        // leave the form without unsaved edits.
        cancelled->toBox()->setCurrentIndex(9);
        cancelled->cancel()->click();
        QTRY_COMPARE(closed.count(), 2);
        QVERIFY(!tab->hasUnsavedEdits());
    }

    // The counter appears above 1600 characters, so 1600 hides it and 1601 shows it. The last row
    // goes past the limit, and 2500 must be cut to 2000.
    void personalityLimitAndCounter_data()
    {
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("kept");
        QTest::addColumn<bool>("counter");
        QTest::newRow("1600") << 1600 << 1600 << false;
        QTest::newRow("1601") << 1601 << 1601 << true;
        QTest::newRow("2500 pasted") << 2500 << 2000 << true;
    }
    // The stored personality is empty here, so the length of the field is exactly the length of
    // the inserted text.
    void personalityLimitAndCounter()
    {
        QFETCH(int, typed);
        QFETCH(int, kept);
        QFETCH(bool, counter);
        community->route("GET", "/pet", Reply::json(200, petBody(true, "UTC", "")));
        pets_ui::PetSettingsTab *tab = openTab();
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        QPlainTextEdit *field = tab->personalityField();
        field->setFocus();
        // Inserts the text in one step, as a paste does, so the limit has to cut a long insertion
        // and not merely stop single keys.
        field->insertPlainText(QString(typed, QLatin1Char('m')));
        // The letter m takes one UTF-16 unit, so size() equals the number of code points in this
        // case; for characters outside the basic plane the two would differ.
        QCOMPARE(field->toPlainText().size(), kept);
        QCOMPARE(field->textCursor().position(), kept); // the caret at the end of the kept text
        // isVisibleTo() asks whether the counter would show inside the tab, without depending on
        // the state of the window around it.
        QCOMPARE(tab->counter()->isVisibleTo(tab), counter);
        // For the pasted row this reads "2000 / 2000": the kept length is counted, not the 2500
        // that were inserted.
        if (counter)
            QCOMPARE(tab->counter()->text(), QStringLiteral("%1 / 2000").arg(kept));
        QVERIFY(tab->saveButton()->isEnabled());
    }

    // The server's zone is UTC in all four rows. A claim needs a viewer who may manage and a known
    // device zone other than UTC, so only the first row makes one.
    void zoneClaimedOnce_data()
    {
        QTest::addColumn<bool>("manage");
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("claims");
        QTest::newRow("manager in Berlin") << true << "Europe/Berlin" << 1;
        QTest::newRow("manager in UTC") << true << "UTC" << 0;
        QTest::newRow("manager, zone unknown") << true << "" << 0;
        QTest::newRow("member in Berlin") << false << "Europe/Berlin" << 0;
    }
    void zoneClaimedOnce()
    {
        QFETCH(bool, manage);
        QFETCH(QString, device);
        QFETCH(int, claims);
        // Replaces the function set by init() and must do so before the tab opens. The zone is
        // captured by value, because the function stays installed until cleanup(), after this
        // case's variables are gone.
        pet_settings::deviceZone() = [device]() -> std::optional<QString> {
            return device.isEmpty() ? std::nullopt : std::optional<QString>(device);
        };
        community->route("GET", "/pet", Reply::json(200, petBody(manage)));
        pets_ui::PetSettingsTab *tab = openTab();
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        // A claim is an ordinary read of the pet with a "tz" in its query, so it is told apart
        // from plain loads by that parameter.
        const auto claimed = [&] {
            int count = 0;
            for (const testpeer::Request &r : community->requests("GET", "/pet"))
                count += r.query.contains(QLatin1String("tz=")) ? 1 : 0;
            return count;
        };
        QTRY_COMPARE(claimed(), claims);
        // The slash in the zone's name has to be escaped in a query, so "Europe/Berlin" arrives as
        // Europe%2FBerlin.
        if (claims)
            QVERIFY(community->requests("GET", "/pet").last().query.contains(QLatin1String("Europe%2FBerlin")));
        // The claim's answer and another load do not claim again.
        testsupport::await(fx->session().pets().reload(QStringLiteral("s1")));
        // The scripted reply still says UTC after the claim, so the zones keep differing; the
        // claim has to be remembered, or this second load would repeat it.
        QCOMPARE(claimed(), claims);
        // Without the right to manage, the switches are still shown but disabled, while the row
        // for sending a visit is not shown at all.
        QCOMPARE(switchOf("greet")->isEnabled(), manage);
        QCOMPARE(find<QWidget>("pet-settings-send-visit")->isVisibleTo(tab), manage);
    }

    // The same editor opens in two containers depending on the width, and its keyboard rules must
    // be equal in both.
    void answersEditorFromTheKeyboard_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("992 px: dialog") << 992;
        QTest::newRow("600 px: sheet") << 600;
    }
    void answersEditorFromTheKeyboard()
    {
        QFETCH(int, width);
        community->route("GET", "/pet", Reply::json(200, petBody()));
        pets_ui::PetSettingsTab *tab = openTab(width);
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        auto *editor = openEditor<pets_ui::PetAnswersEditor>("pet-settings-answers");
        QLineEdit *field = editor->field();
        // The editor starts from the stored value, 20 answers per day.
        QCOMPARE(field->text(), QStringLiteral("20"));
        QPushButton *done = find<QPushButton>("pet-answers-ok");
        // Two separate rules are mixed here. The field drops what cannot be typed: letters ("12ab"
        // becomes "12") and a fourth digit ("1234" becomes "123"). What remains is then judged as
        // a number: 0, 201 and 250 are refused but stay visible, and "050" is accepted without
        // being rewritten.
        const struct
        {
            const char *typed;
            const char *shown;
            bool valid;
        } rows[] = {{"0", "0", false},    {"201", "201", false}, {"250", "250", false},
                    {"12ab", "12", true}, {"1234", "123", true}, {"050", "050", true}};
        for (const auto &row : rows) {
            // Keys are added to the existing text, so the field must be emptied before each row.
            field->clear();
            QTest::keyClicks(field, QString::fromLatin1(row.typed));
            QCOMPARE(field->text(), QString::fromLatin1(row.shown));
            QCOMPARE(done->isEnabled(), row.valid);
            // The error label carries its state in a dynamic property, which has to change
            // together with the ok button.
            QCOMPARE(editor->error()->property("error").toBool(), !row.valid);
        }
        field->clear();
        QTest::keyClicks(field, QStringLiteral("250"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(editor->isVisible()); // Enter does nothing while invalid
        testsupport::saveLive(QStringLiteral("pet-settings-answers-editor-%1").arg(width), frame.get());
        field->clear();
        // 200 is accepted while 201 was refused above, which fixes the upper limit.
        QTest::keyClicks(field, QStringLiteral("200"));
        // Created only now, so that the count starts after the Enter that had to be ignored.
        QSignalSpy closed(tab, &pets_ui::PetSettingsTab::editorClosed);
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE(closed.count(), 1);
        // The text typed in the editor reaches the form as a number, and the chip shows the new
        // value before anything is saved.
        QCOMPARE(tab->form().form->answersPerDay, 200);
        QCOMPARE(find<QAbstractButton>("pet-settings-answers")->text(), QStringLiteral("200"));
    }

    // Status 404 with NO_PET is a normal answer meaning that the server has no pet, so it gets a
    // view of its own and must not end up as a failure like the 500.
    void showsWhatTheServerHas_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("view");
        QTest::newRow("no pet") << 404 << QByteArray(R"({"error":"NO_PET"})") << "none";
        QTest::newRow("egg") << 200 << QByteArray(R"({"remote":{"egg":{"lively_days":3}}})") << "egg";
        QTest::newRow("failed") << 500 << QByteArray("{}") << "failed";
    }
    void showsWhatTheServerHas()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, view);
        community->route("GET", "/pet", Reply::json(status, body));
        pets_ui::PetSettingsTab *tab = openTab();
        QTRY_COMPARE(tab->view(), view);
        // Without a hatched pet there is nothing to save, so the button is not shown in any of
        // these views.
        QVERIFY(!tab->saveButton()->isVisible());
        // The 3 comes from lively_days in the egg's answer.
        if (view == u"egg")
            QVERIFY(find<QLabel>("pet-settings-egg")->text().contains(QLatin1Char('3')));
        // The rest concerns the retry button, which only the failed row goes on to use.
        if (view != u"failed")
            return;
        QVERIFY(find<QLabel>("pet-settings-status")->text().contains(QStringLiteral("Could not load")));
        // The working reply must be in place before the retry is pressed, as the press starts the
        // new read.
        community->route("GET", "/pet", Reply::json(200, petBody()));
        find<QPushButton>("pet-settings-retry")->click();
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
    }

    // A long name stays on one line, cut with an ellipsis, whole in its tooltip.
    void longNameIsCut()
    {
        Json pet = json::parse(petBody()).value();
        // The parentheses matter: they ask for 120 copies of the letter, whereas braces would make
        // a string of two characters.
        const std::string name(120, 'w');
        pet["remote"]["pet"]["name"] = name;
        community->route("GET", "/pet", Reply::json(200, json::dump(pet)));
        pets_ui::PetSettingsTab *tab = openTab(560);
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        QLabel *title = find<QLabel>("pet-settings-title");
        // Waits, because the text can be cut only once the layout has given the label its width.
        // 0x2026 is the single ellipsis character.
        QTRY_VERIFY(title->text().endsWith(QChar(0x2026)));
        // An ellipsis alone does not prove a fit, so the cut text is measured against the label as
        // well.
        QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->width());
        QCOMPARE(title->toolTip(), QString::fromStdString(name));
    }

    // An unnamed pet's name box opens the vote; the rows list the roles holding each bit.
    void nameVoteAndRoles()
    {
        Json pet = json::parse(petBody()).value();
        // A null name is how the server says that the pet has not been named yet.
        pet["remote"]["pet"]["name"] = nullptr;
        community->route("GET", "/pet", Reply::json(200, json::dump(pet)));
        // Admins hold one bit, 64, and are expected in every row. Keepers (8388608) belong to the
        // manage row only and Feeders (16777216) to the feed row only. Members hold 8, which
        // grants none of the three, so they must be listed nowhere.
        community->route("GET", "/roles", Reply::json(200, R"({"roles":[
            {"id":"a","name":"Admins","position":9,"permissions":64},
            {"id":"k","name":"Keepers","position":4,"permissions":8388608},
            {"id":"f","name":"Feeders","position":2,"permissions":16777216},
            {"id":"m","name":"Members","position":0,"permissions":8}]})"));
        QStringList asked;
        // Stands in for the voting screen and records the server id it is asked to open.
        petHooks(fx->session().app()).nameVote = [&asked](QWidget *, const QString &serverId) { asked << serverId; };
        pets_ui::PetSettingsTab *tab = openTab();
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        QPushButton *name = find<QPushButton>("pet-settings-name");
        QCOMPARE(name->text(), QStringLiteral("Members are voting on a name"));
        name->click();
        QCOMPARE(asked, QStringList{"s1"});
        // Gives "?" when the row itself is missing, so this cannot be mistaken for a row that no
        // role holds.
        const auto holders = [&](const char *row) {
            QWidget *widget = find<QWidget>(QStringLiteral("pet-settings-who-") + QLatin1String(row));
            return widget ? widget->property("holders").toStringList() : QStringList{"?"};
        };
        QTRY_COMPARE(holders("manage"), (QStringList{"Admins", "Keepers"}));
        QCOMPARE(holders("feed"), (QStringList{"Admins", "Feeders"}));
        QCOMPARE(holders("summon"), QStringList{"Admins"});
        // The three rows share one read of the roles.
        QCOMPARE(community->requests("GET", "/roles").size(), 1);
        // The function refers to the local list `asked`, so it is removed before that list goes
        // out of scope.
        petHooks(fx->session().app()).nameVote = nullptr;
    }

    // In the dialog: the narrow header holds the button, closing asks, a focus scrolls once.
    void inTheDialog_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("narrow") << 560;
        QTest::newRow("wide") << 992;
    }
    // Walks through one visit to the dialog: open with a focus on the sleep section, ask for
    // another section, make an edit, try to close and stay, then close for good. focusScrolls()
    // counts the scrolls, so a repeated one cannot pass unnoticed.
    void inTheDialog()
    {
        QFETCH(int, width);
        serveBits(permissions::kPetManage);
        fx->session().pets().noteServerList({{QStringLiteral("s1"), community->baseUrl()}});
        community->route("GET", "/pet", Reply::json(200, petBody()));
        ServerSettingsOptions options;
        options.initialTab = server_settings::kPetSettingsTab;
        // The options carry a first focus request, which accounts for the first of the scrolls
        // counted below.
        options.petFocus = QStringLiteral("sleep");
        ServerSettingsDialog *dialog = open(server(QStringLiteral("boss")), {width, 760}, options);
        pets_ui::PetSettingsTab *tab = nullptr;
        // The page is looked up again on each try, because the dialog may not have reached this
        // tab yet. The second pair of parentheses marks the assignment inside the condition as
        // intended.
        QTRY_VERIFY((tab = qobject_cast<pets_ui::PetSettingsTab *>(dialog->currentPage())));
        QTRY_COMPARE(tab->view(), QStringLiteral("pet"));
        QTRY_COMPARE(tab->focusScrolls(), 1);
        auto *frameOf = dialog->findChild<SplitNavFrame *>();
        // Compares two truth values, so it checks both directions: at 560 px the header holds the
        // save button, and at 992 px it must not.
        QCOMPARE(frameOf->narrowAction() == tab->saveButton(), width < 600);

        // The same request again does not scroll; a new one does.
        dialog->selectTab(server_settings::kPetSettingsTab);
        dialog->showPetTab(QStringLiteral("visits"));
        // One scroll from the opening and one for "visits"; selecting the tab again has added
        // none.
        QTRY_COMPARE(tab->focusScrolls(), 2);
        QCOMPARE(tab->focusScrolls(), 2);
        QScrollBar *bar = tab->scroller()->verticalScrollBar();
        // The visits row slides to a tenth of the visible height (or as far as the page goes).
        QWidget *viewport = tab->scroller()->viewport();
        QWidget *visits = tab->section(PetSettingsFocus::visits);
        // For a viewport 600 px high the row should come to rest at y = 60, give or take 2. A
        // section near the end of the page cannot get that far, so a bar at its maximum is
        // accepted too; value() > 0 rules out a page that never moved.
        QTRY_VERIFY(qAbs(visits->mapTo(viewport, QPoint()).y() - viewport->height() / 10) <= 2 ||
                    (bar->value() == bar->maximum() && bar->value() > 0));
        testsupport::saveLive(QStringLiteral("pet-settings-dialog-%1").arg(width), window.get());

        // Any unsaved edit will do; it is what makes the next reject() ask a question instead of
        // closing.
        tab->findChild<SettingsSwitch *>(QStringLiteral("pet-settings-greet"))->click();
        QVERIFY(tab->hasUnsavedEdits());
        dialog->reject();
        // A QPointer becomes null when the question is destroyed, which a plain pointer would not
        // show.
        QPointer<DangerConfirmDialog> ask;
        QTRY_VERIFY((ask = window->findChild<DangerConfirmDialog *>()));
        ask->cancelButton()->click();
        // The first question must be gone before the dialog is closed again, or the next search
        // could find the old one and press its button.
        QTRY_VERIFY(!ask);
        QVERIFY(dialog->isVisible());
        // Staying in the dialog must not save the edit on the way.
        QCOMPARE(community->requests("PUT", "/pet/settings").size(), 0);
        // Confirming may destroy the dialog or only hide it. The guarded pointer allows the last
        // check to accept either without touching a deleted object.
        QPointer<ServerSettingsDialog> alive(dialog);
        dialog->reject();
        QTRY_VERIFY((ask = window->findChild<DangerConfirmDialog *>()));
        ask->confirmButton()->click();
        QTRY_VERIFY(!alive || !alive->isVisible());
    }
};

VEBRIN_TEST(TestPetSettingsTab)
#include "pet_settings_tab_test.moc"
