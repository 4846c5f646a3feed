#pragma once
// The delete confirmation of a message's commands: it knows no service, deleting is the caller's
// once the dialog is accepted. (Reports go through features/reports.)
#include <QDialog>

class QPushButton;

namespace bubbles {

inline constexpr int kConfirmDialogMaxWidth = 420; // px
// Wide enough for its text in a few lines and its title in the window's bar.
inline constexpr int kConfirmDialogMinWidth = 360; // px

// "Delete" with the question "confirm_delete_message": accepted by its red delete button,
// rejected by cancel or by closing it.
class DeleteConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeleteConfirmDialog(QWidget *parent);

    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_delete;
    QPushButton *m_cancel;
};

} // namespace bubbles
