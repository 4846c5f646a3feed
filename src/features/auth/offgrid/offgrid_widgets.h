#pragma once
// Small pieces the offgrid forms share: a button that shows a spinner while its request runs,
// and the text helpers of their status lines.
#include <QPushButton>

#include "kit/theme/style_roles.h"

class KitText;

namespace kit {
class SpinnerAnimation;
}

// A full-width button that, while busy, is disabled and shows a small spinner in place of its
// label.
class BusyButton : public QPushButton
{
    Q_OBJECT
public:
    BusyButton(ButtonVariant variant, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_busy = false;
    kit::SpinnerAnimation *m_spinner;
};

namespace offgrid_ui {
// A centred status line in the status red (hidden while empty).
KitText *makeErrorText(QWidget *parent = nullptr);
// Small secondary text (12 px).
KitText *makeNote(QWidget *parent = nullptr);
// A full-width text button.
QPushButton *makeTextButton(QWidget *parent = nullptr);
// "Error: " and the failure's text.
QString errorPrefixed(const QString &failure);
} // namespace offgrid_ui
