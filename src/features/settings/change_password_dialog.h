#pragma once
// The password change: the current password, the new one twice. A new password that does not
// match or has the wrong length is refused here; the rest is the server's to decide, whose answer
// shows under the fields. Save is replaced by a spinner while the change is sent; Cancel closes at
// any time.
#include <QDialog>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CustomLoader;
class KitText;
class QLineEdit;
class QPushButton;

class ChangePasswordDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 440; // px
    // Sends the change; none when it was changed, else the text to show.
    using Send = std::function<QCoro::Task<std::optional<QString>>(QString current, QString next)>;

    explicit ChangePasswordDialog(Send send, QWidget *parent = nullptr);

    QLineEdit *currentField() const { return m_current; }
    QLineEdit *newField() const { return m_new; }
    QLineEdit *confirmField() const { return m_confirm; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }
    KitText *errorText() const { return m_error; }
    bool saving() const { return m_saving; }

    QCoro::Task<> submit();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showState();

    Send m_send;
    QLineEdit *m_current;
    QLineEdit *m_new;
    QLineEdit *m_confirm;
    KitText *m_error;
    QPushButton *m_cancel;
    QPushButton *m_save;
    CustomLoader *m_spinner;
    bool m_saving = false;
};
