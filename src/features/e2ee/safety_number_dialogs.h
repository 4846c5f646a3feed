#pragma once
// Comparing safety numbers with a contact. The safety number dialog shows the number and QR code
// of the own and the contact's identity; the key change dialog shows the same for a contact whose
// key changed and lets the user accept exactly the key that was shown, which re-pins it so sending
// resumes.
#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;
class SessionContext;

enum class SafetyNumberLoad { loading, ready, unavailable };

struct SafetyNumberResult
{
    QString peerIdentityPub; // the contact's key as shown
    QString number;
    QString qrPayload;
};

class SafetyNumberDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kQrSize = 160; // px

    // `keyChange`: the key change dialog (accept or not now), else the plain safety number dialog.
    SafetyNumberDialog(SessionContext &session, std::optional<QString> displayName, QString peerUserId, bool keyChange,
                       QWidget *parent = nullptr);

    SafetyNumberLoad load() const { return m_load; }
    const std::optional<SafetyNumberResult> &loaded() const { return m_result; }
    const QImage &qrCode() const { return m_qr; }

private:
    QCoro::Task<> loadNumber();
    void rebuild();
    void acceptKey();

    SessionContext &m_session;
    QString m_name;
    QString m_peerUserId;
    bool m_keyChange;
    bool m_busy = false;
    SafetyNumberLoad m_load = SafetyNumberLoad::loading;
    std::optional<SafetyNumberResult> m_result;
    QImage m_qr;
    QPointer<QWidget> m_page;
    QVBoxLayout *m_column;
};

QCoro::Task<> showSafetyNumberDialog(QWidget *parent, SessionContext &session, std::optional<QString> displayName,
                                     QString peerUserId);
// True when the user accepted the new key.
QCoro::Task<bool> showKeyChangeDialog(QWidget *parent, SessionContext &session, std::optional<QString> displayName,
                                      QString peerUserId);
