// The tricks of a visiting pet, as a dialog (992 px) and a bottom sheet (600 px): its header, its
// moves and sounds only, a press asked of the visit, a refusal once it has left, the chips off when
// the visit is over; pictures in the dark and light palettes.
#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/pets/pet_tricks.h"
#include "features/pets/pet_guest_tricks.h"
#include "features/pets/pet_tricks_panel.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/pets/pet_avatar.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_sprite.h"
#include "pets_play_fixture.h"
#include "screens.h"
#include "test_registry.h"

using namespace pets_play;
using testpeer::Reply;

class TestPetGuestTricks : public QObject, private Fixture
{
    Q_OBJECT

    std::unique_ptr<QWidget> window;

    static PetVisit biscuit()
    {
        PetVisit v;
        v.id = QStringLiteral("v1");
        v.state = QStringLiteral("active");
        v.petName = QStringLiteral("  Biscuit ");
        v.petCoat = QStringLiteral("snow");
        return v;
    }

private Q_SLOTS:
    void initTestCase_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("dialog") << 992;
        QTest::newRow("sheet") << 600;
    }
    void init()
    {
        QFETCH_GLOBAL(int, width);
        QVERIFY(start());
        window = std::make_unique<QWidget>();
        window->resize(width, 760);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window.reset();
        stop();
    }

    void headerAndItsTricks()
    {
        QFETCH_GLOBAL(int, width);
        PetSpec spec;
        spec.guestIn = "c1";
        QVERIFY(showPet(spec));
        peer->route("POST", "/pet/visitor-trick", Reply::json(200, R"({"trick":"flip"})"));
        QPointer<pets_ui::PetGuestTricks> d =
            pets_ui::openPetGuestTricks(window.get(), session(), QStringLiteral("s1"), biscuit());
        QVERIFY(d);
        const bool sheet = width < 992;
        QCOMPARE(d->title()->text(), QStringLiteral("Biscuit's tricks"));
        QVERIFY(d->pill()->visiting());
        QCOMPARE(d->pill()->text(), QStringLiteral("VISITING"));
        QCOMPARE(d->sprite()->coat(), PetCoat::snow);
        QCOMPARE(d->sprite()->width(), sheet ? 44 : 40);
        QCOMPARE(bool(d->findChild<PetDialogClose *>()), !sheet);
        QDialog *dialog = nullptr;
        for (QWidget *w = d; w && !dialog; w = w->parentWidget())
            dialog = qobject_cast<QDialog *>(w);
        QCOMPARE(bool(dialog), !sheet);
        if (dialog)
            QCOMPARE(dialog->width(), 430);

        // Its moves and sounds under their headers; nothing it would say, and no note.
        pets_ui::PetTricksPanel *panel = d->panel();
        for (const PetTrick &trick : petTricks()) {
            QPushButton *chip = panel->chip(trick.id);
            if (trick.group == PetTrickGroup::says) {
                QVERIFY2(!chip, qPrintable(trick.id));
                continue;
            }
            QVERIFY2(chip, qPrintable(trick.id));
            QTRY_VERIFY2(chip->isVisible() && chip->isEnabled(), qPrintable(trick.id));
        }
        QVERIFY(panel->findChild<KitText *>(QStringLiteral("pet_tricks_moves")));
        QVERIFY(panel->findChild<KitText *>(QStringLiteral("pet_tricks_sounds")));
        QVERIFY(!panel->note()->isVisible());
        testsupport::saveLive(QStringLiteral("pet-guest-tricks-%1").arg(width), window.get());

        // A press asks the visit, not the host's own pet; a second one waits for the first.
        QPushButton *flip = panel->chip(QStringLiteral("flip"));
        flip->setFocus();
        QTRY_VERIFY(flip->hasFocus());
        QTest::keyClick(flip, Qt::Key_Space);
        QVERIFY(panel->busy());
        panel->chip(QStringLiteral("howl"))->click();
        QTRY_VERIFY(!panel->busy());
        QCOMPARE(peer->requests("POST", "/pet/visitor-trick").size(), 1);
        QCOMPARE(peer->requests("POST", "/pet/visitor-trick").value(0).body,
                 QByteArray(R"({"visit_id":"v1","trick":"flip"})"));
        QCOMPARE(peer->count("POST", "/pet/trick"), 0);
    }

    // The visitor has gone home: a press says so, with its name, and the chips go off.
    void afterTheVisit()
    {
        PetSpec spec;
        spec.guestIn = "c1";
        QVERIFY(showPet(spec));
        peer->route("POST", "/pet/visitor-trick", Reply::json(404, R"({"error":"VISIT_NOT_FOUND"})"));
        QPointer<pets_ui::PetGuestTricks> d =
            pets_ui::openPetGuestTricks(window.get(), session(), QStringLiteral("s1"), biscuit());
        QVERIFY(d);
        QSignalSpy toasts(ToastMessenger::of(d), &ToastMessenger::toastShown);
        d->panel()->chip(QStringLiteral("purr"))->click();
        QTRY_COMPARE(toasts.size(), 1);
        QCOMPARE(toasts[0][0].toString(),
                 i18n::trArgs(QStringLiteral("pet_trick_away"), {{QStringLiteral("name"), QStringLiteral("Biscuit")}}));

        spec.guestState = "ended";
        QVERIFY(showPet(spec));
        QTRY_VERIFY(!d->panel()->chip(QStringLiteral("purr"))->isEnabled());
        QVERIFY(!d->panel()->chip(QStringLiteral("flip"))->isEnabled());
    }
};

VEBRIN_TEST(TestPetGuestTricks)
#include "pet_guest_tricks_test.moc"
