#pragma once
// The name vote of a freshly hatched kitten: the five coats (tappable for members who manage the
// pet), the running tally with each name's share, the suggestion field and the vote button. The
// member's own vote shows in the tally at once; the closing time counts down once a minute. Wide
// (a dialog) it stands in two columns beside the kitten; in a sheet in one.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/pets/pet_cells.h"
#include "core/pets/pet_records.h"

class AppContext;
class KitText;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class SessionContext;
class TimerHandle;

namespace pets_ui {

// One coat: a square tile with the sitting kitten in it and the coat's name under it; a button
// only when it may be picked.
class PetCoatTile : public QAbstractButton
{
    Q_OBJECT
public:
    PetCoatTile(AppContext &app, PetCoat coat, bool selected, bool pickable, bool compact, QWidget *parent = nullptr);
    PetCoat coat() const { return m_coat; }
    bool selected() const { return m_selected; }
    bool pickable() const { return m_pickable; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppContext &m_app;
    PetCoat m_coat;
    bool m_selected;
    bool m_pickable;
    int m_tile;
};

// The five coats in order; `onPick` empty: none may be picked.
class PetCoatRow : public QWidget
{
    Q_OBJECT
public:
    PetCoatRow(AppContext &app, PetCoat selected, std::function<void(PetCoat)> onPick, bool compact,
               QWidget *parent = nullptr);
    PetCoatTile *tileOf(PetCoat coat) const;

private:
    QList<PetCoatTile *> m_tiles;
};

// One name of the tally: its share of the votes as a bar behind it, a check on the member's own
// vote, the count; a button whose checked state is `selected`.
class PetNameRow : public QAbstractButton
{
    Q_OBJECT
public:
    PetNameRow(const NameTally &entry, qreal share, int height, bool selected, bool mine, QWidget *parent = nullptr);
    const QString &name() const { return m_name; }
    bool mine() const { return m_mine; }
    qreal share() const { return m_share; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_votes;
    qreal m_share;
    int m_height;
    bool m_mine;
};

class PetNameVote : public QWidget
{
    Q_OBJECT
public:
    // How often the closing time is written again.
    static constexpr std::chrono::seconds kRefresh{60};

    PetNameVote(SessionContext &session, QString serverId, const PetView &view, const QString &serverName, bool sheet,
                QWidget *parent = nullptr);
    ~PetNameVote() override;

    // The pet state moved: the tally, the coat and the texts follow; the field keeps its text.
    void setView(const PetView &view);
    // The server's name in the subtitle (the wide form's), once known.
    void setServerName(const QString &serverName);
    KitText *subtitle() const { return m_subtitle; }

    QLineEdit *field() const { return m_field; }
    QPushButton *voteButton() const { return m_button; }
    KitText *closes() const { return m_closes; }
    KitText *yours() const { return m_yours; }
    PetCoatRow *coats() const { return m_coats; }
    QList<PetNameRow *> rows() const { return m_rows; }
    PetNameRow *rowOf(const QString &name) const;
    std::optional<QString> choice() const;
    bool voting() const { return m_voting; }
    bool coatBusy() const { return m_coatBusy; }

    // Votes for the choice unless there is none or it is the member's vote already.
    void submit();

Q_SIGNALS:
    // A vote or a coat change ended (went or refused).
    void settled();

private:
    void rebuildTally();
    void rebuildCoats();
    void refreshTexts();
    void armRefresh();
    void vote(const QString &name);
    void pickCoat(PetCoat coat);
    QCoro::Task<> voteTask(QString name);
    QCoro::Task<> coatTask(PetCoat coat);

    QPointer<SessionContext> m_session;
    AppContext &m_app;
    QString m_serverId;
    PetView m_view;
    bool m_sheet;
    std::optional<QString> m_picked;
    bool m_voting = false;
    bool m_coatBusy = false;
    QLineEdit *m_field = nullptr;
    QPushButton *m_button = nullptr;
    KitText *m_closes = nullptr;
    KitText *m_yours = nullptr;
    KitText *m_empty = nullptr;
    KitText *m_subtitle = nullptr;
    QVBoxLayout *m_tallyBox = nullptr;
    QVBoxLayout *m_coatBox = nullptr;
    PetCoatRow *m_coats = nullptr;
    QWidget *m_kitten = nullptr;
    QList<PetNameRow *> m_rows;
    std::shared_ptr<TimerHandle> m_refresh;
};

} // namespace pets_ui
