// The pet peeking from under its cloth: the peek's box by height, the cloth's mesh (its top start
// edge fixed, the rest waving with the time, nothing under a pixel), the picture mirrored
// right-to-left, and the discovery card of a server with a pet in the dark and light palettes.
#include <QLabel>
#include <QPainter>
#include <QtTest>

#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/models/server.h"
#include "features/servers/discovery_card_paint.h"
#include "kit/pets/pet_peek.h"
#include "kit/pets/pet_sheet_cache.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

QImage peekPicture(bool rtl, double time, std::optional<std::array<QColor, 2>> cloth)
{
    const QSizeF box = petPeekSize(cloth.has_value(), 120);
    QImage image(box.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    paintPetPeek(p, testsupport::app().ui().pets(), PetCoat::grey, cloth, 120, rtl, time);
    p.end();
    return image;
}

const std::array<QColor, 2> kCloth{QColor(0xFF3366CC), QColor(0xFF22AA88)};

} // namespace

class TestPetPeek : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        testsupport::screensHost();
        installPetPictures(testsupport::app());
    }

    void boxByHeight_data()
    {
        QTest::addColumn<bool>("cloth");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::newRow("no cloth, 84 high") << false << 84.0 << 120.0 << 1.0;
        QTest::newRow("a cloth, 120 high") << true << 120.0 << 194.0 << 1.0;
        QTest::newRow("a cloth, 60 high") << true << 60.0 << 97.0 << 0.5;
    }
    void boxByHeight()
    {
        QFETCH(bool, cloth);
        QFETCH(double, height);
        QFETCH(double, width);
        QFETCH(double, scale);
        QCOMPARE(petPeekScale(cloth, height), scale);
        QCOMPARE(petPeekSize(cloth, height), QSizeF(width, height));
    }

    void clothWavesFromItsFixedEdge()
    {
        const QSizeF face(100, 60);
        const auto at = [&](double time) { return *petPeekMesh(1, time, false, face); };
        const PetPeekMesh still = at(kPetPeekStillTime);
        const PetPeekMesh later = at(kPetPeekStillTime + 0.3);
        // The start column hangs still; the far end swings with the time.
        for (int j = 0; j < PetPeekMesh::kRows; ++j) {
            QCOMPARE(later.positions[j * 7], still.positions[j * 7]);
        }
        QVERIFY(later.positions[6] != still.positions[6]);
        QVERIFY(later.grey[6] != still.grey[6]);
        // The face spans the grid; mirrored, it is read from its other side.
        QCOMPARE(still.texture[0].x(), 0.0);
        QVERIFY(still.texture[6].x() >= face.width());
        QCOMPARE(petPeekMesh(1, 0.35, true, face)->texture[0].x(), face.width());
        for (const int g : still.grey)
            QVERIFY(g >= 0 && g <= 255);
        // Every grid square is two triangles of neighbouring vertices.
        for (const auto &t : petPeekTriangles())
            for (const int i : t)
                QVERIFY(i >= 0 && i < PetPeekMesh::kVertices);
        QCOMPARE(petPeekTriangles()[1], (std::array<int, 3>{1, 8, 7}));
        // A cloth under a pixel is not drawn.
        QVERIFY(!petPeekMesh(0.005, 0.35, false, face));
        QVERIFY(!petPeekClothSize(0.005));
    }

    void pictureMirrorsRightToLeft()
    {
        const QImage ltr = peekPicture(false, kPetPeekStillTime, kCloth);
        const QImage rtl = peekPicture(true, kPetPeekStillTime, kCloth);
        // Right-to-left the shape is mirrored while the cloth's face keeps its reading order.
        const QImage flipped = rtl.mirrored(true, false);
        int shapeOff = 0;
        for (int y = 0; y < ltr.height(); ++y)
            for (int x = 0; x < ltr.width(); ++x)
                shapeOff += std::abs(qAlpha(flipped.pixel(x, y)) - qAlpha(ltr.pixel(x, y))) > 64 ? 1 : 0;
        QVERIFY2(shapeOff * 100 < ltr.width() * ltr.height(), qPrintable(QString::number(shapeOff)));
        QVERIFY(flipped != ltr);
        // The cloth shows its colours, shaded by the vertex grey (never brighter than the face).
        const QColor middle = ltr.pixelColor(int(150 - 16), 35);
        QVERIFY(middle.alpha() == 255);
        QVERIFY(middle.blue() <= 0xCC && middle.blue() > 0x50);
        testsupport::saveScreens(QStringLiteral("pet_peek_cloth"), [] {
            auto *w = new QLabel;
            w->setPixmap(QPixmap::fromImage(peekPicture(false, kPetPeekStillTime, kCloth)));
            return w;
        });
        // Without a cloth the kitten alone: the cloth's spot stays clear of its colours.
        const QImage bare = peekPicture(false, kPetPeekStillTime, std::nullopt);
        QVERIFY(bare != ltr.copy(QRect(QPoint(0, 0), bare.size())));
    }

    void discoveryCardOfAServerWithAPet()
    {
        Server server = Server::fromJson(Json{{"id", "s1"}, {"name", "Garden club"}, {"pet_coat", "cream"}});
        QVERIFY(server.petCoat());
        const auto body = [server](bool pets) {
            auto *w = new QLabel;
            discovery_ui::CardInput card;
            card.server = server;
            discovery_ui::CardPictures pictures;
            if (pets)
                pictures.pets = &testsupport::app().ui().pets();
            QImage image(QSize(250, discovery_ui::kGridCardHeight), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter p(&image);
            discovery_ui::paintCardBody(p, card, image.size(), pictures, 0);
            p.end();
            w->setPixmap(QPixmap::fromImage(image));
            return w;
        };
        const testsupport::ThemedShots with =
            testsupport::saveScreens(QStringLiteral("pet_peek_discovery_card"), [&] { return body(true); });
        const testsupport::ThemedShots without =
            testsupport::saveScreens(QStringLiteral("pet_peek_discovery_card_none"), [&] { return body(false); });
        QVERIFY(with.dark != without.dark);
        QVERIFY(with.light != without.light);
    }
};

VEBRIN_TEST(TestPetPeek)
#include "pet_peek_test.moc"
