#pragma once
// The hero of the My Sparks tab: the balance card (the featured gradient with a large spark over
// its corner, the count, the caption and the best level's pill) and the forge card beside or
// under it. The balance card's ground is one picture made per size and palette; a paint lays
// it and writes the count and caption over it.
#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/sparks/supporter_levels.h"
#include "features/sparks/sparks_motion.h"

class QLabel;
class QPushButton;
class RemoteImages;
class SparksCount;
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
    // The balance, counting up to each new value.
    SparksCount *count() const { return m_count; }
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
    void placeCount();

    qint64 m_balance = 0;
    QString m_caption;
    std::optional<SparksLevel> m_level;
    SparksLevelBadge *m_badge;
    SparksCount *m_count;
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

// One of the user's servers on the tab: its 68 px tile (the icon, else its first letter; glowing
// while its plan is live), its name, the plan's status chip when there is one, and Give.
class SparksServerCard : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTile = 68;
    static constexpr int kRadius = 20;
    static constexpr int kPad = 14;

    enum class Status { none, live, goal };

    SparksServerCard(RemoteImages *images, const QString &name, const QString &iconUrl, Status status,
                     const QString &statusText, bool canGive, std::function<void()> onGive, QWidget *parent = nullptr);

    // The letter the tile shows without an icon: the name's first character upper-cased, "?" for none.
    static QString tileLetter(const QString &name);
    QString name() const { return m_name; }
    Status status() const { return m_status; }
    QString statusText() const;
    QPushButton *giveButton() const { return m_give; }
    bool hasIcon() const { return !m_icon.isNull(); }
    // The tiles' glow pictures made so far, for all cards (one per size and colour).
    static int glowsMade() { return s_glowsMade; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRectF tileRect() const;
    const QImage &tileGlow();
    void restyle();

    QString m_name;
    Status m_status;
    QImage m_icon;
    QLabel *m_nameLabel;
    QLabel *m_chip = nullptr;
    QPushButton *m_give;
    static inline int s_glowsMade = 0;
};

// The tab's history: a 52 px header with its title and a chevron (right while closed, up while
// open) that opens and closes the rows under it.
class SparksHistoryHeader : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int kHeight = 52;

    explicit SparksHistoryHeader(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};
