#pragma once
// Pictures of what a hosted plan's perk changes: the server without the plan beside the server
// with it, drawn with the server's own name, slug, icon and description where the perk concerns
// them. A perk chip that has one shows it in a floating card while the pointer rests on it and in
// a dialog when tapped.
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/models/server.h"
#include "features/sparks/sparks_motion.h"
#include "kit/controls/buttons/glyph.h"

class QDialog;
class QFrame;

namespace sparks {

// The sample invite code the link previews show.
inline constexpr const char *kSampleInviteCode = "K7Q2XM";
// The animation value a still room is drawn at.
inline constexpr double kStillRoomT = 0.3;
inline constexpr int kFreeRoomDots = 24;
inline constexpr int kPlanRoomDots = 7;
// One loop of the hardware rooms.
inline constexpr std::chrono::milliseconds kRoomLoop{6000};
// A server card as the card preview draws it.
inline constexpr QSize kPreviewCardSize{230, 218};

bool perkHasPreview(const QString &perkKey);
// The server's slug, or "yourserver" for none.
QString previewSlug(const Server &server);
// The invite link of a server without the plan and of one with it.
QString freeInviteLink(const Server &server);
QString planInviteLink(const Server &server);
// The secure address of the server's own site as a search result shows it.
QString searchAddress(const Server &server);
// Where the dots of a room `size` stand at animation value `t` (0..1): the same dots every call
// for the same value, moved along their paths as the value moves.
QList<QPointF> roomDots(double t, bool plan, QSizeF size);

} // namespace sparks

// A new preview view for the perk, none for a perk without one. The hardware rooms and the card
// with the perk move with `motion` while they show.
QWidget *perkPreview(const QString &perkKey, const Server &server, SparksMotion motion = {});

class SparksPerkPreviewChip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCardGap = 8;
    static constexpr int kDialogMaxWidth = 560;

    SparksPerkPreviewChip(Glyph icon, QString perkKey, Server server, SparksMotion motion = {},
                          QWidget *parent = nullptr);
    ~SparksPerkPreviewChip() override;

    // The floating card while the pointer is over the chip; none otherwise.
    QFrame *hoverCard() const { return m_card; }
    QDialog *dialog() const { return m_dialog; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showCard();
    void hideCard();
    void open();

    Glyph m_icon;
    QString m_perkKey;
    Server m_server;
    SparksMotion m_motion;
    bool m_hasPreview = false;
    QPointer<QFrame> m_card;
    QPointer<QDialog> m_dialog;
};
