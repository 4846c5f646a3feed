#pragma once
// The wide window's channel header over the centre: the open channel's name and topic, and the
// toggles of its end column (message search, pinned messages, the member list). The narrow
// window's app bar does the same there, so the header shows only in a wide window with a channel
// open. Ctrl+F opens the message search in both layouts (a narrow window shows it in its end
// drawer) and puts the caret into its field.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

class GlyphButton;
class HomeController;
class HomeEndPanes;
class HomeFrame;
class KitText;
class SessionContext;

class HomeChannelHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 48; // px

    // Puts itself into the frame's header place; the shortcut lives in `window`.
    HomeChannelHeader(QPointer<SessionContext> session, HomeController &controller, HomeFrame &frame,
                      HomeEndPanes &end, QWidget &window);

    // Follows the state: shown or not, the texts, which toggle is on.
    void sync();

    KitText *nameText() const { return m_name; }
    KitText *topicText() const { return m_topic; }
    GlyphButton *searchButton() const { return m_search; }
    GlyphButton *pinnedButton() const { return m_pinned; }
    GlyphButton *membersButton() const { return m_members; }

    // Opens the message search, or puts the caret into its field when it is open already.
    QCoro::Task<> openSearch();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void toggleMembers();
    void focusSearchField();

    QPointer<SessionContext> m_session;
    HomeController &m_controller;
    HomeFrame &m_frame;
    HomeEndPanes &m_end;
    KitText *m_name;
    KitText *m_topic;
    GlyphButton *m_search;
    GlyphButton *m_pinned;
    GlyphButton *m_members;
};
