/*
 * Checks that the app's notices reach a LicenseRegistry and come back from collect() complete and
 * in order. Each test gets its own registry, registers sources, then awaits the collected entries.
 * appNotices() is the expected list, so counts and names follow it.
 */
#include <QtTest>

#include "await.h"
#include "core/legal/app_licenses.h"
#include "log_capture.h"
#include "test_registry.h"

using testsupport::await;

namespace {

QCoro::Task<QList<LicenseEntry>> missingNotice()
{
    const QStringList paragraphs = co_await loadNoticeParagraphs(QStringLiteral("assets/legal/missing.txt"));
    co_return QList<LicenseEntry>{LicenseEntry{{QStringLiteral("missing")}, paragraphs}};
}

} // namespace

class TestAppLicenses : public QObject
{
    Q_OBJECT

    std::unique_ptr<LicenseRegistry> registry;

private Q_SLOTS:
    void init() { registry = std::make_unique<LicenseRegistry>(); }
    void cleanup() { registry.reset(); }

    void registersEveryNoticeOnceInOrder()
    {
        registerAppLicenses(*registry);
        // The repeat must add nothing: with N notices, sourceCount() stays N, not 2N.
        registerAppLicenses(*registry);
        QCOMPARE(registry->sourceCount(), int(appNotices().size()));

        const QList<LicenseEntry> entries = await(registry->collect());
        QCOMPARE(entries.size(), int(appNotices().size()));
        // QCOMPARE leaves the test on a mismatch, so the size check above keeps index i valid in
        // both lists.
        for (int i = 0; i < entries.size(); ++i) {
            QCOMPARE(entries[i].packages, QStringList{appNotices()[i].name});
            QVERIFY2(!entries[i].paragraphs.isEmpty(), qPrintable(appNotices()[i].asset));
        }
        QCOMPARE(entries.first().packages.first(), QStringLiteral("Call ringtones"));
        QCOMPARE(entries.last().packages.first(), QStringLiteral("GNU GPL 3.0 (FFmpeg, mpv)"));
        // One paragraph per line of the asset.
        const LicenseEntry &gpl = entries.last();
        QVERIFY(gpl.paragraphs.first().contains(QStringLiteral("GNU GENERAL PUBLIC LICENSE")));
        QVERIFY(gpl.paragraphs.size() > 600);
    }

    void aFailingSourceIsLeftOutAndTheRestStillListed()
    {
        // Must exist before collect() runs, to catch what the failing source logs.
        testsupport::LogCapture log;
        // Registered first, so a failure that ended the collection early would lose the notices
        // behind it.
        registry->addSource([] { return missingNotice(); });
        registerAppLicenses(*registry);
        const QList<LicenseEntry> entries = await(registry->collect());
        QCOMPARE(entries.size(), int(appNotices().size()));
        QVERIFY(log.contains(QStringLiteral("missing.txt")));
    }
};

VEBRIN_TEST(TestAppLicenses)
#include "app_licenses_test.moc"
