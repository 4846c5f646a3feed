#pragma once
// A labelled one-line text field of the kit: the label above an outlined box (the input, with a
// password visibility toggle at its end for secret fields), and under it at most two lines of
// error text. The error comes from the field's validator, run on request (`validate`) or after
// every edit once autovalidation is on, or is set from outside (a server's refusal).
#include <QWidget>

#include <functional>
#include <optional>

class KitText;
class QLineEdit;
class PasswordVisibilityToggle;

class FormField : public QWidget
{
    Q_OBJECT

public:
    // The error text of a value, or none when it is acceptable.
    using Validator = std::function<std::optional<QString>(const QString &value)>;

    static constexpr int kMaxErrorLines = 2;
    static constexpr int kLabelGap = 6;   // px between the label and the box
    static constexpr int kErrorGap = 4;   // px between the box and the error text
    static constexpr int kBoxHeight = 48; // px

    // `labelKey` is a translation key; the label follows the language.
    explicit FormField(QString labelKey = {}, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QString text() const;
    void setText(const QString &text);
    void setLabelKey(QString labelKey);
    QString labelText() const;

    // Hidden text with a visibility toggle at the end of the box.
    void setPassword(bool password);
    bool isPassword() const { return m_toggle != nullptr; }
    void setPasswordVisible(bool visible);
    bool isPasswordVisible() const { return m_passwordVisible; }
    PasswordVisibilityToggle *visibilityToggle() const { return m_toggle; }

    void setValidator(Validator validator);
    // On: the validator runs after every edit.
    void setAutovalidate(bool on);
    bool autovalidate() const { return m_autovalidate; }
    // Runs the validator on the current text and shows its answer; true when there is no error.
    // Without a validator the field is valid and a shown error is kept.
    bool validate();
    // Shows `error` under the box (none clears it).
    void setErrorText(const std::optional<QString> &error);
    const std::optional<QString> &errorText() const { return m_error; }
    bool hasError() const { return m_error.has_value(); }
    // The error as painted: cut to kMaxErrorLines at the current width.
    int errorLineCount() const;

Q_SIGNALS:
    // The user changed the text (not emitted by setText).
    void edited(const QString &text);
    // Enter in the input.
    void submitted();
    // The toggle asked for the other visibility; the field has already switched.
    void passwordVisibilityToggled(bool visible);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Box;
    void retranslate();
    void applyError();

    QString m_labelKey;
    KitText *m_label;
    Box *m_box;
    QLineEdit *m_input;
    KitText *m_errorText;
    PasswordVisibilityToggle *m_toggle = nullptr;
    Validator m_validator;
    std::optional<QString> m_error;
    bool m_autovalidate = false;
    bool m_passwordVisible = false;
};
