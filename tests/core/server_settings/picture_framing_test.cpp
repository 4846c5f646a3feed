// Framing pictures again: which addresses are fetched at all.
#include <QtTest>

#include "await.h"
#include "core/server_settings/picture_fetch.h"
#include "test_registry.h"

using namespace server_settings;

// Checks that a picture address is fetched again just when it is http or https with a host.
// Accepted addresses are tested by the rule alone, so no row needs a network.
class TestPictureFraming : public QObject
{
    Q_OBJECT
private slots:
    void refetch_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("fetched");
        QTest::newRow("https") << "https://cdn.example/icon.png" << true;
        // The scheme is matched without regard to case, and an IP address with a port is a valid
        // host.
        QTest::newRow("http") << "HTTP://127.0.0.1:8080/uploads/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,AAAA" << false;
        QTest::newRow("ftp") << "ftp://cdn.example/icon.png" << false;
        QTest::newRow("relative") << "/uploads/a" << false;
        // The third slash starts the path, which leaves the host empty.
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
};

VEBRIN_TEST(TestPictureFraming)
#include "picture_framing_test.moc"
