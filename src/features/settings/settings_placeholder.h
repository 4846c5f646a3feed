#pragma once
// A tab whose screen comes in a later version: its title and one line saying so.
#include <QWidget>

class KitText;

class SettingsPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsPlaceholder(QWidget *parent = nullptr);
    QString bodyText() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    KitText *m_body;
};
