#pragma once
// The presence dot on its own: green online, red busy (with a white bar), orange away, a hollow
// grey ring offline, grey for anything else.
#include <QWidget>

class StatusIndicator : public QWidget
{
    Q_OBJECT

public:
    StatusIndicator(const QString &status, qreal size, QWidget *parent = nullptr);

    const QString &status() const { return m_status; }
    void setStatus(const QString &status);
    qreal dotSize() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_status;
    qreal m_size;
};
