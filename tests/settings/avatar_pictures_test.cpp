// A picked avatar picture is read upright: a photo's orientation tag is applied whether it comes
// from a file or as bytes; one too large or not a picture is refused by its key.
#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include "core/settings/account_rules.h"
#include "test_registry.h"

namespace {

// A 40 x 20 JPEG, tagged to be shown turned a quarter when `turned`.
QByteArray photo(bool turned)
{
    // The sides differ so that a quarter turn shows in the size alone: 40 x 20 read upright
    // becomes 20 x 40 once the tag is applied.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // The transformation is written as a tag beside the pixels, which stay 40 x 20 in the file. A
    // reader that ignores the tag would therefore still report 40 x 20.
    if (turned)
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
    writer.write(image);
    return bytes;
}

} // namespace

class TestAvatarPictures : public QObject
{
    Q_OBJECT

private slots:
    void aPickedPictureIsReadUpright_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("error");
        for (const bool file : {true, false}) {
            const char *from = file ? "file" : "bytes";
            QTest::addRow("%s: upright", from) << file << photo(false) << qint64(1 << 20) << QSize(40, 20) << QString();
            QTest::addRow("%s: tagged turned", from)
                << file << photo(true) << qint64(1 << 20) << QSize(20, 40) << QString();
            // The limit is taken from a second encoding of the same image, so the row needs the
            // encoder to give equal bytes each time. It pins the limit as inclusive: a picture of
            // exactly that many bytes is accepted.
            QTest::addRow("%s: exactly at the limit", from)
                << file << photo(false) << qint64(photo(false).size()) << QSize(40, 20) << QString();
            // A refused picture leaves a null image, whose size is 0 x 0, next to the error key.
            QTest::addRow("%s: past the limit", from)
                << file << photo(false) << qint64(10) << QSize(0, 0) << QStringLiteral("avatar_too_large");
            QTest::addRow("%s: not a picture", from) << file << QByteArray("plain text") << qint64(1 << 20)
                                                     << QSize(0, 0) << QStringLiteral("avatar_not_a_picture");
        }
    }
    void aPickedPictureIsReadUpright()
    {
        QFETCH(bool, fromFile);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, limit);
        QFETCH(QSize, size);
        QFETCH(QString, error);
        user_settings::PickedPicture picked;
        if (fromFile) {
            QTemporaryDir dir;
            QFile file(dir.filePath(QStringLiteral("picked.jpg")));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            // Closing flushes the buffered bytes before the file is read by name. The reading has
            // to happen inside this block, because the temporary directory is removed at its end.
            file.close();
            picked = user_settings::readPickedPicture(file.fileName(), limit);
        } else {
            picked = user_settings::readPictureBytes(bytes, limit);
        }
        QCOMPARE(picked.errorKey, error);
        QCOMPARE(picked.image.size(), size);
    }
};

VEBRIN_TEST(TestAvatarPictures)
#include "avatar_pictures_test.moc"
