#pragma once
// The dialog that changes the username: one field (checked by the username rule before anything
// is sent), the server's refusal shown under it until the next try, and no second request while
// one runs (neither by Save nor by Enter).
#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class FormField;
class QPushButton;

class UsernameDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 440;    // px
    static constexpr int kMaxLength = 32; // characters
    // Sends the new name; the translation key of why it was refused, or none when it was taken.
    using Submit = std::function<QCoro::Task<std::optional<QString>>(QString username)>;

    UsernameDialog(const QString &current, Submit submit, QWidget *parent = nullptr);

    FormField *field() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    bool saving() const { return m_saving; }

    QCoro::Task<> submit();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showSaving(bool saving);

    Submit m_submit;
    FormField *m_field;
    QPushButton *m_save;
    QPushButton *m_cancel;
    bool m_saving = false;
};
