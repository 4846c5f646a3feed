#pragma once
// A bot of the discovery grid: its picture, name, add button, description, the counts of its
// commands and servers and, for staff, the listing button; the skeleton shown while the list
// loads. A card is made for one width (the grid makes cards again when its columns change), so
// its name, description and add button are fitted to it once.
#include <QAbstractButton>
#include <QWidget>

#include <functional>

#include "core/base/json.h"
#include "core/bots/bot_rules.h"

class BotAvatar;
class QLabel;
class RemoteImages;

namespace bots_ui {

// The card's add button: the plus icon with its label, or the icon alone when the card has no
// room for the label.
class BotAddButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 32;   // px
    static constexpr int kIconSize = 16; // px
    static constexpr int kLabelPx = 12;  // px, bold

    BotAddButton(const QString &label, double cardWidth, QWidget *parent = nullptr);
    bool isCompact() const { return m_compact; }
    // The label measured on one line in the button's font.
    static int labelWidth(const QFont &base, const QString &label);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    bool m_compact = false;
};

struct BotCardActions
{
    std::function<void()> open;
    std::function<void()> add;
    std::function<void()> staff; // empty: no staff button
};

class BotCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kRadius = 18; // px
    static constexpr int kPadding = bot_rules::kCardPadding;

    // `images` outlives the card.
    BotCard(RemoteImages &images, const Json &bot, int width, bool inRow, bool installing, BotCardActions actions,
            QWidget *parent = nullptr);

    const bot_rules::BotCardData &bot() const { return m_bot; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *descriptionLabel() const { return m_description; }
    BotAddButton *addButton() const { return m_add; }
    BotAvatar *avatar() const { return m_avatar; }
    QWidget *chipRow() const { return m_chips; }
    bool isInstalling() const { return m_installing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bot_rules::BotCardData m_bot;
    BotCardActions m_actions;
    bool m_installing = false;
    bool m_hovered = false;
    BotAvatar *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_description = nullptr;
    BotAddButton *m_add = nullptr;
    QWidget *m_chips = nullptr;
};

// The placeholder of a card while the list loads; it does not animate.
class BotCardSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit BotCardSkeleton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// `text` in at most `lines` lines of `width` px in `font`, the last one cut with an ellipsis.
QString elideToLines(const QString &text, const QFont &font, int width, int lines);

} // namespace bots_ui
