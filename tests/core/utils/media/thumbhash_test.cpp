// ThumbHash encode and decode against vectors of the published implementation, and the limits
// this program adds around it.
#include <QtTest>

#include <cmath>

#include "core/utils/media/thumbhash.h"
#include "test_registry.h"
#include "thumbhash_vectors.h"

using namespace media;

namespace {

// The pictures of data/gen_thumbhash_vectors.mjs, by the same integer formulas.
QByteArray pictureThumbhash(const QByteArray &kind, int w, int h)
{
    // Four bytes per pixel, row by row. The formulas below must stay in step with the generator,
    // because a single differing byte can change the expected hash.
    QByteArray rgba(w * h * 4, '\0');
    quint32 seed = 12345;
    // A linear congruential generator that relies on unsigned arithmetic wrapping at 32 bits. The
    // seed is local and starts anew on every call, so a given kind and size always gives the same
    // picture.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) & 255);
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int px[4] = {0, 0, 0, 0};
            if (kind == "gradient") {
                // qMax() avoids a division by zero in a picture one pixel wide. Otherwise the
                // value runs from 0 to 255: with w = 5, x = 2 gives 510 / 4 = 127.
                px[0] = x * 255 / qMax(1, w - 1);
                px[1] = y * 255 / qMax(1, h - 1);
                px[2] = ((x + y) * 7) % 256;
                px[3] = 255;
            } else if (kind == "alpha") {
                px[0] = (x * 37 + y * 11) % 256;
                px[1] = (x * 5 + y * 29) % 256;
                px[2] = (x * y) % 256;
                // Opacity grows from 0 in the top left corner to 255 in the bottom right one. In a
                // 3 by 3 picture the centre gets 2 * 255 / 4 = 127.
                px[3] = (x + y) * 255 / qMax(1, w + h - 2);
            } else if (kind == "noise" || kind == "noise-alpha") {
                px[0] = next();
                px[1] = next();
                px[2] = next();
                // Plain noise must not draw a fourth number. An extra draw would shift the
                // sequence and change every pixel that follows.
                px[3] = kind == "noise" ? 255 : next();
            } else if (kind == "solid") {
                px[0] = 10;
                px[1] = 200;
                px[2] = 30;
                px[3] = 255;
            }
            for (int c = 0; c < 4; ++c)
                rgba[(y * w + x) * 4 + c] = char(px[c]);
        }
    }
    return rgba;
}

// A hash with the given header bytes 3 and 4 (the luminance count and the landscape flag) and
// otherwise mid-grey values.
QByteArray headerOnly(quint8 byte3, quint8 byte4)
{
    // Three fixed bytes plus these two make five, the shortest hash that the decoder accepts.
    return QByteArray::fromHex("3f0800") + char(byte3) + char(byte4);
}

} // namespace

// Checks both directions against the stored vectors, then the accepted input sizes and text forms,
// and finally how the header decides the size of the decoded picture.
class TestThumbHash : public QObject
{
    Q_OBJECT
private slots:
    void referenceVectors_data()
    {
        QTest::addColumn<int>("index");
        int i = 0;
        // A row carries just the index into the table; its kind and size go into the row name, so
        // that a failure tells which picture it was.
        for (const auto &v : thumbhashvectors::kVectors)
            QTest::newRow(QStringLiteral("%1 %2x%3").arg(v.kind).arg(v.width).arg(v.height).toLatin1().constData())
                << i++;
    }
    void referenceVectors()
    {
        QFETCH(int, index);
        const auto &v = thumbhashvectors::kVectors[index];
        const QString expectedHash = QString::fromLatin1(v.hash);

        // The picture is computed again here instead of being stored, so this comparison covers
        // the local formulas as well as the encoder.
        const auto hash = encodeThumbHash(v.width, v.height, pictureThumbhash(v.kind, v.width, v.height));
        QVERIFY(hash);
        QCOMPARE(*hash, expectedHash);

        const QByteArray raw = QByteArray::fromBase64(v.hash);
        QCOMPARE(thumbHashAspectRatio(raw), v.aspectRatio);

        const auto image = decodeThumbHash(expectedHash);
        QVERIFY(image);
        QCOMPARE(image->width, v.decodedWidth);
        QCOMPARE(image->height, v.decodedHeight);
        // The pixels are compared as base64 of the whole buffer, so every byte has to match with
        // no tolerance.
        QCOMPARE(image->rgba.toBase64(), QByteArray(v.decodedRgba));
    }

    void encoderRefusesBadInput_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("bytes");
        // The buffer is not empty, so it is the width of zero that must be refused.
        QTest::newRow("zero width") << 0 << 10 << 400;
        // The buffer has the right size, 10 * 101 * 4 = 4040 bytes, which leaves the side above
        // 100 as the reason for the refusal.
        QTest::newRow("101 high") << 10 << 101 << 4040;
        QTest::newRow("buffer one byte short") << 10 << 10 << 399;
    }
    void encoderRefusesBadInput()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, bytes);
        QVERIFY(!encodeThumbHash(w, h, QByteArray(bytes, '\x7f')));
    }

    void encoderTakesLargerBuffers()
    {
        // 100 by 100 is the largest size accepted. Bytes beyond the 40,000 that it needs are
        // ignored and may not affect the hash.
        const QByteArray exact = pictureThumbhash("gradient", 100, 100);
        QCOMPARE(encodeThumbHash(100, 100, exact + QByteArray(16, '\0')), encodeThumbHash(100, 100, exact));
    }

    void decoderInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decodes");
        const QByteArray five = QByteArray::fromHex("3f08003f09");
        QTest::newRow("4 bytes") << QString::fromLatin1(QByteArray::fromHex("3f08003f").toBase64()) << false;
        QTest::newRow("5 bytes") << QString::fromLatin1(five.toBase64()) << true;
        // 5 + 59 bytes is the upper limit of 64; the next row adds one more and is refused.
        QTest::newRow("64 bytes") << QString::fromLatin1((five + QByteArray(59, '\x11')).toBase64()) << true;
        QTest::newRow("65 bytes") << QString::fromLatin1((five + QByteArray(60, '\x11')).toBase64()) << false;
        // The last two bytes encode to "+/8=" in standard base64 and to "-_8" here, so the row
        // covers both replaced characters and the dropped padding.
        QTest::newRow("url-safe without padding")
            << QString::fromLatin1(QByteArray::fromHex("3f0800fbff")
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
            << true;
        QTest::newRow("not base64") << "3w*KPZpw" << false;
        // Nine characters leave one over after two groups of four. It carries six bits, too few
        // for a byte, so no valid text has this length.
        QTest::newRow("impossible length") << "3wcKPZpwd" << false;
        // The part up to the padding is the valid five-byte hash from above, so it is the trailing
        // text alone that makes this fail.
        QTest::newRow("text after padding") << "PwgAPwk=AA" << false;
        QTest::newRow("empty") << "" << false;
    }
    void decoderInput()
    {
        QFETCH(QString, text);
        QFETCH(bool, decodes);
        QCOMPARE(bool(decodeThumbHash(text)), decodes);
    }

    void missingBytesCountAsZero()
    {
        // An alpha hash cut after its header decodes as if the rest were zero bytes.
        const QByteArray header = QByteArray::fromHex("3f0880") + char(0x05) + char(0x00);
        const auto cut = decodeThumbHashBytes(header);
        const auto filled = decodeThumbHashBytes(header + QByteArray(20, '\0'));
        QVERIFY(cut && filled);
        QCOMPARE(cut->rgba, filled->rgba);
    }

    void outputSize_data()
    {
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The longer side is always 32 and the other follows from the ratio: 32 / 7 = 4.57,
        // rounded to 5.
        QTest::newRow("wide, ratio 7") << headerOnly(0x01, 0x80) << 7.0 << 32 << 5;
        QTest::newRow("tall, ratio 1/7") << headerOnly(0x01, 0x00) << 1.0 / 7 << 5 << 32;
        QTest::newRow("square") << headerOnly(0x07, 0x00) << 1.0 << 32 << 32;
        // A count of zero would give a ratio of zero and a picture without width, so it is treated
        // as square instead.
        QTest::newRow("zero count counts as square") << headerOnly(0x00, 0x00) << 1.0 << 32 << 32;
    }
    void outputSize()
    {
        QFETCH(QByteArray, hash);
        QFETCH(double, ratio);
        QFETCH(int, width);
        QFETCH(int, height);
        QCOMPARE(thumbHashAspectRatio(hash), ratio);
        const auto image = decodeThumbHashBytes(hash);
        QVERIFY(image);
        QCOMPARE(image->width, width);
        QCOMPARE(image->height, height);
        QCOMPARE(image->rgba.size(), qsizetype(width * height * 4));
    }

    // The ratio is read from the fourth and fifth bytes. Three bytes have neither, so the answer
    // is 1.0 and nothing is read beyond the end.
    void shortHashHasSquareRatio() { QCOMPARE(thumbHashAspectRatio(QByteArray::fromHex("3f0800")), 1.0); }
};

VEBRIN_TEST(TestThumbHash)
#include "thumbhash_test.moc"
