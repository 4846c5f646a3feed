#pragma once
// What the channel list draws, as one flat list of rows: the uncategorised section (only when a
// channel has no category), then each category's header and its channels, each text channel
// followed by its pinned threads and each voice channel by the members sitting in it. A folded
// category keeps only the selected channel, channels with mentions and unmuted channels with
// unread messages; a channel whose category is not loaded is not shown.
//
// Every row carries a signature of everything it shows, and the list one of all rows, so a view
// redraws only the rows whose signature changed.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "core/base/json.h"
#include "core/models/category.h"
#include "core/models/channel.h"
#include "core/pets/pet_voice.h"
#include "core/services/messaging/read_state_service.h"

namespace channel_rows {

// petMember: the server's pet under the members of the voice channel it sits in.
// petEgg: the server's egg above the channels while it has an egg and no pet (`memberCount` its
// lively days, `muted` while it waits).
enum class RowKind { uncategorisedHeader, categoryHeader, channel, thread, voiceMember, petMember, petEgg };

struct Row
{
    RowKind kind = RowKind::channel;
    QString id;         // channel, thread or category id; the member's user id
    QString parentId;   // thread: its channel; voice member: its channel
    QString categoryId; // channel: its category ("" outside every category)
    QString title;      // name as drawn (headers stay as named; the view upper-cases them)
    QString visibility; // channel: "public", "private", "hidden"
    bool isVoice = false;
    bool selected = false;
    bool locked = false;    // a private channel the user may not open
    bool folded = false;    // category header
    bool canManage = false; // headers: "+" and menu; channels: drag handle
    int unread = 0;
    int mentions = 0;
    bool muted = false;
    int memberCount = 0; // voice channel: members sitting in it
    // Voice member flags, as the server sends them.
    bool micEnabled = false;
    bool deafened = false;
    bool serverMuted = false;
    bool serverDeafened = false;
    bool cameraEnabled = false;
    bool screenSharing = false;
    bool speaking = false;     // a member of the connected channel, as the room hears them
    bool playingSound = false; // ... playing a soundboard sound (its glow stands over speaking's)
    double volume = 1.0;       // another member of the call: how loud the user set them
    bool live = false;         // a member of the voice channel the user is in
    bool self = false;     // the signed-in user
    // The signed-in user as the server still lists them in a channel this program is not in:
    // drawn faded.
    bool ghost = false;
    QString avatarUrl;
    QString hatId; // a voice member: the hat they wear (empty: none)
    // Channel: the server's pet sits in it (its mark after the name); the pet's row: its coat.
    bool petHere = false;
    PetCoat petCoat = PetCoat::ginger;
    size_t signature = 0;
};

// A member of the connected voice channel as the room has them; it stands over what the server's
// presence says of the same person. None: the presence's flag stays.
struct LiveMember
{
    std::optional<bool> micOn;
    std::optional<bool> deafened;
    bool speaking = false;
    bool playingSound = false;
    double volume = 1.0; // the user's playback volume of them (1: as sent)
};

struct Input
{
    const QList<Channel> *channels = nullptr;
    const QList<Category> *categories = nullptr;
    const QHash<QString, QList<Channel>> *threadsByChannel = nullptr;
    const QHash<QString, QList<Json>> *voicePresence = nullptr;
    // The server's members' pictures (the rows' own picture comes first) and worn hats, by user id.
    const QHash<QString, QString> *avatars = nullptr;
    const QHash<QString, QString> *hats = nullptr;
    const QSet<QString> *folded = nullptr;
    const QSet<QString> *accessiblePrivateIds = nullptr;
    std::optional<QString> selectedChannelId;
    bool canManageChannels = false;
    // The voice channel the user is in and its members as the room has them, by identity.
    std::optional<QString> liveChannelId;
    const QHash<QString, LiveMember> *live = nullptr;
    // The signed-in user's id (none: nobody is signed in).
    std::optional<QString> selfUserId;
    // Where the server's pet sits (none: nowhere the list shows).
    std::optional<PetSpot> petSpot;
    // The server's egg (its lively days, clamped, and whether it waits today); none: no egg card.
    std::optional<qint64> petEggDays;
    bool petEggPaused = false;
    // Counts and mute flag of a channel; none: nothing unread.
    std::function<std::optional<ChannelUnread>(const QString &channelId)> unreadOf;
};

struct RowList
{
    QList<Row> rows;
    size_t signature = 0;
    // Index of the row with a channel, thread or category id (members are not indexed).
    int indexOf(RowKind kind, const QString &id) const;
};

RowList buildRows(const Input &input);

// The marks after a voice member's name, in the order they follow it.
// lowVolume: another member of the call the user turned down (its percentage after the icon).
enum class MemberMarkKind { micOff, deafened, lowVolume, camera, stream };
// danger: red; moderator: orange (a moderator's doing); quiet: the secondary-high text colour;
// camera: green; stream: blue.
enum class MarkTone { danger, moderator, quiet, camera, stream };
struct MemberMark
{
    MemberMarkKind kind = MemberMarkKind::micOff;
    MarkTone tone = MarkTone::danger;
    QString tipKey;        // its tooltip's translation key
    bool tappable = false; // the stream mark: a tap watches the share (joining first off the call)
    int percent = 0;       // lowVolume: the member's volume in percent, the tooltip's {percent}
    friend bool operator==(const MemberMark &, const MemberMark &) = default;
};
// What the host can do with a share: watch one in the call the user is in, or join a channel
// and then watch. A share the host cannot open is only a mark.
struct ShareActions
{
    bool watch = false;
    bool joinAndWatch = false;
};
QList<MemberMark> memberMarks(const Row &member, ShareActions actions);
// A mark's tooltip in the user's language.
QString markTip(const MemberMark &mark);

// After a read-state change (counts or mute flags) and nothing else: updates the counts and
// signatures of the rows in place and answers the rows that changed. None when the change shows
// or hides a channel of a folded category; then the rows are built again.
std::optional<QList<int>> refreshCounts(RowList &list, const Input &input);

// Rows [first, first + removed) of the list before were replaced by `inserted` rows.
struct Splice
{
    int first = 0;
    int removed = 0;
    int inserted = 0;
};

struct CountRefresh
{
    QList<Splice> splices; // last first, so each `first` holds for the list after the later ones
    QList<int> changed;    // rows of the new list whose counts changed, outside the splices
};

// After a read-state change and nothing else: updates counts and signatures in place, and builds
// again only the section of a folded category that now shows or hides a channel.
CountRefresh refreshCountsAndSections(RowList &list, const Input &input);

// Rows whose signature differs between two lists of the same shape; none when the shapes differ
// (rows added, removed or reordered), which asks for a full reset.
std::optional<QList<int>> changedRows(const RowList &before, const RowList &after);

} // namespace channel_rows
