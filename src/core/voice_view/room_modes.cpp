/*
 * Describes the view modes from one table, filters them by situation, and decides which mode a
 * room opens with. VoiceViewModes remembers the last requested mode together with a number for the
 * current stay in a room; opening() prefers that memory and falls back to the preferences that
 * request() writes. setRoom() must be called on entering and leaving a room, because the change of
 * number is what ends the memory. MemberColors separately hands out palette slots to identities.
 */
#include "core/voice_view/room_modes.h"

#include <algorithm>

#include "core/base/preferences.h"

namespace voice_view {

namespace {

// The name is also the saved preference value and the end of the description key, so changing it
// drops saved choices and needs a new translation key. A null activity marks a plain view: isGame
// tests nothing else.
struct ModeRow
{
    const char *name;
    const char *label;
    char16_t icon;
    const char *preview;
    const char *activity;
};

// In declaration order. Icons: view_list, bubble_chart, graphic_eq, castle, public, queue_music,
// none (the knight is drawn), egg.
constexpr std::array<ModeRow, 8> kRows{{
    {"list", "list_view", 0xe8ef, "list", nullptr},
    {"bubbles", "bubble_view", 0xe6dd, "bubbles", nullptr},
    {"waves", "wave_view", 0xe1b8, "waves", nullptr},
    {"quorins", "quorin_view", 0xe84f, "quorins", "quorin_kingdom"},
    {"quorinWorld", "quorin_world_view", 0xe80b, "quorin_world", "quorin_world"},
    {"tivroDash", "tivrodash_view", 0xe03d, "tivro_dash", "tivrodash"},
    {"chess", "chess_view", 0, "chess", "chess"},
    {"kessoTrail", "kessotrail_view", 0xeacc, "kesso_trail", "kessotrail"},
}};

const ModeRow &rowOf(VoiceViewMode mode)
{
    // The enum value is the index and is not checked, so the rows must stay in the enum's order
    // and a new mode needs its row at the same position.
    return kRows[size_t(mode)];
}

std::optional<VoiceViewMode> availableNamed(const std::optional<QString> &name, bool offgrid)
{
    if (!name)
        return std::nullopt;
    // Only available modes are searched, so a saved name that is unknown or not available off grid
    // reads as if nothing were saved.
    for (VoiceViewMode m : availableModes(offgrid))
        if (modeName(m) == *name)
            return m;
    return std::nullopt;
}

} // namespace

QString modeName(VoiceViewMode mode)
{
    return QString::fromLatin1(rowOf(mode).name);
}

QString modeText(VoiceViewMode mode)
{
    return QStringLiteral("VoiceViewMode.") + modeName(mode);
}

QString modeLabelKey(VoiceViewMode mode)
{
    return QString::fromLatin1(rowOf(mode).label);
}

QString modeDescriptionKey(VoiceViewMode mode)
{
    return QStringLiteral("voice_view_desc_") + modeName(mode);
}

QString modePreview(VoiceViewMode mode)
{
    return QStringLiteral("assets/activity_previews/%1.webp").arg(QString::fromLatin1(rowOf(mode).preview));
}

char16_t modeIcon(VoiceViewMode mode)
{
    return rowOf(mode).icon;
}

std::optional<QString> modeActivity(VoiceViewMode mode)
{
    if (const char *id = rowOf(mode).activity)
        return QString::fromLatin1(id);
    return std::nullopt;
}

bool isGame(VoiceViewMode mode)
{
    return modeActivity(mode).has_value();
}

QList<VoiceViewMode> availableModes(bool offgrid)
{
    QList<VoiceViewMode> modes;
    for (VoiceViewMode m : kAllModes)
        if (!offgrid || (m != VoiceViewMode::tivroDash && m != VoiceViewMode::chess))
            modes.append(m);
    return modes;
}

QList<VoiceViewMode> offeredModes(bool offgrid, bool call)
{
    QList<VoiceViewMode> modes = availableModes(offgrid);
    // Calls drop kessoTrail as well as the two modes that are already gone off grid.
    if (call)
        modes.removeIf([](VoiceViewMode m) {
            return m == VoiceViewMode::tivroDash || m == VoiceViewMode::chess || m == VoiceViewMode::kessoTrail;
        });
    return modes;
}

VoiceViewMode shownMode(VoiceViewMode mode, const QList<VoiceViewMode> &offered)
{
    return offered.contains(mode) ? mode : VoiceViewMode::bubbles;
}

VoiceViewMode modeFromPrefs(const Preferences &prefs, bool offgrid)
{
    if (const std::optional<VoiceViewMode> saved = availableNamed(prefs.string(kModePref), offgrid))
        return *saved;
    // Without a usable saved mode, only a stored boolean false selects the list; true, another
    // type or no value gives bubbles. The type is tested before get<bool>(), which does not accept
    // other types.
    const std::optional<Json> bubbles = prefs.value(kBubblePref);
    if (bubbles && bubbles->is_boolean() && !bubbles->get<bool>())
        return VoiceViewMode::list;
    return VoiceViewMode::bubbles;
}

void saveMode(Preferences &prefs, VoiceViewMode mode)
{
    (void)prefs.setValue(kModePref, Json(modeName(mode).toStdString()));
    // The last plain view survives the choice of a game. Saving waves and then chess leaves chess
    // as the mode and waves as the light mode, which opening() falls back to.
    if (!isGame(mode))
        (void)prefs.setValue(kLightModePref, Json(modeName(mode).toStdString()));
}

void VoiceViewModes::setRoom(const std::optional<QString> &joinKey)
{
    if (joinKey == m_roomKey)
        return;
    m_roomKey = joinKey;
    // The number marks a stay, not a room: joining A, leaving and joining A again gives two
    // different numbers, while setting the same key twice keeps one.
    m_call = joinKey ? std::optional<quint64>(++m_rooms) : std::nullopt;
}

void VoiceViewModes::showInCall(VoiceViewMode mode)
{
    m_memory = mode;
    // Outside a room this is empty, so the memory belongs to no stay yet.
    m_memoryCall = m_call;
}

VoiceViewMode VoiceViewModes::opening(const Preferences &prefs, bool offgrid)
{
    // A memory without a stay is accepted and bound to the current one, so it serves the next room
    // opened but not the one after it. A remembered game may reopen within its stay.
    if (m_memory && availableModes(offgrid).contains(*m_memory) && (!m_memoryCall || m_memoryCall == m_call)) {
        if (!m_memoryCall)
            m_memoryCall = m_call;
        return *m_memory;
    }
    const VoiceViewMode saved = modeFromPrefs(prefs, offgrid);
    // A game read from the preferences is never opened by itself; the last plain view takes its
    // place.
    if (!isGame(saved))
        return saved;
    if (const std::optional<VoiceViewMode> light = availableNamed(prefs.string(kLightModePref), offgrid);
        light && !isGame(*light))
        return *light;
    return VoiceViewMode::bubbles;
}

void VoiceViewModes::request(VoiceViewMode mode, Preferences &prefs)
{
    // The memory is set before the signal, so a directly connected slot that calls opening()
    // already gets the new mode. The preferences are written after it. The signal is sent even
    // when the same mode is requested again.
    showInCall(mode);
    m_requested.reset();
    m_requested = mode;
    Q_EMIT requestedChanged(m_requested);
    saveMode(prefs, mode);
}

void VoiceViewModes::setShown(std::optional<VoiceViewMode> mode)
{
    if (mode == m_shown)
        return;
    m_shown = mode;
    Q_EMIT shownChanged(m_shown);
}

quint32 stableHash(const QString &text)
{
    // This is 32-bit FNV-1a taken over UTF-16 units instead of bytes; the unsigned product wraps
    // by design. Changing it would move members to other colours.
    quint32 hash = 0x811C9DC5u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

void MemberColors::sync(const QStringList &identities)
{
    m_slots.clear();
    QStringList sorted = identities;
    // Sorting makes the slots depend on who is present, not on the order of the list. Duplicates
    // must go, or one identity would use up two slots.
    sorted.sort();
    sorted.removeDuplicates();
    std::array<bool, kPalette.size()> taken{};
    int used = 0;
    for (const QString &id : std::as_const(sorted)) {
        int slot = int(stableHash(id) % kPalette.size());
        // While a slot is free, a taken one moves the identity to the next, wrapping at the end:
        // with 0 and 1 taken, a hash slot of 0 becomes 2. Once all are used this test skips the
        // search, which would otherwise never end, and identities share slots by hash.
        if (used < int(kPalette.size())) {
            while (taken[size_t(slot)])
                slot = (slot + 1) % int(kPalette.size());
            taken[size_t(slot)] = true;
            ++used;
        }
        m_slots.insert(id, slot);
    }
}

int MemberColors::slotOf(const QString &identity) const
{
    // An identity that was not in the last sync gets its plain hash slot, which another member may
    // already hold.
    return m_slots.value(identity, int(stableHash(identity) % kPalette.size()));
}

} // namespace voice_view
