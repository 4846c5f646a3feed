// KitText in a layout: a wrapped text gets the height of every line it needs at the width it is
// given, and a change of text or style is measured again.
#include <QFontMetricsF>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/controls/buttons/kit_text.h"
#include "core/theme/app_colors.h"
#include "kit_test_util.h"
#include "test_registry.h"

namespace {

const QString kLongText =
    QStringLiteral("Messages you send here reach every member of the server, and the moderators can read them "
                   "all again later from the audit view of the server settings.");

// Lines `text` takes at `width` in `font`, laid out here independently of the widget.
int linesAt(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

} // namespace

class TestKitText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { kittest::installStyle(); }

    // The text's own line breaks start lines, a blank line among them; the widest line is its width.
    void newlinesBreakLines()
    {
        const TextStyleSpec spec{14, 400};
        KitText text(QStringLiteral("is lifted.\n\nReason: spam"), spec, [] { return AppColors::onSurface(); });
        QCOMPARE(text.lineCount(1000), 3);
        QCOMPARE(text.heightForWidth(1000), qCeil(3 * QFontMetricsF(spec.font()).height()));
        KitText longest(QStringLiteral("Reason: spam"), spec, [] { return AppColors::onSurface(); });
        QCOMPARE(text.sizeHint().width(), longest.sizeHint().width());
    }

    void wrappedTextFitsAllItsLines_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("alignment");
        QTest::newRow("narrow, full row") << 160 << 0;
        QTest::newRow("narrow, centred in its row") << 160 << int(Qt::AlignHCenter);
        QTest::newRow("medium, centred, capped width") << 900 << int(Qt::AlignHCenter);
    }
    void wrappedTextFitsAllItsLines()
    {
        QFETCH(int, windowWidth);
        QFETCH(int, alignment);
        const TextStyleSpec spec{14, 400};
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *text = new KitText(kLongText, spec, [] { return AppColors::onSurface(); });
        text->setMaximumWidth(320); // a card width: the centred row is narrower than the window
        column->addWidget(text, 0, Qt::Alignment(alignment));
        column->addStretch(1);
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.resize(windowWidth, 600);
        window.show();
        QApplication::processEvents();

        const int lines = linesAt(kLongText, spec.font(), text->width());
        QVERIFY2(lines >= 3, qPrintable(QString::number(lines)));
        QCOMPARE(text->lineCount(text->width()), lines);
        QVERIFY(text->height() >= qCeil(lines * QFontMetricsF(spec.font()).height()));
        QVERIFY(text->height() >= text->heightForWidth(text->width()));

        // A shorter text and a larger style are measured again, not answered from the kept layout.
        const int before = text->heightForWidth(text->width());
        text->setText(QStringLiteral("Short"));
        QCOMPARE(text->heightForWidth(text->width()), qCeil(QFontMetricsF(spec.font()).height()));
        text->setText(kLongText);
        QCOMPARE(text->heightForWidth(text->width()), before);
        text->setSpec(spec.withSize(20));
        QApplication::processEvents();
        const int largerLines = linesAt(kLongText, spec.withSize(20).font(), text->width());
        QVERIFY(largerLines > lines);
        QVERIFY(text->height() >= qCeil(largerLines * QFontMetricsF(spec.withSize(20).font()).height()));
    }
};

VEBRIN_TEST(TestKitText)

#include "kit_text_test.moc"
