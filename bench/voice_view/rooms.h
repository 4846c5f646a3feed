#pragma once
// The rooms the voice view benches draw: members "m<i>" (the wave view's "member-<i>") named
// "Member <i>", coloured from one palette, the first the local one, every fifth from the fourth
// with the microphone off, each bubble with a weapon of its own.
#include <QColor>
#include <QList>
#include <QString>

#include <iterator>
#include <optional>

#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_wave_view.h"

namespace benchsupport {

inline constexpr QRgb kMemberColors[] = {0xFF4FC3F7, 0xFFFF8A65, 0xFF81C784, 0xFFBA68C8, 0xFFFFD54F,
                                         0xFF4DB6AC, 0xFFF06292, 0xFFAED581, 0xFF7986CB, 0xFFFFB74D};

inline VoiceWaveInputs waveRoomOf(int members)
{
    VoiceWaveInputs in;
    for (int i = 0; i < members; ++i) {
        VoiceWaveMemberInput m;
        m.identity = QStringLiteral("member-%1").arg(i);
        m.name = QStringLiteral("Member %1").arg(i);
        m.color = QColor::fromRgba(kMemberColors[i % std::size(kMemberColors)]);
        in.members.append(m);
    }
    return in;
}

// Everyone speaking at a level of 0.4, or everyone silent.
inline QList<BubbleMember> bubbleRoomOf(int members, bool speaking)
{
    QList<BubbleMember> list;
    for (int i = 0; i < members; ++i) {
        BubbleMember m;
        m.identity = QStringLiteral("m%1").arg(i);
        m.userId = m.identity;
        m.name = QStringLiteral("Member %1").arg(i);
        m.local = i == 0;
        m.speaking = speaking;
        m.audioLevel = speaking ? 0.4 : 0;
        m.micOff = i % 5 == 3;
        list << m;
    }
    return list;
}

// The weapon of a bubble room's member, by its identity.
inline std::optional<QString> weaponOf(const QString &id)
{
    constexpr const char *kWeapons[] = {"katana", "flail", "crystal_staff", "trident", "sword", "axe", "spear"};
    return QString::fromLatin1(kWeapons[id.mid(1).toInt() % std::size(kWeapons)]);
}

} // namespace benchsupport
