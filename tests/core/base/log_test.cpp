// The logging categories: what is on by default, how a rule turns debug output on, and what of a
// link may be logged.
#include <QUrl>
#include <QtTest>

#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "log_capture.h"
#include "test_registry.h"

class TestLogging : public QObject
{
    Q_OBJECT

    using Category = const QLoggingCategory &(*)();
    static QList<Category> all()
    {
        return {lcActivity, lcAnalytics, lcApi,     lcAttachments, lcAuth,  lcBoot,  lcDesktop, lcErrors,
                lcEvents,    lcHotkeys, lcImages,      lcLegal, lcLinks, lcMedia,   lcPrefs,
                lcPush,      lcShare,   lcSockets,     lcTray,  lcTrust};
    }

private Q_SLOTS:
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void infoAndWarningsOnDebugOffByDefault()
    {
        QSet<QByteArray> names;
        for (Category category : all()) {
            const QLoggingCategory &c = category();
            QVERIFY2(QByteArray(c.categoryName()).startsWith("vebrin."), c.categoryName());
            QVERIFY2(c.isInfoEnabled() && c.isWarningEnabled() && c.isCriticalEnabled(), c.categoryName());
            QVERIFY2(!c.isDebugEnabled(), c.categoryName());
            names.insert(c.categoryName());
        }
        QCOMPARE(names.size(), all().size());
    }

    void ruleTurnsOneCategorysDebugOn()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("vebrin.api.debug=true"));
        QVERIFY(lcApi().isDebugEnabled());
        QVERIFY(!lcAuth().isDebugEnabled());
        QLoggingCategory::setFilterRules(QString());
        QVERIFY(!lcApi().isDebugEnabled());
    }

    // The test log capture sees debug lines too, and only while it lives.
    void captureSeesDebugLines()
    {
        {
            testsupport::LogCapture log;
            qCDebug(lcMedia).noquote() << "[MicTest] probe";
            QCOMPARE(log.lines(), QStringList{QStringLiteral("[MicTest] probe")});
        }
        QVERIFY(!lcMedia().isDebugEnabled());
    }

    void safeUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        QTest::newRow("plain") << "https://chat.example/a/b"
                               << "https://chat.example/a/b";
        QTest::newRow("credentials") << "https://user:secret@chat.example/a"
                                     << "https://chat.example/a";
        QTest::newRow("query and fragment") << "https://chat.example/j?code=abc&t=1#x"
                                            << "https://chat.example/j";
        QTest::newRow("port kept") << "wss://chat.example:8443/ws?token=t"
                                   << "wss://chat.example:8443/ws";
    }
    void safeUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        QCOMPARE(logsafe::url(QUrl(url)), logged);
    }
};
VEBRIN_TEST(TestLogging)

#include "log_test.moc"
