#pragma once
// Small views of the home window: the welcome landing of the home view (a greeting and two cards,
// find friends and discover servers) and the guest banner's content, which shows the short
// "Guest" text beside its button below 480 px and the full prompt from 480 px on.
#include <QPushButton>
#include <QWidget>

#include <functional>

class QLabel;

class WelcomeCard : public QPushButton
{
    Q_OBJECT
public:
    WelcomeCard(const QString &icon, const QString &label, QWidget *parent = nullptr);
    bool hovered() const { return m_hovered; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hovered = false;
};

class WelcomeLanding : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380; // px

    WelcomeLanding(std::function<void()> onFindFriends, std::function<void()> onDiscoverServers,
                   QWidget *parent = nullptr);
    WelcomeCard *findFriendsCard() const { return m_friends; }
    WelcomeCard *discoverCard() const { return m_discover; }

private:
    WelcomeCard *m_friends;
    WelcomeCard *m_discover;
};

class GuestBannerContent : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 480; // px

    explicit GuestBannerContent(std::function<void()> onUpgrade, QWidget *parent = nullptr);
    QString shownText() const;
    QPushButton *upgradeButton() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut(int width);

    QLabel *m_text;
    QPushButton *m_button;
    bool m_wide = false;
};
