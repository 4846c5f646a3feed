#pragma once
// The texts of a settings page: section titles (with an optional trailing control), field labels
// above a field, the page intro, hints below a field, and the group headings of the navigation.
#include <QPointer>
#include <QWidget>

#include "kit/controls/buttons/kit_text.h"

class SettingsSectionTitle : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsSectionTitle(const QString &title, QWidget *trailing = nullptr, QWidget *parent = nullptr);

    void setTitle(const QString &title) { m_title->setText(title); }
    QString title() const { return m_title->text(); }
    KitText *titleText() const { return m_title; }
    QWidget *trailing() const { return m_trailing; }

private:
    KitText *m_title;
    QPointer<QWidget> m_trailing;
};

class SettingsFieldLabel : public KitText
{
    Q_OBJECT

public:
    explicit SettingsFieldLabel(const QString &text, QWidget *parent = nullptr);
};

class SettingsIntro : public KitText
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 640; // px

    explicit SettingsIntro(const QString &text, QWidget *parent = nullptr);
};

class SettingsHint : public KitText
{
    Q_OBJECT

public:
    explicit SettingsHint(const QString &text, QWidget *parent = nullptr);
};

// A heading of the settings navigation: the label upper-cased on one line.
class SettingsNavGroup : public KitText
{
    Q_OBJECT

public:
    static constexpr int kFirstSpace = 6;  // px above the first heading
    static constexpr int kOtherSpace = 16; // px above every later one

    SettingsNavGroup(const QString &label, bool first, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool isFirst() const { return m_first; }

private:
    QString m_label;
    bool m_first;
};
