#pragma once
// What the window shows while the start-up is not done: the holding screen of a slow boot and the
// error panel that stands in for a screen whose build failed.
#include <QWidget>

class QLabel;

// The window's first page, from its first frame until the root replaces it: near-black, like the
// holding screen, with "Vebrin is starting".
class BootSplash : public QWidget
{
    Q_OBJECT

public:
    explicit BootSplash(QWidget *parent = nullptr);
    QString titleText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QLabel *m_title;
};

// Near-black page with a spinner, "Vebrin is still starting" and what the boot waits on.
class BootHoldingScreen : public QWidget
{
    Q_OBJECT

public:
    explicit BootHoldingScreen(const QString &label, QWidget *parent = nullptr);
    QString waitingOnText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QString m_label;
    QLabel *m_title;
    QLabel *m_waitingOn;
};

// Dark red panel with an error icon, "Something on this screen failed to draw." and the error.
class VisibleErrorPanel : public QWidget
{
    Q_OBJECT

public:
    explicit VisibleErrorPanel(const QString &error, QWidget *parent = nullptr);
    QString errorText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    QLabel *m_title;
    QLabel *m_error;
};
