#pragma once
// A settings row: title and optional subtitle taking the free width, a trailing control at the
// end. With a tap action the whole row is a button; without one it does not react.
#include <QAbstractButton>
#include <QCheckBox>
#include <QPointer>

#include <functional>

class KitText;
class QVBoxLayout;

class SettingsRow : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kMinHeight = 40;         // px
    static constexpr qreal kHighlightRadius = 12; // px

    SettingsRow(const QString &title, const QString &subtitle = {}, QWidget *trailing = nullptr,
                std::function<void()> onTap = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    void setOnTap(std::function<void()> onTap);
    bool isTappable() const { return bool(m_onTap); }
    QWidget *trailing() const { return m_trailing; }
    KitText *titleText() const { return m_title; }
    KitText *subtitleText() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    KitText *m_title;
    KitText *m_subtitle;
    QPointer<QWidget> m_trailing;
    std::function<void()> m_onTap;
};

// The switch of a toggle row: shows the value it is given and asks for the other one when
// pressed, leaving the change to its owner.
class SettingsSwitch : public QCheckBox
{
    Q_OBJECT

public:
    explicit SettingsSwitch(QWidget *parent = nullptr);

protected:
    void nextCheckState() override {}
};

class SettingsToggleRow : public SettingsRow
{
    Q_OBJECT

public:
    SettingsToggleRow(const QString &title, const QString &subtitle, bool value,
                      std::function<void(bool)> onChanged = {}, QWidget *parent = nullptr);

    // The owner's new value; the row never changes it by itself.
    void setValue(bool value);
    bool value() const { return m_value; }
    void setOnChanged(std::function<void(bool)> onChanged);
    SettingsSwitch *toggle() const { return m_switch; }

private:
    void request();

    SettingsSwitch *m_switch;
    bool m_value;
    std::function<void(bool)> m_onChanged;
};
