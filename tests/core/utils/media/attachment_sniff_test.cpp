// Attachment sniffing, dimension reading, repair, upload preparation and the staged attachment.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

#include <libheif/heif.h>

#include "await.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/utils/media/attachment_helpers.h"
#include "core/utils/media/picked_file_bytes.h"
#include "log_capture.h"
#include "test_registry.h"

using namespace media;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A complete 1 x 1 GIF (Qt has no GIF writer).
const QByteArray kTinyGif =
    QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");

QByteArray padded(QByteArray head, int size)
{
    head.append(QByteArray(qMax(0, size - int(head.size())), '\0'));
    return head;
}

QByteArray encodedAttachmentSniff(const QImage &image, const char *format, int quality = -1)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

QImage pictureAttachmentSniff(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / qMax(1, w - 1), y * 255 / qMax(1, h - 1), 90));
    return image;
}

// A HEIC photo of `image` (lossy HEVC through libheif's own encoder); empty when it cannot encode.
QByteArray heic(const QImage &image)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_image *pictureAttachmentSniff = nullptr;
    QByteArray out;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code == heif_error_Ok &&
        heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &pictureAttachmentSniff)
                .code == heif_error_Ok &&
        heif_image_add_plane(pictureAttachmentSniff, heif_channel_interleaved, rgb.width(), rgb.height(), 8).code ==
            heif_error_Ok) {
        int stride = 0;
        uint8_t *plane = heif_image_get_plane(pictureAttachmentSniff, heif_channel_interleaved, &stride);
        for (int y = 0; y < rgb.height(); ++y)
            memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
        heif_encoder_set_lossy_quality(encoder, 90);
        if (heif_context_encode_image(context, pictureAttachmentSniff, encoder, nullptr, nullptr).code == heif_error_Ok) {
            heif_writer writer{1, [](heif_context *, const void *data, size_t size, void *target) {
                                   static_cast<QByteArray *>(target)->append(static_cast<const char *>(data),
                                                                             qsizetype(size));
                                   return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                               }};
            heif_context_write(context, &writer, &out);
        }
    }
    if (pictureAttachmentSniff)
        heif_image_release(pictureAttachmentSniff);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return out;
}

// An ISO media header with the given brand.
QByteArray ftyp(const char *brand, int size = 16)
{
    return padded(QByteArray("\0\0\0\x18"
                             "ftyp",
                             8) +
                      brand,
                  size);
}

// A JPEG made of the given segments (each marker followed by its body with the length added).
QByteArray jpegWith(std::initializer_list<std::pair<int, QByteArray>> segments)
{
    QByteArray out = hex("ffd8");
    for (const auto &[marker, body] : segments) {
        out.append(char(0xFF)).append(char(marker));
        const int len = int(body.size()) + 2;
        out.append(char(len >> 8)).append(char(len & 0xFF)).append(body);
    }
    return out + hex("ffd9");
}

} // namespace

class TestAttachmentSniffing : public QObject
{
    Q_OBJECT
private slots:
    void detect_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("format");
        QTest::newRow("11 bytes of jpeg") << padded(hex("ffd8ffe0"), 11) << "unknown";
        QTest::newRow("12 bytes of jpeg") << padded(hex("ffd8ffe0"), 12) << "jpeg";
        QTest::newRow("png") << padded(hex("89504e470d0a1a0a"), 16) << "png";
        QTest::newRow("gif") << padded("GIF89a", 16) << "gif";
        QTest::newRow("webp") << padded(QByteArray("RIFF\0\0\0\0WEBP", 12), 16) << "webp";
        QTest::newRow("riff without webp") << padded(QByteArray("RIFF\0\0\0\0WAVE", 12), 16) << "unknown";
        QTest::newRow("bmp dib 40") << padded(QByteArray("BM", 2) + QByteArray(12, '\0') + hex("28000000"), 20)
                                    << "bmp";
        QTest::newRow("bmp dib 124") << padded(QByteArray("BM", 2) + QByteArray(12, '\0') + hex("7c000000"), 20)
                                     << "bmp";
        QTest::newRow("bm dib 100") << padded(QByteArray("BM", 2) + QByteArray(12, '\0') + hex("64000000"), 20)
                                    << "unknown";
        QTest::newRow("bm too short for dib") << padded("BM", 17) << "unknown";
        QTest::newRow("quicktime brand") << ftyp("qt  ") << "mp4";
        QTest::newRow("m4a brand") << ftyp("M4A ") << "mp4";
        QTest::newRow("mif1 brand") << ftyp("mif1") << "heic";
        QTest::newRow("heic brand") << ftyp("heic") << "heic";
        QTest::newRow("avis brand") << ftyp("avis") << "avif";
        QTest::newRow("12-byte ftyp") << ftyp("isom", 12) << "unknown";
        QTest::newRow("13-byte ftyp") << ftyp("isom", 13) << "mp4";
        QTest::newRow("empty") << QByteArray() << "unknown";
    }
    void detect()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, format);
        QCOMPARE(detectFileFormat(bytes), format);
    }

    void dimensions_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("width"); // 0: none
        QTest::addColumn<int>("height");

        QTest::newRow("png") << encodedAttachmentSniff(pictureAttachmentSniff(37, 21), "PNG") << 37 << 21;
        QTest::newRow("png zero width") << padded(hex("89504e470d0a1a0a0000000d49484452000000000000000a"), 30) << 0
                                        << 0;
        QTest::newRow("png without IHDR") << padded(hex("89504e470d0a1a0a0000000d4948445800000010"), 30) << 0 << 0;
        QTest::newRow("gif") << kTinyGif << 1 << 1;
        QTest::newRow("gif hand made") << padded(QByteArray("GIF89a") + hex("40010002"), 12) << 320 << 512;
        QTest::newRow("gif zero width") << padded(QByteArray("GIF89a") + hex("0000f000"), 40) << 0 << 0;
        const QByteArray riff = QByteArray("RIFF\0\0\0\0WEBP", 12);
        QTest::newRow("webp lossy") << padded(riff + "VP8 " + QByteArray(10, '\0') + hex("2c81f0c0"), 30) << 300 << 240;
        // Lossless: 14-bit fields hold width - 1 and height - 1.
        const quint32 v = (99u) | (49u << 14);
        QByteArray lossless = riff + "VP8L" + QByteArray(5, '\0');
        lossless.append(char(v & 0xFF))
            .append(char((v >> 8) & 0xFF))
            .append(char((v >> 16) & 0xFF))
            .append(char(v >> 24));
        QTest::newRow("webp lossless") << padded(lossless, 30) << 100 << 50;
        QTest::newRow("webp extended") << padded(riff + "VP8X" + QByteArray(8, '\0') + hex("ff0300570200"), 30) << 1024
                                       << 600;
        QTest::newRow("webp other chunk") << padded(riff + "ALPH", 30) << 0 << 0;
        QTest::newRow("real webp") << encodedAttachmentSniff(pictureAttachmentSniff(31, 17), "WEBP") << 31 << 17;
        QTest::newRow("baseline jpeg") << encodedAttachmentSniff(pictureAttachmentSniff(64, 40), "JPEG") << 64 << 40;
        QTest::newRow("progressive jpeg") << jpegWith({{0xE0, QByteArray("JFIF\0\1\1\0\0\1\0\1\0\0", 14)},
                                                       {0xC4, hex("0000")},
                                                       {0xC2, hex("0801e002800301220002110103110100")}})
                                          << 640 << 480;
        QTest::newRow("jpeg fill bytes and restart markers")
            << hex("ffd8ffffffd0") + jpegWith({{0xC0, hex("0800100020030122000211010311")}}).mid(2) << 32 << 16;
        QTest::newRow("jpeg scan before frame")
            << jpegWith({{0xDA, hex("000000")}, {0xC0, hex("08001000200301")}}) << 0 << 0;
        QTest::newRow("jpeg length below 2") << hex("ffd8ffe00001ffc0001108001000200301") << 0 << 0;
        QTest::newRow("jpeg frame cut short") << hex("ffd8ffc0001108") << 0 << 0;
        QTest::newRow("jpeg zero height") << jpegWith({{0xC0, hex("0800000020030122000211010311")}}) << 0 << 0;
        QTest::newRow("bmp") << encodedAttachmentSniff(pictureAttachmentSniff(5, 5), "BMP") << 0 << 0;
        QTest::newRow("empty") << QByteArray() << 0 << 0;
    }
    void dimensions()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, width);
        QFETCH(int, height);
        const auto size = imageDimensions(bytes);
        if (width == 0) {
            QVERIFY(!size);
        } else {
            QVERIFY(size);
            QCOMPARE(size->width, qint64(width));
            QCOMPARE(size->height, qint64(height));
        }
    }

    void repairJpeg()
    {
        const QByteArray whole = encodedAttachmentSniff(pictureAttachmentSniff(8, 8), "JPEG");
        QVERIFY(whole.endsWith(hex("ffd9")));
        QCOMPARE(repairTruncatedImage(whole), whole);

        testsupport::LogCapture log;
        const QByteArray cut = whole.left(whole.size() - 10);
        const QByteArray repaired = repairTruncatedImage(cut);
        QCOMPARE(repaired.size(), cut.size() + 2);
        QVERIFY(repaired.startsWith(cut));
        QVERIFY(repaired.endsWith(hex("ffd9")));
        QVERIFY(
            log.contains(QStringLiteral("[attachment] JPEG arrived without its end marker at %1 bytes, appending one")
                             .arg(cut.size())));
    }

    void truncatedPngAndGifAreOnlyReported()
    {
        testsupport::LogCapture log;
        const QByteArray png = encodedAttachmentSniff(pictureAttachmentSniff(8, 8), "PNG");
        QCOMPARE(repairTruncatedImage(png), png);
        QVERIFY(log.lines().isEmpty());

        const QByteArray cutPng = png.left(png.size() - 4);
        QCOMPARE(repairTruncatedImage(cutPng), cutPng);
        QVERIFY(log.contains(QStringLiteral("[attachment] png arrived truncated at %1 bytes and cannot be repaired by "
                                            "appending a marker; it may render broken")
                                 .arg(cutPng.size())));
        const QByteArray cutGif = padded("GIF89a", 20);
        QCOMPARE(repairTruncatedImage(cutGif), cutGif);
        QVERIFY(log.contains(QStringLiteral("[attachment] gif arrived truncated at 20 bytes")));
    }

    void uploadKeepsAcceptedFormats_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("mime");
        QTest::newRow("jpeg") << encodedAttachmentSniff(pictureAttachmentSniff(8, 8), "JPEG") << "jpg"
                              << "image/jpeg";
        QTest::newRow("png") << encodedAttachmentSniff(pictureAttachmentSniff(8, 8), "PNG") << "png"
                             << "image/png";
        QTest::newRow("gif") << kTinyGif << "gif"
                             << "image/gif";
        QTest::newRow("webp") << encodedAttachmentSniff(pictureAttachmentSniff(8, 8), "WEBP") << "webp"
                              << "image/webp";
    }
    void uploadKeepsAcceptedFormats()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, ext);
        QFETCH(QString, mime);
        const auto upload = testsupport::await(resolveImageUpload(bytes));
        QVERIFY(upload);
        QCOMPARE(upload->bytes, bytes);
        QCOMPARE(upload->ext, ext);
        QCOMPARE(upload->mime, mime);
    }

    void uploadRepairsTruncatedJpeg()
    {
        const QByteArray whole = encodedAttachmentSniff(pictureAttachmentSniff(8, 8), "JPEG");
        const auto upload = testsupport::await(resolveImageUpload(whole.left(whole.size() - 2)));
        QVERIFY(upload);
        QCOMPARE(upload->bytes.size(), whole.size());
        QVERIFY(upload->bytes.endsWith(hex("ffd9")));
    }

    void uploadConvertsBitmap()
    {
        const auto upload = testsupport::await(resolveImageUpload(encodedAttachmentSniff(pictureAttachmentSniff(9, 4), "BMP")));
        QVERIFY(upload);
        QCOMPARE(upload->ext, QStringLiteral("png"));
        QCOMPARE(upload->mime, QStringLiteral("image/png"));
        QCOMPARE(detectFileFormat(upload->bytes), QStringLiteral("png"));
        const QImage back = QImage::fromData(upload->bytes);
        QCOMPARE(back.size(), QSize(9, 4));
        QCOMPARE(back.pixel(8, 3), pictureAttachmentSniff(9, 4).pixel(8, 3));
    }

    void uploadConvertsHeic()
    {
        QImage halves(64, 48, QImage::Format_RGB32);
        halves.fill(qRgb(220, 30, 30));
        for (int y = 0; y < 48; ++y)
            for (int x = 32; x < 64; ++x)
                halves.setPixel(x, y, qRgb(30, 30, 220));
        const QByteArray photo = heic(halves);
        QVERIFY2(!photo.isEmpty(), "libheif could not encode the test photo");
        QCOMPARE(detectFileFormat(photo), QStringLiteral("heic"));
        const auto upload = testsupport::await(resolveImageUpload(photo));
        QVERIFY(upload);
        QCOMPARE(upload->ext, QStringLiteral("jpg"));
        QCOMPARE(upload->mime, QStringLiteral("image/jpeg"));
        QCOMPARE(detectFileFormat(upload->bytes), QStringLiteral("jpeg"));
        const QImage back = QImage::fromData(upload->bytes);
        QCOMPARE(back.size(), QSize(64, 48));
        const QColor left = back.pixelColor(8, 24), right = back.pixelColor(56, 24);
        QVERIFY2(left.red() > 170 && left.blue() < 80, qPrintable(left.name()));
        QVERIFY2(right.blue() > 170 && right.red() < 80, qPrintable(right.name()));
        // A damaged photo (its coded picture cut off) is refused, not sent as a broken JPEG.
        QVERIFY(!testsupport::await(resolveImageUpload(photo.left(photo.size() / 2))));
    }

    void uploadRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("sniffed");
        QTest::addColumn<QString>("message");
        QTest::newRow("heic")
            << ftyp("heic", 40) << "heic"
            << "This image format cannot be sent (HEIC/HEIF). Set your camera to JPEG, or convert the "
               "file first.";
        QTest::newRow("avif") << ftyp("avif", 40) << "avif"
                              << "This image format cannot be sent (AVIF). Convert it to JPEG or PNG first.";
        QTest::newRow("video") << ftyp("qt  ", 40) << "mp4"
                               << "This image format cannot be sent (MP4). Convert it to JPEG or PNG first.";
        QTest::newRow("unknown") << QByteArray("just some text, not a picture") << "unknown"
                                 << "This image format cannot be sent. Convert it to JPEG or PNG first.";
        QTest::newRow("broken bitmap") << padded(QByteArray("BM", 2) + QByteArray(12, '\0') + hex("28000000"), 40)
                                       << "bmp"
                                       << "This image format cannot be sent (BMP). Convert it to JPEG or PNG first.";
    }
    void uploadRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, sniffed);
        QFETCH(QString, message);
        i18n::resetForTesting();
        testsupport::LogCapture log;
        QVERIFY(!testsupport::await(resolveImageUpload(bytes)));
        QVERIFY(log.contains(QStringLiteral("[attachment] refusing undecodable image: sniffed=%1 header=%2")
                                 .arg(sniffed, QString::fromLatin1(bytes.left(16).toHex()))));
        QCOMPARE(unsupportedImageMessage(bytes), message);
    }

    void pastedBitmapBecomesPng()
    {
        const QByteArray bmp = encodedAttachmentSniff(pictureAttachmentSniff(6, 3), "BMP");
        const QByteArray png = testsupport::await(normalizePastedImage(bmp));
        QCOMPARE(detectFileFormat(png), QStringLiteral("png"));
        QCOMPARE(QImage::fromData(png).size(), QSize(6, 3));

        const QByteArray jpeg = encodedAttachmentSniff(pictureAttachmentSniff(6, 3), "JPEG");
        QCOMPARE(testsupport::await(normalizePastedImage(jpeg)), jpeg);
        const QByteArray broken = padded(QByteArray("BM", 2) + QByteArray(12, '\0') + hex("28000000"), 40);
        QCOMPARE(testsupport::await(normalizePastedImage(broken)), broken);
    }

    void mimeFromExtension_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("mime");
        QTest::newRow("jpeg") << "jpeg"
                              << "image/jpeg";
        QTest::newRow("log") << "log"
                             << "text/plain";
        QTest::newRow("m4a") << "m4a"
                             << "audio/mp4";
        QTest::newRow("mkv") << "mkv"
                             << "video/x-matroska";
        QTest::newRow("upper case is not looked up") << "JPG"
                                                     << "application/octet-stream";
        QTest::newRow("empty") << ""
                               << "application/octet-stream";
    }
    void mimeFromExtension()
    {
        QFETCH(QString, ext);
        QFETCH(QString, mime);
        QCOMPARE(mimeTypeFromExt(ext), mime);
    }

    void stagedAttachment()
    {
        const QByteArray whole = encodedAttachmentSniff(pictureAttachmentSniff(8, 8), "JPEG");
        PendingAttachment photo(whole.left(whole.size() - 2), QStringLiteral("Photo.JPG"), QString());
        QCOMPARE(photo.bytes, whole); // repaired at construction
        QCOMPARE(photo.effectiveMimeType(), QStringLiteral("image/jpeg"));
        QVERIFY(!photo.uploading);
        QCOMPARE(PendingAttachment("x", QStringLiteral("README")).effectiveMimeType(),
                 QStringLiteral("application/octet-stream"));
        QCOMPARE(PendingAttachment("x", QStringLiteral("a.bin"), QStringLiteral("video/mp4")).effectiveMimeType(),
                 QStringLiteral("video/mp4"));

        const PendingAttachment text = textFileAttachment(QStringLiteral("zażółć"));
        QCOMPARE(text.bytes, QStringLiteral("zażółć").toUtf8());
        QCOMPARE(text.name, QStringLiteral("message.txt"));
        QCOMPARE(text.mimeType, std::optional<QString>(QStringLiteral("text/plain")));
        QVERIFY(text.isFile && !text.isAudio && !text.isVideo);
    }

    void sealedReference()
    {
        PendingAttachment notUploaded("abcd", QStringLiteral("a.txt"));
        QVERIFY(!notUploaded.toRef());

        PendingAttachment::Options hosted;
        hosted.remoteUrl = QStringLiteral("https://media.example/cat.gif");
        hosted.uploadedKey = QStringLiteral("ignored");
        const auto gifRef = PendingAttachment("GIF89a", QStringLiteral("cat.gif"), std::nullopt, hosted).toRef();
        QVERIFY(gifRef);
        QCOMPARE(
            json::dump(gifRef->toJson()),
            QByteArray(
                "{\"url\":\"https://media.example/cat.gif\",\"n\":\"cat.gif\",\"m\":\"image/gif\",\"s\":0,\"alg\":1}"));

        PendingAttachment sealed("0123456789", QStringLiteral("clip.mp4"));
        sealed.uploadedKey = QStringLiteral("dm/abc.enc");
        sealed.fileKey = QByteArray("\x01\x02\x03\xff", 4);
        sealed.encState = PendingEncState::sealed;
        QCOMPARE(json::dump(sealed.toRef()->toJson()),
                 QByteArray(R"({"k":"dm/abc.enc","n":"clip.mp4","m":"video/mp4","s":10,"fk":"AQID/w==","alg":1})"));

        sealed.contentType = QStringLiteral("image/png");
        sealed.plainSize = 77;
        sealed.width = 640;
        sealed.height = 480;
        sealed.fileKey.reset();
        QCOMPARE(json::dump(sealed.toRef()->toJson()),
                 QByteArray(R"({"k":"dm/abc.enc","n":"clip.mp4","m":"image/png","s":77,"alg":1,"w":640,"h":480})"));
    }

    void pickedFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
        f.close();

        using Kind = PickedBytes::Kind;
        const auto kindOf = [](PickedFile file, qint64 max) {
            return testsupport::await(readPickedFile(file, max)).kind;
        };
        QVERIFY(kindOf({100, std::nullopt, path}, 0) == Kind::read);
        QVERIFY(kindOf({100, std::nullopt, path}, 100) == Kind::read);
        QVERIFY(kindOf({100, std::nullopt, path}, 99) == Kind::tooLarge);
        // The reported size may be wrong: the bytes read decide too.
        QVERIFY(kindOf({10, std::nullopt, path}, 99) == Kind::tooLarge);
        QVERIFY(kindOf({3, QByteArray("abc"), std::nullopt}, 3) == Kind::read);
        QVERIFY(kindOf({0, QByteArray("abcd"), std::nullopt}, 3) == Kind::tooLarge);
        QVERIFY(kindOf({5, std::nullopt, std::nullopt}, 0) == Kind::unreadable);
        QCOMPARE(testsupport::await(readPickedFile({100, std::nullopt, path}, 0)).bytes, QByteArray(100, 'x'));

        bool failed = false;
        try {
            testsupport::await(readPickedFile({1, std::nullopt, dir.filePath(QStringLiteral("missing"))}, 0));
        } catch (const std::exception &) {
            failed = true;
        }
        QVERIFY(failed);
    }
};

VEBRIN_TEST(TestAttachmentSniffing)
#include "attachment_sniff_test.moc"
