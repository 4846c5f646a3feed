#pragma once
// The header of a server settings tab: an intro paragraph, a short count line and a trailing
// action (a button), each optional. From 560 px wide it is one row: the intro (else the count)
// takes the free width, the count follows the intro, the action comes last. Narrower, the intro
// stands on top and the count (or an empty cell) and the action share the row under it. 16 px
// separate the parts and stand under the row holding a count or an action.
#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class KitText;
class QGridLayout;
class SettingsCount;

class SettingsTabHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBreakpoint = 560; // px: from here on one row
    static constexpr int kGap = 16;         // px

    explicit SettingsTabHeader(const QString &text, const QString &countLabel = {}, QWidget *action = nullptr,
                               QWidget *parent = nullptr);

    void setText(const QString &text);
    void setCountLabel(const QString &countLabel);
    // None: the count's own (secondary text) colour.
    void setCountColor(std::optional<QColor> color);
    QString text() const;
    QString countLabel() const;
    QWidget *action() const { return m_action; }
    SettingsCount *countView() const { return m_count; }
    KitText *introView() const { return m_text; }
    // Laid out as a column (narrower than the breakpoint).
    bool isColumn() const { return m_column; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool column);

    KitText *m_text;
    SettingsCount *m_count;
    QWidget *m_action;
    QWidget *m_emptyCell;
    QGridLayout *m_grid;
    bool m_column = false;
};
