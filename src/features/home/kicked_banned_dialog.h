#pragma once
// The dialog telling the user that a moderator removed them from the open server: a ban (with its
// reason, when one was given) or a kick. Clicking outside does not close it; its button does.
#include <QDialog>
#include <QString>

class QPushButton;

class KickedBannedDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 400; // px

    // A ban when `reason` is "ban"; anything else is a kick.
    KickedBannedDialog(const QString &reason, const QString &banReason, QWidget *parent = nullptr);

    bool isBan() const { return m_ban; }
    QPushButton *okButton() const { return m_ok; }
    // Every text shown, top to bottom (tests).
    QStringList shownTexts() const;

    // Opens the dialog window-modal over `host`, under its session's root; it deletes itself when
    // closed.
    static KickedBannedDialog *openOver(QWidget *host, const QString &reason, const QString &banReason);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_ban;
    QPushButton *m_ok;
};
