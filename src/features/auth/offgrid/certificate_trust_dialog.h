#pragma once
// Trust on first use of a self-hosted server's certificate: the dialog that offers to trust a
// certificate the pin check refused (and pins it), and the dialog shown when a pinned
// certificate changed (which offers to forget the old pin, never to pin the new one).
#include <QDialog>
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/api/trust_store.h"

class QPushButton;

class CertificateDialog : public QDialog
{
    Q_OBJECT
public:
    enum class Kind { trust, changed };
    static constexpr int kContentWidth = 460; // px

    CertificateDialog(Kind kind, RejectedCertificate rejection, bool forMedia, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    const RejectedCertificate &rejection() const { return m_rejection; }
    QPushButton *cancelButton() const { return m_cancel; }
    // "Trust" or "Forget the trusted certificate".
    QPushButton *confirmButton() const { return m_confirm; }
    // Every text shown, top to bottom (tests).
    QStringList shownTexts() const;

    // Local end of validity as "yyyy-MM-dd HH:mm:ss".
    static QString validityText(const QDateTime &end);
    // The red of the changed dialog's icon and button.
    static QColor dangerRed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    RejectedCertificate m_rejection;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};

// Shows the first-use dialog; true once the user trusted the certificate and its pin is stored.
QCoro::Task<bool> showCertificateTrustDialog(QWidget *context, TrustStore &trust, RejectedCertificate rejection,
                                             bool forMedia = false);
// Shows the changed-certificate dialog; true once the user chose to forget the old certificate and
// its pin is removed.
QCoro::Task<bool> showCertificateChangedDialog(QWidget *context, TrustStore &trust, RejectedCertificate rejection);
