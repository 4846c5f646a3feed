#pragma once
// The dialogs of a poll card: the confirmation before a poll is ended, and the list of who chose
// each option. Neither knows a service; the card sends what the user asked once they answer.
#include <QDialog>
#include <QHash>

#include "core/models/poll.h"
#include "core/models/user.h"

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace bubbles {

// "End this poll?": accepted by its red "end_poll" button, rejected by cancel or by closing it.
class EndPollConfirmDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EndPollConfirmDialog(QWidget *parent);

    QPushButton *endButton() const { return m_end; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_end;
    QPushButton *m_cancel;
};

// Who voted for what: the options on one side (each with its count), the voters of the chosen
// one beside them, named from `profiles` as they were when the dialog opened (an unknown voter
// shows as "...").
class PollVotersDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 560;           // px
    static constexpr int kNarrowWindow = 600;       // px: below it the dialog takes a phone's shape
    static constexpr int kMaxHeight = 480;          // px in a wide window
    static constexpr int kOptionsWidth = 200;       // px
    static constexpr int kNarrowOptionsWidth = 130; // px
    static constexpr int kAvatarRadius = 18;        // px

    PollVotersDialog(const Poll &poll, const QHash<QString, User> &profiles, QWidget *parent);

    // The first option with voters, else the first.
    static int firstWithVoters(const QList<PollOption> &options);
    // A voter's two lines: the display name ("..." when unknown) and the username (may be empty).
    static QString voterName(const QHash<QString, User> &profiles, const QString &userId);
    static QString voterUsername(const QHash<QString, User> &profiles, const QString &userId);

    int selected() const { return m_selected; }
    void select(int index);
    QListWidget *optionList() const { return m_list; }
    // The names shown for the selected option, in order; empty while it has no voters.
    QStringList shownNames() const;
    QLabel *emptyLabel() const { return m_empty; }

private:
    void showVoters();

    QList<PollOption> m_options;
    QHash<QString, User> m_profiles;
    int m_selected = 0;
    QListWidget *m_list;
    QWidget *m_voters;
    QVBoxLayout *m_votersColumn;
    QLabel *m_empty;
};

} // namespace bubbles
