#pragma once
// The card of one listed person: a banner of slanted panels for their top games, who they are
// and whether they are around, what they share with the viewer, their other answers, and the
// actions the directory runs for them. A card repaints only itself when hovered.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

#include "core/models/person.h"

class QAbstractButton;
class QLabel;
class QVariantAnimation;
class SessionContext;

namespace people_ui {

class ClampedText;
class PinnedFooter;

// Slanted panels, one per top game, sized by the games' weights, fading into the card below.
class GameBanner : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 112; // px
    GameBanner(SessionContext &session, QList<Answer> games, QString fallbackName, QWidget *parent = nullptr);
    void setHovered(bool hovered);
    int panelCount() const;
    QSize sizeHint() const override { return {352, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> loadArt();
    QPointer<SessionContext> m_session;
    QList<Answer> m_games;
    QString m_fallbackName;
    bool m_hovered = false;
};

struct PersonCardActions
{
    std::function<void()> onAddFriend;
    std::function<void()> onHide;
    std::function<void()> onBlock;
    std::function<void()> onReport;
    std::function<void()> onViewProfile;
    std::function<void()> onCopyUsername;
};

class PersonCard : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kRadius = 18;     // px
    static constexpr int kBodyTop = 52;      // px
    static constexpr int kBodyBottom = 16;   // px
    static constexpr int kSide = 20;         // px
    static constexpr int kHoverMs = 150;

    PersonCard(SessionContext &session, Person person, PersonAnswers myAnswers, PersonCardActions actions,
               QWidget *parent = nullptr);

    const Person &person() const { return m_person; }
    bool hovered() const { return m_hovered; }
    // The footer's button ("accept"/"add_friend") or none when the sent chip shows.
    QAbstractButton *addButton() const { return m_add; }
    QString chipText() const;
    QAbstractButton *reportButton() const { return m_report; }
    QAbstractButton *menuButton() const { return m_menu; }
    QString presenceText() const;
    QString countText() const;
    bool countHighlighted() const;
    bool nameHasTooltip() const;
    // The paints of this card since it was made (tests and benchmarks).
    int paintCount() const { return m_paints; }
    // The menu's entries in order (values), opened over the menu button.
    void openMenu();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildFooter();
    void placeBackground();
    QPointer<SessionContext> m_session;
    Person m_person;
    PersonAnswers m_mine;
    PersonCardActions m_actions;
    GameBanner *m_banner = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_countBox = nullptr;
    QAbstractButton *m_add = nullptr;
    QLabel *m_chip = nullptr;
    QAbstractButton *m_report = nullptr;
    QAbstractButton *m_menu = nullptr;
    ClampedText *m_nameText = nullptr;
    ClampedText *m_presenceText = nullptr;
    QVariantAnimation *m_glow = nullptr;
    qreal m_glowLevel = 0;
    bool m_hovered = false;
    int m_paints = 0;
};

// The name line of a card: the display name (else the username), with " #" and the tag.
QString cardFullName(const Person &person);
// The display name, else the username.
QString cardShownName(const Person &person);

} // namespace people_ui
