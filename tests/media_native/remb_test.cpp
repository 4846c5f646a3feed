// The far end's estimate of what a connection may send, read from a REMB message's FCI.
#include <QtTest>


#include "remb.h"
#include "test_registry.h"

// Builds FCI bytes by hand and compares the parsed rate, with -1 standing for "no value" so that a
// genuine estimate of 0 stays distinct from a refusal.
class TestRembBitrate : public QObject
{
    Q_OBJECT

private slots:
    void theEstimateIsTheMantissaShiftedByTheExponent_data()
    {
        QTest::addColumn<QByteArray>("fci");
        QTest::addColumn<double>("bits"); // -1: not a REMB
        // The exponent takes six bits and the mantissa eighteen, its top two sharing a byte with
        // the exponent. For remb(5, 156250), mantissa 0x2625a, the bytes are 0x16, 0x62, 0x5a, and
        // 156250 << 5 is 5000000.
        const auto remb = [](int exponent, quint32 mantissa) {
            QByteArray b("REMB", 4);
            b.append(char(1));
            b.append(char((exponent << 2) | int(mantissa >> 16)));
            b.append(char((mantissa >> 8) & 0xff));
            b.append(char(mantissa & 0xff));
            b.append(QByteArray(4, '\x11')); // the SSRC it is about
            return b;
        };
        QTest::newRow("200 kbit/s") << remb(0, 200000) << 200000.0;
        QTest::newRow("the mantissa's top bits") << remb(0, 0x3ffff) << 262143.0;
        QTest::newRow("5 Mbit/s, shifted") << remb(5, 156250) << 5000000.0;
        QTest::newRow("nothing allowed") << remb(0, 0) << 0.0;
        // The explicit length keeps the zero byte inside the message.
        QTest::newRow("another application's message") << QByteArray("ABCD\x01\x00\x10\x00", 8) << -1.0;
        // Seven bytes lose the mantissa's last one.
        QTest::newRow("cut short") << remb(0, 200000).left(7) << -1.0;
    }
    void theEstimateIsTheMantissaShiftedByTheExponent()
    {
        QFETCH(QByteArray, fci);
        QFETCH(double, bits);
        const std::optional<double> read =
            media::gst::rembBitrate(reinterpret_cast<const std::uint8_t *>(fci.constData()), std::size_t(fci.size()));
        QCOMPARE(read.value_or(-1.0), bits);
    }
};

VEBRIN_TEST(TestRembBitrate)
#include "remb_test.moc"
