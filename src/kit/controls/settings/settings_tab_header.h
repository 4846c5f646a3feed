#pragma once
// The header line of a server settings tab: a text, an optional count label after it, and an
// optional action (a button) at its end.
#include <QString>
#include <QWidget>

class KitText;
class QHBoxLayout;

class SettingsTabHeader : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsTabHeader(const QString &text, const QString &countLabel = {}, QWidget *action = nullptr,
                               QWidget *parent = nullptr);

    void setText(const QString &text);
    void setCountLabel(const QString &countLabel);
    QString text() const;
    QString countLabel() const;
    QWidget *action() const { return m_action; }

private:
    KitText *m_text;
    KitText *m_count;
    QWidget *m_action;
};
