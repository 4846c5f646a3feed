// The form field: the validator on request and after edits once autovalidation is on, errors set
// from outside and cleared, at most two error lines, Enter, the password toggle, and its pictures.
#include <QLineEdit>
#include <QtTest>

#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/forms/form_field.h"
#include "kit_test_util.h"
#include "test_registry.h"

namespace {
// Sample validator: a message means failure and nullopt means success. Spaces at the ends don't
// count, so "ab" and " ab " both fail while "abc" passes.
std::optional<QString> atLeastThree(const QString &v)
{
    if (v.trimmed().size() < 3)
        return QStringLiteral("Too short");
    return std::nullopt;
}
} // namespace

// Types into FormField through its inner line edit and checks what the field reports: its error
// state, its signals and its height. QSignalSpy objects count the signals, so they are created
// before the input they are meant to see. Validation has two routes, an explicit validate call and
// the automatic one after an edit, and the tests keep them apart by switching autovalidation on
// midway. The last slot asserts nothing itself and hands a page of sample fields to saveScreens.
class TestFormField : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { kittest::installStyle(); }

    void validatesOnRequestThenOnEveryEdit()
    {
        auto *field = new FormField(QStringLiteral("username"));
        field->setValidator(atLeastThree);
        auto window = kittest::host(field);
        // The field is created with the key "username" and must show a readable label for it.
        QCOMPARE(field->labelText(), QStringLiteral("Username"));
        QSignalSpy edits(field, &FormField::edited);

        QTest::keyClicks(field->input(), QStringLiteral("ab"));
        QVERIFY(!field->hasError()); // no autovalidation yet: typing alone shows nothing
        // keyClicks sends one key event per character, so "ab" makes two edits.
        QCOMPARE(edits.count(), 2);
        QVERIFY(!field->validate());
        QCOMPARE(field->errorText(), std::optional<QString>(QStringLiteral("Too short")));
        QCOMPARE(field->errorLineCount(), 1);

        field->setAutovalidate(true);
        // The text becomes "abc", which passes and clears the error. Backspace takes it back to
        // "ab", which fails again without a validate call.
        QTest::keyClicks(field->input(), QStringLiteral("c"));
        QVERIFY(!field->hasError());
        QTest::keyClick(field->input(), Qt::Key_Backspace);
        QVERIFY(field->hasError());

        // setText is not an edit and does not validate.
        field->setText(QStringLiteral("x"));
        // Two typed letters, the "c" and the Backspace make 4; setText must not raise that number.
        // The error still showing is the one left by "ab".
        QCOMPARE(edits.count(), 4);
        QVERIFY(field->hasError());
        field->setText(QStringLiteral("xyz"));
        // Valid text set from code leaves the old error in place until validate runs, so the
        // result is checked through that call.
        QVERIFY(field->validate());
        QVERIFY(!field->hasError());
    }

    void outsideErrorAndNoValidator()
    {
        auto *field = new FormField(QStringLiteral("email"));
        auto window = kittest::host(field);
        field->setErrorText(QStringLiteral("Email already registered"));
        QVERIFY(!field->validate()); // without a validator a shown error stands
        field->setErrorText(std::nullopt);
        // With the outside error removed and no validator set, nothing is left that could fail.
        QVERIFY(field->validate());
    }

    void errorTextKeepsToTwoLines_data()
    {
        // The error is built from this many copies of a short word. In a 240 pixel window 2 fit on
        // one line, while 80 would need far more than two.
        QTest::addColumn<int>("words");
        QTest::addColumn<int>("lines");
        QTest::newRow("one line") << 2 << 1;
        QTest::newRow("many lines cut to two") << 80 << 2;
    }
    void errorTextKeepsToTwoLines()
    {
        QFETCH(int, words);
        QFETCH(int, lines);
        auto *field = new FormField(QStringLiteral("email"));
        auto window = kittest::host(field, {240, 300});
        QStringList text;
        for (int i = 0; i < words; ++i)
            text << QStringLiteral("word");
        // Measured without an error, so that the difference below is the space the error takes.
        const int heightBefore = field->sizeHint().height();
        field->setErrorText(text.join(QLatin1Char(' ')));
        QApplication::processEvents();
        QCOMPARE(field->errorLineCount(), lines);
        QVERIFY(field->sizeHint().height() > heightBefore);
        // The growth may be at most 4 + 2 * 17 = 38 pixels, for the long error as well as the
        // short one, so a long message can't push the form apart.
        QVERIFY(field->sizeHint().height() - heightBefore <= 4 + 2 * 17);
    }

    void enterSubmitsAndPasswordToggles()
    {
        auto *field = new FormField(QStringLiteral("password"));
        field->setPassword(true);
        auto window = kittest::host(field);
        QSignalSpy submits(field, &FormField::submitted);
        QSignalSpy toggles(field, &FormField::passwordVisibilityToggled);
        QTest::keyClicks(field->input(), QStringLiteral("secret"));
        QTest::keyClick(field->input(), Qt::Key_Return);
        QCOMPARE(submits.count(), 1);
        QCOMPARE(field->input()->echoMode(), QLineEdit::Password);
        QTest::mouseClick(field->visibilityToggle(), Qt::LeftButton);
        QCOMPARE(toggles.count(), 1);
        // The signal carries the new state, so the first toggle of a hidden password reports true.
        // The field has already switched its echo mode by itself.
        QCOMPARE(toggles.first().first().toBool(), true);
        QCOMPARE(field->input()->echoMode(), QLineEdit::Normal);
        // Setting the state from code must reach both the line edit and the toggle button, or the
        // icon would disagree with the text.
        field->setPasswordVisible(false);
        QCOMPARE(field->input()->echoMode(), QLineEdit::Password);
        QVERIFY(!field->visibilityToggle()->isPasswordVisible());
    }

    void screens()
    {
        // The page is passed as a function, not as a widget, so a fresh one can be built whenever
        // it is called.
        testsupport::saveScreens(QStringLiteral("form-field"),
                                 [] {
                                     auto *page = new QWidget;
                                     page->setAutoFillBackground(true);
                                     auto *column = new QVBoxLayout(page);
                                     auto *plain = new FormField(QStringLiteral("email"));
                                     plain->setText(QStringLiteral("ada@example.org"));
                                     auto *error = new FormField(QStringLiteral("username"));
                                     error->setText(QStringLiteral("a"));
                                     // Set by hand because this field has no validator; the single
                                     // letter above merely matches the message.
                                     error->setErrorText(QStringLiteral("Username must be at least 3 characters"));
                                     auto *secret = new FormField(QStringLiteral("password"));
                                     secret->setPassword(true);
                                     secret->setText(QStringLiteral("hunter22"));
                                     auto *disabled = new FormField(QStringLiteral("email"));
                                     disabled->setEnabled(false);
                                     for (QWidget *w : {plain, error, secret, disabled})
                                         column->addWidget(w);
                                     return page;
                                 },
                                 {360, 360});
    }
};

VEBRIN_TEST(TestFormField)
#include "form_field_test.moc"
