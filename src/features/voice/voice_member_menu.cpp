#include "features/voice/voice_member_menu.h"

#include <QBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QWidgetAction>

#include "core/l10n/translations.h"

namespace {

QString percentText(int percent)
{
    return i18n::trArgs(QStringLiteral("voice_volume_percent"), {{QStringLiteral("v"), QString::number(percent)}});
}

} // namespace

VoiceMemberMenu::VoiceMemberMenu(const voice_room::RoomInputs &room, const voice_room::Tile &tile, QWidget *parent)
    : QMenu(parent), m_userId(tile.userId)
{
    setObjectName(QStringLiteral("voice-member-menu"));
    auto *title = new QLabel(tile.name);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setWeight(QFont::DemiBold);
    title->setFont(bold);

    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    column->addWidget(title);
    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(i18n::tr(QStringLiteral("voice_user_volume")));
    m_value = new QLabel(percentText(room.volumeOf(tile.userId)));
    m_value->setObjectName(QStringLiteral("voice-member-volume-value"));
    row->addWidget(caption, 1);
    row->addWidget(m_value);
    column->addLayout(row);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("voice-member-volume"));
    m_slider->setRange(0, voice_room::kMaxVolumePercent);
    m_slider->setSingleStep(5);
    m_slider->setPageStep(25);
    m_slider->setValue(room.volumeOf(tile.userId));
    m_slider->setMinimumWidth(200);
    column->addWidget(m_slider);
    auto *volume = new QWidgetAction(this);
    volume->setDefaultWidget(box);
    addAction(volume);
    connect(m_slider, &QSlider::valueChanged, this, [this](int percent) {
        m_value->setText(percentText(percent));
        Q_EMIT volumeChanged(m_userId, percent);
    });

    if (!room.mayModerate(tile))
        return;
    addSeparator();
    if (room.canMute) {
        const bool muted = tile.serverMuted;
        m_mute =
            addAction(i18n::tr(muted ? QStringLiteral("voice_server_unmute") : QStringLiteral("voice_server_mute")));
        m_mute->setObjectName(QStringLiteral("voice-member-server-mute"));
        connect(m_mute, &QAction::triggered, this,
                [this, muted] { Q_EMIT moderationRequested(m_userId, Action::serverMute, !muted); });
    }
    if (room.canDeafen) {
        const bool deafened = tile.serverDeafened;
        m_deafen = addAction(
            i18n::tr(deafened ? QStringLiteral("voice_server_undeafen") : QStringLiteral("voice_server_deafen")));
        m_deafen->setObjectName(QStringLiteral("voice-member-server-deafen"));
        connect(m_deafen, &QAction::triggered, this,
                [this, deafened] { Q_EMIT moderationRequested(m_userId, Action::serverDeafen, !deafened); });
    }
    if (room.canDisconnect) {
        m_disconnect = addAction(i18n::tr(QStringLiteral("voice_disconnect")));
        m_disconnect->setObjectName(QStringLiteral("voice-member-disconnect"));
        connect(m_disconnect, &QAction::triggered, this,
                [this] { Q_EMIT moderationRequested(m_userId, Action::disconnect, true); });
    }
}

QAction *VoiceMemberMenu::entry(Action action) const
{
    switch (action) {
    case Action::serverMute:
        return m_mute;
    case Action::serverDeafen:
        return m_deafen;
    case Action::disconnect:
        return m_disconnect;
    }
    return nullptr;
}
