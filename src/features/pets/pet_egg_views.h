#pragma once
// The egg flow's two outer views: the egg (its picture playing, the seven lively days, today's
// activity, the rule) and the reveal of the name once the vote is in (how it went; managers are
// led on to the pet's personality). Both are built afresh by the flow when the pet state moves.
#include <QWidget>

#include <QList>
#include <QStringList>

#include <optional>

#include "core/pets/pet_records.h"

class AppContext;
class Member;
class SessionContext;
class KitText;
class PetEggImage;
class PetEggPips;
class QPushButton;

namespace pets_ui {

class PetEggView : public QWidget
{
    Q_OBJECT
public:
    // `serverName` empty: the titles without it. `sheet`: the bottom-sheet form.
    PetEggView(AppContext &app, const PetView &view, const QString &serverName, bool sheet, QWidget *parent = nullptr);

    // Today's faces from the server's members (none while the list loads or failed): up to three
    // 30 px avatars overlapping in steps of 22 px, before today's line; not in the sheet.
    void setMembers(const QList<Member> &members, const QString &serverBaseUrl, SessionContext *session);
    int faceCount() const;

    PetEggImage *picture() const { return m_picture; }
    PetEggPips *pips() const { return m_pips; }
    KitText *title() const { return m_title; }
    KitText *dayText() const { return m_day; }
    KitText *toGoText() const { return m_toGo; }
    // The paused line, the today line; none when not shown.
    KitText *pausedLine() const { return m_paused; }
    KitText *todayLine() const { return m_today; }
    bool outlined() const { return m_outlined; }
    QPushButton *gotIt() const { return m_gotIt; }

private:
    PetEggImage *m_picture = nullptr;
    PetEggPips *m_pips = nullptr;
    KitText *m_title = nullptr;
    KitText *m_day = nullptr;
    KitText *m_toGo = nullptr;
    KitText *m_paused = nullptr;
    KitText *m_today = nullptr;
    bool m_outlined = false;
    QPushButton *m_gotIt = nullptr;
    AppContext &m_app;
    bool m_sheet;
    QStringList m_faceIds;
    QWidget *m_faces = nullptr;
};

class PetNamedView : public QWidget
{
    Q_OBJECT
public:
    PetNamedView(AppContext &app, const QString &serverId, const PetView &view, bool sheet, QWidget *parent = nullptr);

    KitText *title() const { return m_title; }
    KitText *countLine() const { return m_count; }
    KitText *note() const { return m_note; }
    QPushButton *button() const { return m_button; }

private:
    KitText *m_title = nullptr;
    KitText *m_count = nullptr;
    KitText *m_note = nullptr;
    QPushButton *m_button = nullptr;
};

// The card that holds the egg's progress: radius 18 on the card colour; a divider border, or a
// dashed outline instead while the egg waits (when `outline`), or nothing.
class PetEggProgressCard : public QWidget
{
    Q_OBJECT
public:
    PetEggProgressCard(bool border, bool dashed, QWidget *parent = nullptr);
    bool dashed() const { return m_dashed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_border;
    bool m_dashed;
};

} // namespace pets_ui
