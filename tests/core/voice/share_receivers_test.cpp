// Which of a share connection's reports the receiver reads for the share's picture: the one naming
// the picture's track, else the first unnamed one that is not the share's sound.
#include "core/media/plugin/rtp_records.h"
#include "core/voice/share_receivers.h"
#include "test_registry.h"

namespace {

// "in:<track>" an inbound report naming its track, "in" one naming none, "out" and "out:<track>"
// outbound ones; "+audio" or "+video" its kind; "+samples" it counts played samples (sound,
// whatever its kind says).
QList<media::StatsReport> reportsOf(const QString &spec)
{
    QList<media::StatsReport> out;
    for (const QString &item : spec.split(u' ', Qt::SkipEmptyParts)) {
        media::StatsReport r;
        const QStringList parts = item.split(u'+');
        const QString head = parts.first();
        r.type = head.startsWith(QLatin1String("out")) ? QStringLiteral("outbound-rtp") : QStringLiteral("inbound-rtp");
        if (const qsizetype colon = head.indexOf(u':'); colon > 0)
            r.values["trackIdentifier"] = head.mid(colon + 1);
        if (parts.contains(QLatin1String("audio")))
            r.values["kind"] = "audio";
        else if (parts.contains(QLatin1String("video")))
            r.values["kind"] = "video";
        if (parts.contains(QLatin1String("samples")))
            r.values["totalSamplesReceived"] = 48000;
        out << r;
    }
    return out;
}

} // namespace

class TestShareVideoReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePicturesReportIsRead_data()
    {
        QTest::addColumn<QString>("reports");
        QTest::addColumn<int>("chosen"); // the chosen report's place, -1 for none
        QTest::newRow("named") << "in:a1 in:v1" << 1;
        QTest::newRow("named wins over unnamed") << "in in:v1" << 1;
        QTest::newRow("unnamed picture") << "in+audio in" << 1;
        QTest::newRow("unnamed, said to be video") << "in+video" << 0;
        QTest::newRow("the first of two unnamed") << "in in" << 0;
        QTest::newRow("sound by its samples") << "in+samples in" << 1;
        QTest::newRow("only sound") << "in+audio in+samples" << -1;
        QTest::newRow("another track's report is not the picture") << "in:a1" << -1;
        QTest::newRow("outbound is not read") << "out out:v1" << -1;
        QTest::newRow("none") << "" << -1;
    }
    void thePicturesReportIsRead()
    {
        QFETCH(QString, reports);
        QFETCH(int, chosen);
        const QList<media::StatsReport> list = reportsOf(reports);
        const media::StatsReport *report = voice::shareVideoReport(list, QStringLiteral("v1"));
        QCOMPARE(report ? int(report - list.constData()) : -1, chosen);
    }
};

VEBRIN_TEST(TestShareVideoReport)
#include "share_receivers_test.moc"
