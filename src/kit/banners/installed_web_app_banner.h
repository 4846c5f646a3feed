#pragma once
// Offers the installed web app; on this platform its one flag stays false, so it takes no space.
#include <QWidget>

class QMouseEvent;

class InstalledWebAppBanner : public QWidget
{
    Q_OBJECT
public:
    explicit InstalledWebAppBanner(QWidget *parent = nullptr);

    bool offering() const { return m_offering; }
    // Tests: what the banner looks like when it has something to offer (shown with a dismiss).
    void setOffering(bool offering);

    QSize sizeHint() const override;

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_offering = false;
};
