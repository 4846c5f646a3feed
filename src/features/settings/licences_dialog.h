#pragma once
// The open-source notices of what ships with the program: every registered source's entries,
// collected when the dialog opens, under the program's version.
#include <QDialog>

class LicenseRegistry;
class QPlainTextEdit;

class LicencesDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 640;  // px
    static constexpr int kHeight = 560; // px

    // `registry` outlives the dialog (it is the context's).
    LicencesDialog(const LicenseRegistry &registry, const QString &versionLabel, QWidget *parent = nullptr);

    QPlainTextEdit *notices() const { return m_notices; }
    bool loaded() const { return m_loaded; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPlainTextEdit *m_notices;
    bool m_loaded = false;
};
