#pragma once
// Typing into a form field and clicking a button as a person does, for widget tests.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include "kit/controls/forms/form_field.h"

namespace testsupport {
// Replaces the field's text with `text`, typed key by key.
inline void type(FormField *field, const QString &text)
{
    field->input()->setFocus();
    field->input()->selectAll();
    QTest::keyClicks(field->input(), text);
}

// A left click in the middle of the button.
inline void click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}
} // namespace testsupport
