#pragma once
// The view of a server with neither a pet nor an egg (it says where eggs come from and starts
// the egg game), and the feed button under a hungry pet's message.
#include <QPushButton>
#include <QWidget>

class AppContext;
class KitText;

class PetNoneView : public QWidget
{
    Q_OBJECT
public:
    // `serverName` empty: the title without the server's name.
    PetNoneView(AppContext &app, const QString &serverId, const QString &serverName, bool compact,
                QWidget *parent = nullptr);

    KitText *title() const { return m_title; }
    QPushButton *playButton() const { return m_play; }

private:
    KitText *m_title;
    QPushButton *m_play;
};

// "Feed {name}" with the bowl glyph; opens the feed dialog through the pet hooks. Offgrid it is
// hidden and takes no room.
class PetFeedButton : public QPushButton
{
    Q_OBJECT
public:
    PetFeedButton(AppContext &app, const QString &serverId, const QString &name, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
