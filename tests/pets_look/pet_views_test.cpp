// The pet's avatars, badges, hero and list parts: which badge and whether the avatar opens the pet
// card, the hero's overhang and handle, the list card's dividers and rows; and their pictures in
// the dark and the light palette.
#include <QHBoxLayout>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtTest>

#include "core/context/app_context.h"
#include "core/pets/pet_hooks.h"
#include "core/services/app_mode.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/pets/pet_avatar.h"
#include "kit/pets/pet_dialog.h"
#include "kit/pets/pet_glyphs.h"
#include "kit/pets/pet_list_parts.h"
#include "kit/pets/pet_none_view.h"
#include "kit/pets/pet_sheet_cache.h"
#include "kit/pets/pet_sprite.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Share of the pixels in `r` that differ from the picture's corner colour.
double inked(const QImage &image, const QRect &r)
{
    // The reference colour is read at the top-left pixel of r itself, so r has to begin on plain
    // ground or on the colour that ink is to be told from.
    const QRgb ground = image.pixel(r.topLeft());
    int n = 0, total = 0;
    // QRect's bottom and right are the last pixels inside it, hence the inclusive bounds: a 30 by
    // 30 rectangle at (20, 20) visits 20 to 49 both ways and counts 900 pixels in total.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x, ++total)
            n += image.pixel(x, y) != ground ? 1 : 0;
    // An empty rectangle runs neither loop, and the share is then 0 instead of a division by zero.
    return total ? double(n) / total : 0;
}

} // namespace

// The tests work on the context that testsupport::app() returns. Hooks put there outlive the test
// that sets them, so each test fills what it needs before it builds or presses a widget, and
// cleanup() empties them again.
class TestPetViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs this once before the first test, so the pictures are installed by the time
        // an avatar or sprite is built.
        testsupport::screensHost();
        installPetPictures(testsupport::app());
    }
    // The hooks hold lambdas that capture a test's local lists by reference, so they must be gone
    // before a later press could call them. Clearing them also gives noPetView() the start without
    // a starter that its first half relies on.
    void cleanup() { petHooks(testsupport::app()) = PetHooks{}; }

    void authorBadge_data()
    {
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("visitId");
        QTest::addColumn<bool>("visiting");
        QTest::addColumn<QString>("text");
        // With a server and no visit the pill must settle on PET from its constructor arguments,
        // since this test loads no pet state.
        QTest::newRow("own pet, state not loaded") << "s1"
                                                   << "" << false << "PET";
        QTest::newRow("visitor") << "s1"
                                 << "v9" << true << "VISITING";
        QTest::newRow("no server") << ""
                                   << "" << false << "PET";
    }
    void authorBadge()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, visitId);
        QFETCH(bool, visiting);
        QFETCH(QString, text);
        // The visit id is what turns PET into VISITING. A missing server id changes nothing in the
        // text.
        PetAuthorPill pill(nullptr, serverId, QStringLiteral("Mochi"), visitId);
        QCOMPARE(pill.visiting(), visiting);
        QCOMPARE(pill.text(), text);
        QCOMPARE(pill.sizeHint().height(), 22);
    }

    void lineAvatarOpensTheCardOfItsOwnPet_data()
    {
        // An avatar opens the card when it has a server id and no visit id; lacking the first or
        // having the second turns the press off.
        QTest::addColumn<QString>("serverId");
        QTest::addColumn<QString>("visitId");
        QTest::addColumn<bool>("opens");
        QTest::newRow("own pet") << "s1"
                                 << "" << true;
        QTest::newRow("visitor") << "s1"
                                 << "v1" << false;
        QTest::newRow("no server") << ""
                                   << "" << false;
    }
    void lineAvatarOpensTheCardOfItsOwnPet()
    {
        QFETCH(QString, serverId);
        QFETCH(QString, visitId);
        QFETCH(bool, opens);
        QStringList opened;
        // The hook is replaced by a recorder, so a press leaves the server id in the list and no
        // card comes up.
        petHooks(testsupport::app()).card = [&opened](QWidget *, const QString &id) { opened.append(id); };
        PetLineAvatar avatar(testsupport::app(), nullptr, serverId, QStringLiteral("Mochi"), visitId,
                             QStringLiteral("pet://grey/happy/x/y"));
        QCOMPARE(avatar.coat(), PetCoat::grey);
        QCOMPARE(avatar.cell(), *PetCell::named(QStringLiteral("happy")));
        QCOMPARE(avatar.size(), QSize(40, 40));
        QVERIFY(!avatar.dim());
        QVERIFY(!avatar.stage());
        QCOMPARE(avatar.interactive(), opens);
        avatar.show();
        QTest::mouseClick(&avatar, Qt::LeftButton);
        // Comparing whole lists catches a missing call, a doubled one and a wrong id together; for
        // the rows that must not open, the list has to stay empty after the same click.
        QCOMPARE(opened, opens ? QStringList{serverId} : QStringList{});
        QCOMPARE(avatar.cursor().shape(), opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void heroOverhangsAndHandle()
    {
        auto *kitten = new QWidget;
        // The numbers are the band's height, the child's size and the overhang. The hero is 160 +
        // 30 = 190 high; the child is centred at (480 - 120) / 2 = 180 and starts at 190 - 120 =
        // 70.
        PetHero hero(160, kitten, 120, 30, true);
        hero.resize(480, hero.sizeHint().height());
        hero.show();
        QCOMPARE(hero.height(), 190);
        // The child's bottom edge is 30 px below the band.
        QCOMPARE(kitten->geometry(), QRect(180, 70, 120, 120));
        const QImage shot = hero.grab().toImage();
        // A handle strip near the top in the band's middle, none without a handle.
        auto handleInk = [](const QImage &image) {
            // Both samples lie in the middle column, at rows 12 and 24, well above the child,
            // which begins at row 70. The difference is signed, so the handle has to be lighter
            // than the band below it.
            return QColor(image.pixel(image.width() / 2, 12)).lightness() -
                   QColor(image.pixel(image.width() / 2, 24)).lightness();
        };
        // The two limits, above 20 with a handle and below 8 without, leave room for the band's
        // own slight change of colour over twelve rows.
        QVERIFY(handleInk(shot) > 20);
        PetHero plain(160, new QWidget, 120, 30, false);
        // The same size as the first hero puts the samples at the same spots. It needs no show(),
        // because grab() renders a hidden widget too.
        plain.resize(480, 190);
        QVERIFY(handleInk(plain.grab().toImage()) < 8);
    }

    void heroBandMirrorsRightToLeft()
    {
        QImage ltr(200, 80, QImage::Format_ARGB32_Premultiplied), rtl(200, 80, QImage::Format_ARGB32_Premultiplied);
        {
            // The inner block ends the painter before the image's pixels are read.
            QPainter p(&ltr);
            paintPetHeroBand(&p, QRectF(0, 0, 200, 80), Qt::LeftToRight);
        }
        {
            QPainter p(&rtl);
            paintPetHeroBand(&p, QRectF(0, 0, 200, 80), Qt::RightToLeft);
        }
        // Right to left, the band runs from the upper right: each point takes the colour of its
        // mirror image (within a rounding step of the gradient).
        for (QPoint at : {QPoint(2, 2), QPoint(60, 40), QPoint(150, 70), QPoint(197, 10)}) {
            // In a picture 200 wide, column x mirrors to 199 - x, so (2, 2) is compared with (197,
            // 2). The row stays the same.
            const QColor a = ltr.pixelColor(at), b = rtl.pixelColor(199 - at.x(), at.y());
            QVERIFY2(std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                         std::abs(a.blue() - b.blue()) <= 3,
                     qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
        }
        // A band of one flat colour would pass the mirror check above, so these two make sure that
        // the colour really changes across it.
        QVERIFY(ltr.pixel(2, 2) != ltr.pixel(197, 77));
        QVERIFY(rtl.pixel(197, 2) != rtl.pixel(2, 2));
    }

    void listCardDividersAndRows()
    {
        // Dividers stand between neighbours, one fewer than the children: one child gives 0, three
        // give 2.
        QCOMPARE(PetListCard({new QWidget}).dividerCount(), 0);
        PetListCard three({new QWidget, new QWidget, new QWidget});
        QCOMPARE(three.dividerCount(), 2);

        int taps = 0;
        // The callback is what makes a row tappable; the row named still is built without one.
        PetListRow tappable(QStringLiteral("General"), QStringLiteral("note"), nullptr, nullptr, false,
                            [&taps] { ++taps; });
        PetListRow still(QStringLiteral("General"));
        tappable.resize(300, 60);
        still.resize(300, 60);
        tappable.show();
        still.show();
        QVERIFY(tappable.height() >= PetListRow::kMinHeight);
        QTest::mouseClick(&tappable, Qt::LeftButton);
        QTest::keyClick(&tappable, Qt::Key_Space);
        // The mouse click and the space key have to count once apiece, 1 + 1 = 2, so a row that
        // ignored the keyboard or fired twice on a press would fail.
        QCOMPARE(taps, 2);
        QVERIFY(tappable.tappable());
        QVERIFY(!still.tappable());
        // A row with nothing to do must stay out of the way: it takes no keyboard focus, and its
        // mouse events go to whatever lies beneath it.
        QCOMPARE(still.focusPolicy(), Qt::NoFocus);
        QVERIFY(still.testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    void glyphsDrawInTheirBox_data()
    {
        QTest::addColumn<int>("kind");
        // The loop takes shield as the last kind and the values from 0 up to it as unbroken. A
        // kind placed after shield would not be tested until this bound moves, and the same bound
        // is used in screens().
        for (int k = 0; k <= int(PetGlyphKind::shield); ++k)
            QTest::newRow(qPrintable(QString::number(k))) << k;
    }
    void glyphsDrawInTheirBox()
    {
        QFETCH(int, kind);
        const QRectF bounds = petGlyphPath(PetGlyphKind(kind)).boundingRect();
        // The drawing box is 24 by 24 with half a unit of tolerance, so bounds from -0.5 to 24.5
        // still pass.
        QVERIFY(QRectF(0, 0, 24, 24).adjusted(-0.5, -0.5, 0.5, 0.5).contains(bounds));
        // A glyph shrunk to a speck would fit the box as well, so it must also be more than 10
        // wide and high.
        QVERIFY2(bounds.width() > 10 && bounds.height() > 10, qPrintable(QString::number(kind)));
    }

    void noPetView()
    {
        AppContext &app = testsupport::app();
        // An empty server name gives the general title; the second view below has a name and puts
        // it into the sentence.
        PetNoneView plain(app, QStringLiteral("s1"), QString(), true);
        QCOMPARE(plain.title()->text(), QStringLiteral("No pet yet"));
        // Without an egg-game starter there is nothing to press.
        QVERIFY(plain.playButton()->isHidden());

        QStringList started;
        // The local shared pointer keeps the starter alive until the test returns, so it is still
        // there when the button is pressed.
        auto starter =
            std::make_shared<const std::function<void(QString)>>([&started](QString id) { started.append(id); });
        petHooks(app).setPlayKessoTrail(starter);
        // This view is built after the hook is filled, and that is what brings its button out.
        PetNoneView named(app, QStringLiteral("s2"), QStringLiteral("Lounge"), false);
        // U+2068 and U+2069 isolate the name's writing direction, so a right-to-left name cannot
        // reorder the words around it.
        QCOMPARE(named.title()->text(), QStringLiteral("\u2068Lounge\u2069 has no pet yet"));
        // isHidden() asks whether the button itself was hidden. isVisible() would be false here in
        // either case, as the view is not shown.
        QVERIFY(!named.playButton()->isHidden());
        QTest::mouseClick(named.playButton(), Qt::LeftButton);
        QCOMPARE(started, QStringList{QStringLiteral("s2")});
    }

    void feedButton()
    {
        AppContext &app = testsupport::app();
        QStringList fed;
        petHooks(app).feed = [&fed](QWidget *, const QString &id) { fed.append(id); };
        PetFeedButton button(app, QStringLiteral("s1"), QStringLiteral("Miso"));
        QCOMPARE(button.text(), QStringLiteral("Feed Miso"));
        QVERIFY(button.minimumHeight() >= 40);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(fed, QStringList{QStringLiteral("s1")});

        // The mode is switched just for the constructor and put back before the checks: a failing
        // check returns at once and would otherwise leave the shared context off grid for the
        // tests that follow.
        app.mode().enterOffgrid();
        PetFeedButton offgrid(app, QStringLiteral("s1"), QStringLiteral("Miso"));
        app.mode().exitToCore();
        QVERIFY(offgrid.isHidden());
        // A maximum size of 0 by 0 means that a layout has no room to give the button, even if
        // something shows it later.
        QCOMPARE(offgrid.maximumSize(), QSize(0, 0));
    }

    void screens()
    {
        AppContext &app = testsupport::app();
        const testsupport::ThemedShots avatars = testsupport::saveScreens(QStringLiteral("pet-avatars-pills"), [&app] {
            auto *page = new QWidget;
            // A plain child widget paints no background of its own. The filled page supplies the
            // even ground that the ink check measures against.
            page->setAutoFillBackground(true);
            auto *column = new QVBoxLayout(page);
            // This row has to stay first in the column, because the ink check reads pixels 20 to
            // 49 from the picture's top left and expects an avatar there.
            auto *row = new QHBoxLayout;
            for (PetCoat coat : petCoats())
                row->addWidget(new PetAvatar(app, std::nullopt, coat, PetCell::sit(), 40));
            row->addWidget(
                new PetAvatar(app, std::nullopt, PetCoat::ginger, *PetCell::named(QStringLiteral("happy")), 40, true));
            row->addWidget(new PetAvatar(app, PetEggStage::crack, PetCoat::ginger, PetCell::sit(), 40));
            column->addLayout(row);
            auto *pills = new QHBoxLayout;
            pills->addWidget(new PetPill(false, QStringLiteral("PET")));
            pills->addWidget(new PetPill(true, QStringLiteral("VISITING")));
            pills->addWidget(new PetPill(false, QStringLiteral("EGG")));
            pills->addWidget(new PetPill(false, QStringLiteral("HATCHED")));
            pills->addStretch();
            column->addLayout(pills);
            auto *glyphRow = new QHBoxLayout;
            for (int k = 0; k <= int(PetGlyphKind::shield); ++k)
                glyphRow->addWidget(new PetGlyph(PetGlyphKind(k), &AppColors::primary, 36));
            glyphRow->addStretch();
            column->addLayout(glyphRow);
            column->addWidget(new PetBubble(QStringLiteral("Purrrr")));
            return page;
        });
        // Each avatar holds its sprite: the circle is inked well beyond its border.
        for (const QImage &shot : {avatars.dark, avatars.light})
            QVERIFY(inked(shot, QRect(20, 20, 30, 30)) > 0.2);

        const testsupport::ThemedShots hero = testsupport::saveScreens(
            QStringLiteral("pet-hero"),
            [&app] {
                auto *page = new QWidget;
                page->setAutoFillBackground(true);
                auto *column = new QVBoxLayout(page);
                // Without margins the band starts at the picture's very edge, where the check
                // below reads the top 60 rows over the full 480 px.
                column->setContentsMargins(0, 0, 0, 0);
                auto *kitten = new PetAnimation(app, PetCoat::snow, QStringLiteral("cheer"), 150);
                // By the sums in heroOverhangsAndHandle(), this hero is 150 + 36 = 186 high and
                // the kitten starts at row 36.
                auto *heroView = new PetHero(150, kitten, 150, 36, true);
                new PetHeroClose(heroView, true);
                column->addWidget(heroView);
                // The two rows cover a full row, with a note, a tile and a check, and a sparse one
                // without note or check. Their empty callbacks do nothing but make them tappable
                // rows.
                auto *card = new PetListCard(
                    {new PetListRow(QStringLiteral("# general"), QStringLiteral("Where the pet writes its diary"),
                                    new PetServerTile(QStringLiteral("Vebrin fans"), 44), new PetPickedCheck, true,
                                    [] {}),
                     new PetListRow(QStringLiteral("Automatic"), {}, new PetServerTile(QString(), 40), nullptr, false,
                                    [] {})});
                column->addWidget(card);
                auto *eggs = new QHBoxLayout;
                eggs->addWidget(new PetEggImage(app, PetEggStage::egg, 90, false, false));
                eggs->addWidget(new PetEggImage(app, PetEggStage::wobble, 90, true, false));
                eggs->addWidget(new PetTrickStill(app, PetCoat::void_, QStringLiteral("nap")));
                eggs->addWidget(new PetSprite(app, PetCoat::grey, {QStringLiteral("look"), 10, 5}, 90));
                eggs->addWidget(
                    new PetDashedBorder(new PetSprite(app, PetCoat::cream, {QStringLiteral("peek"), 1, 0}, 90), 14));
                column->addLayout(eggs);
                return page;
            },
            QSize(480, 440));
        // The returned pictures are not used: this one is saved for looking at, while noPetView()
        // checks the title and the button.
        testsupport::saveScreens(
            QStringLiteral("pet-none"),
            [&app] { return new PetNoneView(app, QStringLiteral("s1"), QStringLiteral("Lounge"), true); },
            QSize(420, 640));
        // The band fills the top; the kitten stands on it.
        for (const QImage &shot : {hero.dark, hero.light})
            QVERIFY(inked(shot, QRect(0, 0, 480, 60)) > 0.5);
    }
};

VEBRIN_TEST(TestPetViews)
#include "pet_views_test.moc"
