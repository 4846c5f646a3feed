#include <QtTest>

#include <cmath>

#include "core/theme/color_math.h"
#include "test_registry.h"

using colors::argb;

namespace {

// The blends the controls compute, written out independently of the helpers: an 8-bit integer
// blend per channel, a float blend at QColor's own precision, and an alpha multiply.
QColor blend8(const QColor &a, const QColor &b, double t)
{
    auto ch = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

QColor blendF(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor multiplyAlpha(const QColor &c, double factor)
{
    QColor out = c;
    out.setAlphaF(c.alphaF() * factor);
    return out;
}

QList<QColor> sampleColours()
{
    return {argb(0xFF000000), argb(0xFFFFFFFF), argb(0x00000000), argb(0xFF5865F2),
            argb(0x80D97706), argb(0x1F1E1F22), argb(0xFFFF9800), QColor::fromRgbF(0.1234f, 0.5f, 0.9876f, 0.3333f)};
}

const double kFractions[] = {0, 0.001, 0.06, 0.1, 0.12, 0.15, 0.3, 0.35, 0.45, 0.5, 0.7, 0.72, 0.999, 1};

} // namespace

class TestColorMath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helpers_data()
    {
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QColor>("expected");
        // mix: per channel, alpha included, rounded half away from zero to 8 bits.
        QTest::newRow("mix midpoint") << colors::mix(argb(0xFF000000), argb(0xFFFFFFFF), 0.5) << argb(0xFF808080);
        QTest::newRow("mix alpha too") << colors::mix(argb(0x00FF0000), argb(0xFFFF0000), 0.25) << argb(0x40FF0000);
        QTest::newRow("mix ends") << colors::mix(argb(0xFF123456), argb(0x80ABCDEF), 1.0) << argb(0x80ABCDEF);
        QTest::newRow("mix start") << colors::mix(argb(0xFF123456), argb(0x80ABCDEF), 0.0) << argb(0xFF123456);
        // mixPrecise keeps 16-bit steps: one thousandth of black to white is 66/65535, not 0 or 1/255.
        QTest::newRow("mixPrecise fine step")
            << colors::mixPrecise(argb(0xFF000000), argb(0xFFFFFFFF), 0.001) << QColor::fromRgba64(66, 66, 66, 65535);
        QTest::newRow("mixPrecise midpoint") << colors::mixPrecise(argb(0xFF000000), argb(0xFFFFFFFF), 0.5)
                                             << QColor::fromRgba64(32768, 32768, 32768, 65535);
        // withAlpha replaces the alpha (8-bit steps), whatever it was.
        QTest::newRow("withAlpha replaces") << colors::withAlpha(argb(0x80FF0000), 0.5) << argb(0x80FF0000);
        QTest::newRow("withAlpha from opaque") << colors::withAlpha(argb(0xFF5865F2), 0.3) << argb(0x4D5865F2);
        QTest::newRow("withAlpha clamps") << colors::withAlpha(argb(0x10FFFFFF), 1.5) << argb(0xFFFFFFFF);
        // scaleAlpha multiplies it, at 16-bit precision.
        QTest::newRow("scaleAlpha multiplies")
            << colors::scaleAlpha(argb(0x80FF0000), 0.5) << QColor::fromRgba64(65535, 0, 0, 0x4040);
        QTest::newRow("scaleAlpha on opaque")
            << colors::scaleAlpha(argb(0xFFFF9800), 0.1) << QColor::fromRgba64(65535, 0x9898, 0, 6554);
        QTest::newRow("scaleAlpha zero") << colors::scaleAlpha(argb(0xFF5865F2), 0) << argb(0x005865F2);
    }

    void helpers()
    {
        QFETCH(QColor, actual);
        QFETCH(QColor, expected);
        QCOMPARE(actual.rgba64(), expected.rgba64());
        QCOMPARE(actual.spec(), expected.spec());
    }

    // Every helper gives exactly the colour (spec and 16-bit channels) of the formula it stands
    // for, over sample colours and the fractions the controls pass.
    void matchesReferenceFormulas()
    {
        for (const QColor &a : sampleColours()) {
            for (const double t : kFractions) {
                QCOMPARE(colors::scaleAlpha(a, t), multiplyAlpha(a, t));
                // A fixed text colour with its opacity: 8-bit alpha rounded from the fraction.
                const quint32 packed = (quint32(qRound(t * 255)) << 24) | (a.rgba() & 0x00FFFFFF);
                QCOMPARE(colors::withAlpha(a, t).rgba(), packed);
                for (const QColor &b : sampleColours()) {
                    QCOMPARE(colors::mix(a, b, t), blend8(a, b, t));
                    QCOMPARE(colors::mixPrecise(a, b, t), blendF(a, b, t));
                }
            }
        }
    }
};

VEBRIN_TEST(TestColorMath)

#include "color_math_test.moc"
