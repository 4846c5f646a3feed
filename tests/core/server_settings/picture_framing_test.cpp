// Framing pictures again: which addresses are fetched at all, and the square kept of a picture
// for a zoom and a drag.
#include <QtTest>

#include "await.h"
#include "core/server_settings/picture_fetch.h"
#include "core/server_settings/square_placement.h"
#include "test_registry.h"

using namespace server_settings;
using namespace server_settings::square_placement;

class TestPictureFraming : public QObject
{
    Q_OBJECT
private slots:
    void refetch_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("https") << "https://cdn.example/icon.png" << true;
        QTest::newRow("http") << "HTTP://127.0.0.1:8080/uploads/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("ftp") << "ftp://cdn.example/icon.png" << false;
        QTest::newRow("relative") << "/uploads/a" << false;
        QTest::newRow("no host") << "https:///icon.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void refetch()
    {
        QFETCH(QString, url);
        QFETCH(bool, fetched);
        QCOMPARE(refetchable(url), fetched);
        if (!fetched) // answered at once, no request made
            QCOMPARE(testsupport::await(fetchPictureBytes(url)), std::optional<QByteArray>());
    }

    void crop_data()
    {
        QTest::addColumn<QSizeF>("picture");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QPointF>("centre");
        QTest::addColumn<QRectF>("crop");
        QTest::newRow("wide, centred") << QSizeF(400, 200) << 1.0 << QPointF(200, 100) << QRectF(100, 0, 200, 200);
        QTest::newRow("wide, pushed left stops at 0")
            << QSizeF(400, 200) << 1.0 << QPointF(0, 100) << QRectF(0, 0, 200, 200);
        QTest::newRow("zoom 2 near a corner")
            << QSizeF(400, 200) << 2.0 << QPointF(390, 190) << QRectF(300, 100, 100, 100);
        QTest::newRow("zoom past the limit")
            << QSizeF(400, 400) << 9.0 << QPointF(200, 200) << QRectF(150, 150, 100, 100);
        QTest::newRow("zoom below 1") << QSizeF(300, 600) << 0.2 << QPointF(150, 300) << QRectF(0, 150, 300, 300);
        QTest::newRow("empty picture") << QSizeF() << 1.0 << QPointF() << QRectF();
    }
    void crop()
    {
        QFETCH(QSizeF, picture);
        QFETCH(double, zoom);
        QFETCH(QPointF, centre);
        QFETCH(QRectF, crop);
        QCOMPARE(cropFor(picture, zoom, centre), crop);
    }

    // A view 100 px square over a 200 px crop: dragging the picture 10 px right shows 20 px more
    // of its left, and no drag leaves the picture.
    void drag()
    {
        const QSizeF picture(400, 200);
        QCOMPARE(draggedCentre(picture, 1, QPointF(200, 100), QPointF(10, 0), 100), QPointF(180, 100));
        QCOMPARE(draggedCentre(picture, 1, QPointF(200, 100), QPointF(-500, 40), 100), QPointF(300, 100));
        // A view not laid out yet (no side) moves nothing.
        QCOMPARE(draggedCentre(picture, 1, QPointF(200, 100), QPointF(10, 0), 0), QPointF(200, 100));
    }
};

VEBRIN_TEST(TestPictureFraming)
#include "picture_framing_test.moc"
