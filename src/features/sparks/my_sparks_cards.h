#pragma once
// The hero of the My Sparks tab: the balance card (the featured gradient with a large spark over
// its corner, the count, the caption and the best level's pill) and the forge card beside or
// under it. The balance card's ground is one picture made per size and palette; a paint lays
// it and writes the count and caption over it.
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/sparks/supporter_levels.h"
#include "features/sparks/sparks_motion.h"

class SparksLevelBadge;

class SparksBalanceCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRadius = 24;
    static constexpr int kShadowRoom = 14; // px under the card for its shadow
    static constexpr int kSparkSize = 250;
    static constexpr int kCountSize = 76;

    SparksBalanceCard(SparksMotion motion, QWidget *parent = nullptr);

    void setState(qint64 balance, const QString &caption, const std::optional<SparksLevel> &level);
    qint64 balance() const { return m_balance; }
    QString caption() const { return m_caption; }
    // The pill of the best level held, none without a level.
    SparksLevelBadge *badge() const { return m_level ? m_badge : nullptr; }
    int groundsMade() const { return m_groundsMade; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRectF cardRect() const;
    QRectF captionRect() const;
    const QImage &ground();
    void placeBadge();

    qint64 m_balance = 0;
    QString m_caption;
    std::optional<SparksLevel> m_level;
    SparksLevelBadge *m_badge;
    QImage m_ground;
    QString m_groundKey;
    int m_groundsMade = 0;
};

class SparksForgeCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRadius = 24;

    explicit SparksForgeCard(std::function<void()> onOpen, QWidget *parent = nullptr);

    // Emphasised while the balance is empty: more gold in the ground and the border.
    void setEmphasised(bool emphasised);
    bool emphasised() const { return m_emphasised; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onOpen;
    bool m_emphasised = false;
};
