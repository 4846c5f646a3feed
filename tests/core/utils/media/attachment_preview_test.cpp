// The preview record's JSON form and previews made from image bytes.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/utils/media/attachment_preview.h"
#include "core/utils/media/thumbhash.h"
#include "log_capture.h"
#include "test_registry.h"

using namespace media;

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return out;
}

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(x * 255 / w, y * 255 / h, (x / 7 + y / 5) % 2 ? 40 : 220);
    }
    return image;
}

QByteArray rgbaOf(const QImage &image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    QByteArray out;
    for (int y = 0; y < rgba.height(); ++y)
        out.append(reinterpret_cast<const char *>(rgba.constScanLine(y)), rgba.width() * 4);
    return out;
}

// The JPEG with an EXIF block saying "rotate 90 degrees clockwise to show".
QByteArray withRotationTag(const QByteArray &jpeg)
{
    const QByteArray tiff = QByteArray::fromHex("49492a0008000000"         // little-endian TIFF, IFD at 8
                                                "0100"                     // one entry
                                                "120103000100000006000000" // orientation, SHORT, 1, value 6
                                                "00000000");
    const QByteArray body = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    app1.append(char((body.size() + 2) >> 8)).append(char((body.size() + 2) & 0xFF)).append(body);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

} // namespace

class TestAttachmentPreview : public QObject
{
    Q_OBJECT
private slots:
    void fromJson_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected"); // toJson of the result; empty: no preview
        QTest::newRow("full") << QByteArray(R"({"width":640,"height":480,"thumbhash":"abc="})")
                              << QByteArray(R"({"width":640,"height":480,"thumbhash":"abc="})");
        QTest::newRow("real width is cut")
            << QByteArray(R"({"width":640.9,"height":480})") << QByteArray(R"({"width":640,"height":480})");
        QTest::newRow("zero width keeps hash")
            << QByteArray(R"({"width":0,"height":480,"thumbhash":"abc="})") << QByteArray(R"({"thumbhash":"abc="})");
        QTest::newRow("too wide, no hash") << QByteArray(R"({"width":20001,"height":100})") << QByteArray();
        QTest::newRow("20000 is kept") << QByteArray(R"({"width":20000,"height":1})")
                                       << QByteArray(R"({"width":20000,"height":1})");
        QTest::newRow("width as text") << QByteArray(R"({"width":"640","height":480})") << QByteArray();
        QTest::newRow("65-character hash")
            << QByteArray(R"({"thumbhash":")" + QByteArray(65, 'A') + R"("})") << QByteArray();
        QTest::newRow("64-character hash") << QByteArray(R"({"thumbhash":")" + QByteArray(64, 'A') + R"("})")
                                           << QByteArray(R"({"thumbhash":")" + QByteArray(64, 'A') + R"("})");
        QTest::newRow("empty hash") << QByteArray(R"({"thumbhash":""})") << QByteArray();
        QTest::newRow("not an object") << QByteArray(R"([640,480])") << QByteArray();
        QTest::newRow("empty object") << QByteArray(R"({})") << QByteArray();
    }
    void fromJson()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const auto preview = AttachmentPreview::fromJson(*json::parse(input));
        QCOMPARE(preview ? json::dump(preview->toJson()) : QByteArray(), expected);
    }

    void toJsonNeedsBothDimensions()
    {
        AttachmentPreview preview;
        preview.width = 640;
        QCOMPARE(json::dump(preview.toJson()), QByteArray("{}"));
        preview.thumbhash = QStringLiteral("xyz=");
        QCOMPARE(json::dump(preview.toJson()), QByteArray(R"({"thumbhash":"xyz="})"));
        preview.height = -3;
        QCOMPARE(json::dump(preview.toJson()), QByteArray(R"({"thumbhash":"xyz="})"));
    }

    void decodeSize_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("tw");
        QTest::addColumn<int>("th");
        QTest::newRow("photo") << 4000 << 3000 << 100 << 75;
        QTest::newRow("small stays") << 50 << 20 << 50 << 20;
        QTest::newRow("half rounds up") << 200 << 101 << 100 << 51;
        QTest::newRow("thin keeps a pixel") << 1000 << 3 << 100 << 1;
    }
    void decodeSize()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, tw);
        QFETCH(int, th);
        const auto size = previewDecodeSize(w, h);
        QCOMPARE(size.width, tw);
        QCOMPARE(size.height, th);
    }

    void largePhotoIsHashedAtPreviewSize()
    {
        const QByteArray jpeg = encoded(picture(4000, 3000), "JPEG");
        const auto preview = testsupport::await(previewForImage(jpeg));
        QVERIFY(preview);
        QCOMPARE(preview->width, std::optional<qint64>(4000));
        QCOMPARE(preview->height, std::optional<qint64>(3000));

        QBuffer buffer;
        buffer.setData(jpeg);
        QImageReader reader(&buffer);
        reader.setScaledSize(QSize(100, 75));
        const QImage small = reader.read();
        QCOMPARE(preview->thumbhash, encodeThumbHash(100, 75, rgbaOf(small)));
    }

    void smallImageIsHashedWhole()
    {
        const QImage image = picture(50, 20);
        const auto preview = testsupport::await(previewForImage(encoded(image, "PNG")));
        QVERIFY(preview);
        QCOMPARE(preview->width, std::optional<qint64>(50));
        QCOMPARE(preview->height, std::optional<qint64>(20));
        QCOMPARE(preview->thumbhash, encodeThumbHash(50, 20, rgbaOf(image)));
    }

    void turnedPhotoSwapsDimensions()
    {
        // Stored landscape, shown portrait: the preview carries the size as shown.
        const auto preview = testsupport::await(previewForImage(withRotationTag(encoded(picture(300, 200), "JPEG"))));
        QVERIFY(preview);
        QCOMPARE(preview->width, std::optional<qint64>(200));
        QCOMPARE(preview->height, std::optional<qint64>(300));
        QVERIFY(preview->thumbhash);
        QVERIFY(thumbHashAspectRatio(QByteArray::fromBase64(preview->thumbhash->toLatin1())) < 1);
    }

    void squareIsNeverSwapped()
    {
        const auto preview = testsupport::await(previewForImage(withRotationTag(encoded(picture(120, 120), "JPEG"))));
        QVERIFY(preview);
        QCOMPARE(preview->width, std::optional<qint64>(120));
        QCOMPARE(preview->height, std::optional<qint64>(120));
    }

    void undecodableGivesNone()
    {
        testsupport::LogCapture log;
        QVERIFY(!testsupport::await(previewForImage(QByteArray("definitely not an image"))));
        QVERIFY(log.contains(QStringLiteral("[attachment] no preview: ")));
    }
};

VEBRIN_TEST(TestAttachmentPreview)
#include "attachment_preview_test.moc"
