#pragma once
// The member area's view modes: the eight modes in menu order (a list, bubbles, waves, then five
// in-voice games), which of them a room offers, the mode a new member area opens with (the mode
// chosen during the same call, else the saved one, never straight into a game), and the stable
// colour of each member. VoiceViewModes keeps what outlives one member area: the mode chosen in
// the running call, the mode on screen and requests from elsewhere; the session context holds one.
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

class Preferences;

namespace voice_view {

enum class VoiceViewMode { list, bubbles, waves, quorins, quorinWorld, tivroDash, chess, kessoTrail };

inline constexpr std::array kAllModes{VoiceViewMode::list,    VoiceViewMode::bubbles,     VoiceViewMode::waves,
                                      VoiceViewMode::quorins, VoiceViewMode::quorinWorld, VoiceViewMode::tivroDash,
                                      VoiceViewMode::chess,   VoiceViewMode::kessoTrail};

// The name stored in the preferences and used in keys ("list", "quorinWorld", ...).
QString modeName(VoiceViewMode mode);
// "VoiceViewMode." and the name.
QString modeText(VoiceViewMode mode);
QString modeLabelKey(VoiceViewMode mode);
// "voice_view_desc_" and the name.
QString modeDescriptionKey(VoiceViewMode mode);
QString modePreview(VoiceViewMode mode);
// The icon font's code point of the mode's icon (the chess knight has none: it is drawn).
char16_t modeIcon(VoiceViewMode mode);
// The in-voice activity a game hands the area to; none for the three member views.
std::optional<QString> modeActivity(VoiceViewMode mode);
bool isGame(VoiceViewMode mode);

// All eight, without tivroDash and chess in offgrid mode.
QList<VoiceViewMode> availableModes(bool offgrid);
// What a room offers: the available ones, without tivroDash, chess and kessoTrail in a call
// between users.
QList<VoiceViewMode> offeredModes(bool offgrid, bool call);
// The mode on screen: `mode` when offered, else bubbles.
VoiceViewMode shownMode(VoiceViewMode mode, const QList<VoiceViewMode> &offered);

inline const QString kModePref = QStringLiteral("voiceViewMode");
inline const QString kLightModePref = QStringLiteral("voiceViewModeLight");
inline const QString kBubblePref = QStringLiteral("voiceBubbleView");

// The saved mode: "voiceViewMode" when it names an available mode, else the older
// "voiceBubbleView" (stored false: the list; otherwise bubbles).
VoiceViewMode modeFromPrefs(const Preferences &prefs, bool offgrid);
// Writes "voiceViewMode" and, for a mode that is not a game, "voiceViewModeLight".
void saveMode(Preferences &prefs, VoiceViewMode mode);

class VoiceViewModes : public QObject
{
    Q_OBJECT
public:
    explicit VoiceViewModes(QObject *parent = nullptr) : QObject(parent) {}

    // The media room the voice session is attached to now: a new number each time a room comes
    // (none without one). The pane calls it with the session's join key on every change.
    void setRoom(const std::optional<QString> &joinKey);
    std::optional<quint64> currentCall() const { return m_call; }

    // Remembers `mode` for the current call.
    void showInCall(VoiceViewMode mode);
    // The mode a new member area opens with (see the class comment); may take the current call
    // into a memory that held none.
    VoiceViewMode opening(const Preferences &prefs, bool offgrid);
    // Another part of the window asks for `mode`: remembered, announced (also a repeated one) and
    // saved.
    void request(VoiceViewMode mode, Preferences &prefs);

    std::optional<VoiceViewMode> requested() const { return m_requested; }
    std::optional<VoiceViewMode> shown() const { return m_shown; }
    void setShown(std::optional<VoiceViewMode> mode);

Q_SIGNALS:
    void requestedChanged(std::optional<voice_view::VoiceViewMode> mode);
    void shownChanged(std::optional<voice_view::VoiceViewMode> mode);

private:
    std::optional<QString> m_roomKey;
    quint64 m_rooms = 0;
    std::optional<quint64> m_call;
    std::optional<VoiceViewMode> m_memory;
    std::optional<quint64> m_memoryCall;
    std::optional<VoiceViewMode> m_requested;
    std::optional<VoiceViewMode> m_shown;
};

// 32-bit FNV-1a over the text's UTF-16 code units.
quint32 stableHash(const QString &text);

// The ten member colours (0xAARRGGBB) and each present member's slot: sync() deals the slots in
// sorted order, each member at its hash's slot or the next free one; a member without a slot takes
// its hash's slot. The same members get the same colours in every view and on every device.
class MemberColors
{
public:
    static constexpr std::array<quint32, 10> kPalette{0xFF4FC3F7, 0xFFFF8A65, 0xFF81C784, 0xFFBA68C8, 0xFFFFD54F,
                                                      0xFF4DB6AC, 0xFFF06292, 0xFFAED581, 0xFF7986CB, 0xFFFFB74D};

    void sync(const QStringList &identities);
    int slotOf(const QString &identity) const;
    quint32 of(const QString &identity) const { return kPalette[size_t(slotOf(identity))]; }

private:
    QHash<QString, int> m_slots;
};

} // namespace voice_view
