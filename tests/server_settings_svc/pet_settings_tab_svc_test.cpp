// The pet settings tab against the local service, as the owner: switches, the answers editor
// and the diary picker saved in one go and read back from the service; the picker offering only
// the public text channels; a coat saved with them.
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/pets/pet_settings_form.h"
#include "core/pets/pet_states.h"
#include "features/pets/screens/pet_settings_editors.h"
#include "features/pets/screens/pet_settings_tab.h"
#include "kit/controls/settings/settings_row.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "owned_server.h"
#include "test_registry.h"

using namespace svctest;

class TestPetSettingsTabService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Makes four edits (a switch, a coat, the answers per day and the diary channel), saves them
    // with one click and checks the service's record instead of the tab's own state.
    void savesToTheService()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        Owned o(fx);
        const auto channel = [&](const char *name, const char *type, const char *visibility) {
            return *json::text(request("POST", o.api + QStringLiteral("/channels"),
                                       Json{{"name", name}, {"type", type}, {"visibility", visibility}}, o.ada.access)
                                   .body["id"]);
        };
        const QString diary = channel("diary", "text", "public");
        // These two must be missing from the picker: one is text but private, the other public but
        // voice.
        channel("secret", "text", "private");
        channel("Lounge", "voice", "public");
        fx.service->givePetEgg(o.id);
        // The tab is awaited in its "pet" view below, so the egg is given and hatched before the
        // tab is built.
        fx.service->hatchPet(o.id, QStringLiteral("snow"));
        const pet_settings::DeviceZone kept = pet_settings::deviceZone();
        // Stands in for a device that reports no time zone, so the saved `tz` is "UTC" whatever
        // the zone of the machine running the test.
        pet_settings::deviceZone() = [] { return std::optional<QString>(); };

        SessionContext &session = fx.session.session();
        session.pets().noteServerList({{o.id, o.api}});
        QWidget frame;
        frame.resize(992, 760);
        ToastMessenger::install(&frame, &session.app().timers());
        // The frame is the tab's parent and deletes it, so there is no delete here.
        auto *tab = new pets_ui::PetSettingsTab(session, o.scope(), o.id, QStringLiteral("Tea room"), {}, &frame);
        tab->resize(frame.size());
        frame.show();
        // The view alone is not enough: the diary picker takes its choices from the channels, so
        // their list has to have arrived as well.
        QVERIFY(spinUntil([&] { return tab->view() == u"pet" && !tab->channels().isEmpty(); }, kPatienceMs));

        // A click flips the switch, and the stored value is expected to be false, so this relies
        // on the setting starting out on.
        frame.findChild<SettingsSwitch *>(QStringLiteral("pet-settings-greet"))->click();
        frame.findChild<QPushButton *>(QStringLiteral("pet-coat-void"))->click();
        // One spy serves both editors and is not cleared in between: the count is 1 after the
        // answers editor closes and 2 after the diary picker does.
        QSignalSpy closed(tab, &pets_ui::PetSettingsTab::editorClosed);
        frame.findChild<QAbstractButton *>(QStringLiteral("pet-settings-answers"))->click();
        pets_ui::PetAnswersEditor *answers = nullptr;
        QVERIFY(spinUntil([&] { return (answers = frame.findChild<pets_ui::PetAnswersEditor *>()); }, kPatienceMs));
        // Typed keys are added to what the field holds, so without clearing it an old number would
        // stay in front of the 42.
        answers->field()->clear();
        QTest::keyClicks(answers->field(), QStringLiteral("42"));
        QTest::keyClick(answers->field(), Qt::Key_Return);
        QVERIFY(spinUntil([&] { return closed.count() == 1; }, kPatienceMs));

        frame.findChild<QAbstractButton *>(QStringLiteral("pet-settings-diary-chip"))->click();
        pets_ui::PetDiaryPicker *picker = nullptr;
        QVERIFY(spinUntil([&] { return (picker = frame.findChild<pets_ui::PetDiaryPicker *>()); }, kPatienceMs));
        QVERIFY(picker->offered().contains(diary));
        QCOMPARE(picker->offered().size(), 2); // the default text channel and "diary"
        // The choice's object name ends in the channel's id, so the click lands on the new channel
        // and not on the default one.
        frame.findChild<QAbstractButton *>(QStringLiteral("pet-diary-") + diary)->click();
        QVERIFY(spinUntil([&] { return closed.count() == 2; }, kPatienceMs));

        // The spy must be in place before the click. Exactly one signal is expected for all four
        // edits together.
        QSignalSpy saved(tab, &pets_ui::PetSettingsTab::saved);
        tab->saveButton()->click();
        QVERIFY(spinUntil([&] { return saved.count() == 1; }, kPatienceMs));
        QCOMPARE(saved[0][0].toString(), QStringLiteral("pet_settings_saved"));
        QVERIFY(!tab->hasUnsavedEdits());
        const Json pet = request("GET", o.api + QStringLiteral("/pet"), std::nullopt, o.ada.access).body;
        QCOMPARE(pet["settings"]["greet"], false);
        QCOMPARE(pet["settings"]["answers_per_day"], 42);
        QCOMPARE(pet["settings"]["diary_channel"], diary.toStdString());
        QCOMPARE(pet["settings"]["tz"], "UTC");
        // The coat is kept with the pet itself, not among its settings, yet the same save has to
        // carry it.
        QCOMPARE(pet["remote"]["pet"]["coat"], "void");
        pet_settings::deviceZone() = kept;
    }
};

// The test class is declared in a .cpp file, so the output of moc has to be included after it for
// Q_OBJECT to link.
VEBRIN_TEST(TestPetSettingsTabService)
#include "pet_settings_tab_svc_test.moc"
