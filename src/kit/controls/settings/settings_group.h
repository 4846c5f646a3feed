#pragma once
// A card of settings rows: the rows stretch to the card's width, each inside its spacing, with a
// 1-px divider line between two rows.
#include <QList>
#include <QMargins>
#include <QWidget>

class QVBoxLayout;

class SettingsGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal kRadius = 18; // px
    static inline const QMargins kDefaultSpacing{16, 12, 16, 12};

    explicit SettingsGroup(const QList<QWidget *> &children = {}, QMargins childSpacing = kDefaultSpacing,
                           QWidget *parent = nullptr);

    void addChild(QWidget *child);
    QList<QWidget *> rows() const { return m_children; }
    // The dividers shown (one between two shown rows; a hidden row takes its cell along).
    int dividerCount() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayDividers();

    QVBoxLayout *m_column;
    QMargins m_spacing;
    QList<QWidget *> m_children;
    QList<QWidget *> m_dividers;
};
