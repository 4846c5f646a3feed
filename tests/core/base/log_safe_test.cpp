// Outside values made fit for a log line: credentials and queries out of URLs, long values cut,
// control characters escaped.
#include <QtTest>

#include "core/base/log_safe.h"
#include "test_registry.h"

class TestLogSafe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void urls_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << "https://chat.example.org/api"
                               << "https://chat.example.org/api";
        QTest::newRow("user and password") << "http://user:password@host.example:8080/x"
                                           << "http://host.example:8080/x";
        QTest::newRow("query and fragment") << "https://h.example/j/slug?code=abc#frag"
                                            << "https://h.example/j/slug";
        QTest::newRow("control character") << "https://h.example/a\nb"
                                           << "https://h.example/a\\x0ab";
        QTest::newRow("not a URL keeps no credentials") << "ht tp://u:p@h x/y?k=v"
                                                        << "ht tp://h x/y";
        QTest::newRow("at sign in the path stays") << "https://h.example/@me"
                                                   << "https://h.example/@me";
    }
    void urls()
    {
        QFETCH(QString, input);
        QFETCH(QString, logged);
        QCOMPARE(logsafe::url(input), logged);
        QVERIFY(!logsafe::url(QUrl(input)).contains(QLatin1String("password")));
    }

    // A toolkit warning naming a sign-in address keeps the address, not its secrets.
    void addressesInLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("logged");
        QTest::newRow("browser warning")
            << "Unable to detect a web browser to launch 'https://idp.example/authorize?client_id=c&state=s3cret"
               "&code_challenge=ch4llenge&redirect_uri=http%3A%2F%2F127.0.0.1%3A4000'"
            << "Unable to detect a web browser to launch 'https://idp.example/authorize'";
        QTest::newRow("two addresses") << "from http://u:pw@a.example/x?t=1 to https://b.example/#k"
                                       << "from http://a.example/x to https://b.example/";
        QTest::newRow("no address") << "QWidget::paintEngine: Should no longer be called"
                                    << "QWidget::paintEngine: Should no longer be called";
    }
    void addressesInLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, logged);
        QCOMPARE(logsafe::addressesIn(line), logged);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << "hello"
                               << "hello";
        QTest::newRow("new line and escape") << "a\nb\x1b[31m"
                                             << "a\\x0ab\\x1b[31m";
        QTest::newRow("tab and DEL") << QStringLiteral("a\tb\x7f") << "a\\x09b\\x7f";
        QTest::newRow("backslash doubled") << "a\\x0a"
                                           << "a\\\\x0a";
        QTest::newRow("bidi override") << QString::fromUtf8("a\u202eb") << "a\\u202eb";
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << "\\ud800";
        QTest::newRow("pair kept") << QString::fromUtf8("\xf0\x9f\x99\x82") << QString::fromUtf8("\xf0\x9f\x99\x82");
        QTest::newRow("cut") << QString(250, QLatin1Char('x')) << QString(200, QLatin1Char('x')) + "…(+50)";
    }
    void texts()
    {
        QFETCH(QString, input);
        QFETCH(QString, logged);
        QCOMPARE(logsafe::text(input), logged);
    }

    void megabyteValueIsCut()
    {
        const QString logged = logsafe::url(QStringLiteral("https://h.example/") + QString(1 << 20, QLatin1Char('a')));
        QVERIFY(logged.size() < 220);
    }
};
VEBRIN_TEST(TestLogSafe)

#include "log_safe_test.moc"
