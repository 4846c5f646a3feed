// What a refused upload or rename tells the member, and a length in seconds with one decimal.
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/soundboard/upload_errors.h"
#include "test_registry.h"

using soundboard::uploadErrorKey;

// Checks the mapping from a failed request to a text key: the status narrows the choice, and for
// 400 and 403 words in the server's text settle it.
class TestSoundboardUploadErrors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("413 file size") << 413 << "The file size is at most 2 MB"
                                       << "soundboard_error_too_big";
        QTest::newRow("400 format") << 400 << "Only WAV, MP3 or Ogg files"
                                    << "soundboard_error_format";
        QTest::newRow("400 window") << 400 << "The window is 100 to 5000 ms"
                                    << "soundboard_error_window";
        // This text holds both "emoji" and "name", so the emoji test has to come before the name
        // test or the wrong key results.
        QTest::newRow("400 emoji before name") << 400 << "The emoji of the name"
                                               << "soundboard_error_emoji";
        QTest::newRow("400 name") << 400 << "The name is 1 to 32 characters"
                                  << "soundboard_error_name";
        QTest::newRow("400 other") << 400 << "Bad"
                                   << "soundboard_error_failed";
        // Capitals here and in "Timed_Out" below require matching without regard to case.
        QTest::newRow("403 limit") << 403 << "The server's sound LIMIT of 50"
                                   << "soundboard_error_limit";
        QTest::newRow("403 timed out, any case") << 403 << "Timed_Out"
                                                 << "soundboard_timed_out";
        QTest::newRow("403 blocked") << 403 << "You are blocked from the soundboard"
                                     << "soundboard_blocked";
        QTest::newRow("403 other") << 403 << "No"
                                   << "soundboard_no_permission";
        QTest::newRow("409") << 409 << "taken"
                             << "soundboard_error_name_taken";
        QTest::newRow("500") << 500 << "oops"
                             << "soundboard_error_failed";
    }
    void table()
    {
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, key);
        // The function takes an exception pointer, as a caller would get from a catch block;
        // make_exception_ptr builds one without a throw in the test.
        QCOMPARE(uploadErrorKey(std::make_exception_ptr(ApiException(status, text))), key);
    }

    void notARefusalAndSeconds()
    {
        // An exception that is not an ApiException has no status to read and falls back to the
        // general key.
        QCOMPARE(uploadErrorKey(std::make_exception_ptr(std::runtime_error("x"))),
                 QStringLiteral("soundboard_error_failed"));
        QCOMPARE(soundboard::soundboardSeconds(2500, QStringLiteral("en")), QStringLiteral("2.5"));
        QCOMPARE(soundboard::soundboardSeconds(2500, QStringLiteral("de")), QStringLiteral("2,5"));
        // The decimal sign follows the language, a comma for German, but Arabic is expected with
        // Latin digits and a point.
        QCOMPARE(soundboard::soundboardSeconds(900, QStringLiteral("ar")), QStringLiteral("0.9"));
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so the moc output is included after its
// definition.
VEBRIN_TEST(TestSoundboardUploadErrors)
#include "upload_errors_test.moc"
