/*
 * Flattens channels, categories, threads, voice members and the pet into one list of rows, each
 * with a hash of what it shows. buildRows makes the whole list, while refreshCounts and
 * refreshCountsAndSections patch an existing one when only counts moved. changedRows compares two
 * lists by those hashes, and memberMarks derives a voice member's badges from its finished row.
 * The patching functions depend on the order Builder pushes in: a header, then its channels, each
 * followed by its own threads or members.
 */
#include "core/channel_list/channel_list_rows.h"

#include <QHashFunctions>

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/voice_view/room_speaking.h"

namespace channel_rows {

namespace {

// changedRows and the list signature see a row only through this hash, so a new visible field must
// be added here or its changes go unnoticed. Each call feeds its result to the next as the seed.
// Volumes that show no badge all count as -1, so moving between two of them leaves the signature
// alone.
size_t signatureOf(const Row &r)
{
    size_t seed = qHashMulti(0, int(r.kind), r.id, r.parentId, r.categoryId, r.title, r.visibility);
    seed = qHashMulti(seed, r.isVoice, r.selected, r.locked, r.folded, r.canManage, r.unread, r.mentions, r.muted);
    seed = qHashMulti(seed, r.memberCount, r.micEnabled, r.deafened, r.serverMuted, r.serverDeafened, r.cameraEnabled,
                      r.screenSharing, r.speaking, r.playingSound, r.avatarUrl, r.hatId, r.live, r.self, r.ghost);
    // The volume shows only as the badge's percentage.
    seed = qHashMulti(seed, voice_view::volumeBadgeShown(r.volume) ? voice_view::volumePercent(r.volume) : -1);
    return qHashMulti(seed, r.petHere, int(r.petCoat));
}

// A missing key or a value of another type reads as false; the number 1 does not count as true.
bool flag(const Json &member, const char *key)
{
    const auto it = member.find(key);
    return it != member.end() && it->is_boolean() && it->get<bool>();
}

// A missing key, a null or a value of another type gives an empty string.
QString text(const Json &member, const char *key)
{
    const auto it = member.find(key);
    return it != member.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

std::optional<ChannelUnread> unreadIn(const Input &in, const QString &id)
{
    return in.unreadOf ? in.unreadOf(id) : std::nullopt;
}

bool selectedIn(const Input &in, const QString &id)
{
    return in.selectedChannelId && *in.selectedChannelId == id;
}

// Decides which channels stay visible under a folded header. Mentions win over muting: a muted
// channel with 3 unread and no mention is hidden, but with 1 mention it shows.
bool showWhileFolded(const Input &in, const Channel &c)
{
    if (selectedIn(in, c.id()))
        return true;
    const auto counts = unreadIn(in, c.id());
    return counts && (counts->mentionCount > 0 || (counts->unreadCount > 0 && !counts->muted));
}

// True when the row's counts changed.
bool applyCounts(const Input &in, Row &row)
{
    // An id without counts gets a default ChannelUnread, so old numbers are replaced instead of
    // lingering. The row's signature is not updated here; the caller has to recompute it when this
    // returns true.
    const ChannelUnread counts = unreadIn(in, row.id).value_or(ChannelUnread{});
    if (row.unread == counts.unreadCount && row.mentions == counts.mentionCount && row.muted == counts.muted)
        return false;
    row.unread = counts.unreadCount;
    row.mentions = counts.mentionCount;
    row.muted = counts.muted;
    return true;
}

// Good for one result: build() and section() move the collected rows out, so each use makes a new
// Builder. It keeps a reference to the input, which must outlive it.
class Builder
{
public:
    explicit Builder(const Input &in) : m_in(in) {}

    RowList build()
    {
        // Null lists in the input read as empty ones; being static, these outlive the references
        // bound to them.
        static const QList<Channel> noChannels;
        static const QList<Category> noCategories;
        const QList<Channel> &channels = m_in.channels ? *m_in.channels : noChannels;
        const QList<Category> &categories = m_in.categories ? *m_in.categories : noCategories;

        // Only a capacity estimate: 10 channels and 3 categories reserve 25 rows, and a list with
        // more members or threads simply grows.
        m_out.rows.reserve(channels.size() * 2 + categories.size() + 2);
        // The egg row borrows memberCount for the days and muted for the paused state, which
        // brings both into its signature. The count refreshes touch only channel and thread rows,
        // so they never overwrite these.
        if (m_in.petEggDays) {
            Row egg;
            egg.kind = RowKind::petEgg;
            egg.id = QStringLiteral("pet-egg");
            egg.memberCount = int(*m_in.petEggDays);
            egg.muted = m_in.petEggPaused;
            push(std::move(egg));
        }
        // Groups the channels in one pass, keeping the input order within each group. The pointers
        // refer into the input's list, so nothing is copied. A channel whose category is not among
        // the categories gets no row.
        QHash<QString, QList<const Channel *>> byCategory;
        QList<const Channel *> loose;
        for (const Channel &c : channels) {
            if (c.categoryId())
                byCategory[*c.categoryId()].append(&c);
            else
                loose.append(&c);
        }
        // This header appears only when some channel has no category, and its id stays empty.
        // Category headers, in contrast, are pushed even when they have no channels.
        if (!loose.isEmpty()) {
            Row header;
            header.kind = RowKind::uncategorisedHeader;
            header.canManage = m_in.canManageChannels;
            push(std::move(header));
            for (const Channel *c : loose)
                addChannel(*c);
        }
        for (const Category &category : categories)
            addCategory(category, byCategory.value(category.id()));
        return std::move(m_out);
    }

    // One category's section: its header and the channels it shows.
    QList<Row> section(const Category &category, const QList<const Channel *> &channels)
    {
        addCategory(category, channels);
        return std::move(m_out.rows);
    }

private:
    void addCategory(const Category &category, const QList<const Channel *> &channels)
    {
        const bool folded = m_in.folded && m_in.folded->contains(category.id());
        Row header;
        header.kind = RowKind::categoryHeader;
        header.id = category.id();
        header.title = category.name();
        header.folded = folded;
        header.canManage = m_in.canManageChannels;
        push(std::move(header));
        for (const Channel *c : channels) {
            if (!folded || showWhileFolded(*c))
                addChannel(*c);
        }
    }

    bool isSelected(const QString &id) const { return selectedIn(m_in, id); }
    bool showWhileFolded(const Channel &c) const { return channel_rows::showWhileFolded(m_in, c); }

    void addChannel(const Channel &c)
    {
        Row row;
        row.kind = RowKind::channel;
        row.id = c.id();
        row.categoryId = c.categoryId().value_or(QString());
        row.title = c.name();
        row.visibility = c.visibility();
        row.isVoice = c.isVoice();
        row.selected = isSelected(c.id());
        // A private channel is locked unless its id is in the accessible set; when no set is
        // given, all private channels are locked.
        row.locked = c.visibility() == QLatin1String("private") &&
                     !(m_in.accessiblePrivateIds && m_in.accessiblePrivateIds->contains(c.id()));
        row.canManage = m_in.canManageChannels;
        applyCounts(row);
        // Null means there is no presence entry, which differs from an entry with an empty list:
        // only null lets the thread branch below be considered.
        const QList<Json> *members = nullptr;
        if (row.isVoice && m_in.voicePresence) {
            const auto it = m_in.voicePresence->constFind(c.id());
            if (it != m_in.voicePresence->cend())
                members = &it.value();
        }
        row.memberCount = members ? int(members->size()) : 0;
        const std::optional<PetSpot> &pet = m_in.petSpot;
        row.petHere = pet && pet->channelId == c.id();
        if (row.petHere)
            row.petCoat = pet->coat;
        // Worked out before push takes the row away. A pet whose place is not of the voice kind
        // still marks the channel row but gets no row of its own.
        const bool petSitsHere = row.petHere && pet->kind == PetPlaceKind::voice && row.isVoice;
        push(std::move(row));
        if (members) {
            for (const Json &m : *members)
                addMember(c.id(), m);
        } else if (c.type() == QLatin1String("text") && m_in.threadsByChannel) {
            for (const Channel &thread : m_in.threadsByChannel->value(c.id()))
                addThread(c.id(), thread);
        }
        // The pet sits under the voice channel's members.
        if (petSitsHere)
            addPet(c.id(), *pet);
    }

    void addThread(const QString &parentId, const Channel &thread)
    {
        Row row;
        row.kind = RowKind::thread;
        row.id = thread.id();
        row.parentId = parentId;
        row.title = thread.name();
        row.selected = isSelected(thread.id());
        applyCounts(row);
        push(std::move(row));
    }

    void addMember(const QString &channelId, const Json &m)
    {
        // An entry that is not an object yields no row, since its fields could not be looked up.
        if (!m.is_object())
            return;
        Row row;
        row.kind = RowKind::voiceMember;
        row.id = text(m, "user_id");
        row.parentId = channelId;
        row.title = text(m, "username");
        row.avatarUrl = text(m, "avatar_url");
        // The address in the presence entry wins; the avatar map only fills a gap.
        if (row.avatarUrl.isEmpty() && m_in.avatars)
            row.avatarUrl = m_in.avatars->value(row.id);
        if (m_in.hats)
            row.hatId = m_in.hats->value(row.id);
        // A microphone is on unless the server says it is off.
        const auto mic = m.find("mic_enabled");
        // Only an explicit false turns it off: a missing key, a null or a string all leave the
        // microphone on.
        row.micEnabled = mic == m.end() || !mic->is_boolean() || mic->get<bool>();
        row.deafened = flag(m, "deafened");
        row.serverMuted = flag(m, "server_muted");
        row.serverDeafened = flag(m, "server_deafened");
        row.cameraEnabled = flag(m, "camera_enabled");
        row.screenSharing = flag(m, "screen_sharing");
        row.live = m_in.liveChannelId == channelId;
        row.self = m_in.selfUserId && !row.id.isEmpty() && *m_in.selfUserId == row.id;
        // The user's own entry in a channel other than the live one; memberMarks offers no joining
        // to watch on such a row.
        row.ghost = row.self && !row.live;
        // In the live channel the engine's state overrides the presence entry. Where micOn or
        // deafened is unknown, value_or keeps the value read above. Speaking, playing sound and
        // volume are set nowhere else, and the user's own row never takes a volume.
        if (m_in.live && row.live)
            if (const auto it = m_in.live->constFind(row.id); it != m_in.live->cend()) {
                row.micEnabled = it->micOn.value_or(row.micEnabled);
                row.deafened = it->deafened.value_or(row.deafened);
                row.speaking = it->speaking;
                row.playingSound = it->playingSound;
                if (!row.self)
                    row.volume = it->volume;
            }
        push(std::move(row));
    }

    void addPet(const QString &channelId, const PetSpot &pet)
    {
        Row row;
        row.kind = RowKind::petMember;
        row.id = QStringLiteral("pet");
        row.parentId = channelId;
        row.title = pet.name;
        row.petCoat = pet.coat;
        push(std::move(row));
    }

    // The result can be ignored here because push computes the signature afterwards.
    void applyCounts(Row &row) const { channel_rows::applyCounts(m_in, row); }

    // Rows must be complete when they arrive, as the signature is taken here. The list's signature
    // chains the rows' signatures in order, so swapping two rows changes it as well.
    void push(Row row)
    {
        row.signature = signatureOf(row);
        m_out.signature = qHashMulti(m_out.signature, row.signature);
        m_out.rows.append(std::move(row));
    }

    const Input &m_in;
    RowList m_out;
};

} // namespace

// Scans from the top and returns the first match, or -1. The kind is part of the search because
// ids alone need not be unique across kinds.
int RowList::indexOf(RowKind kind, const QString &id) const
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).kind == kind && rows.at(i).id == id)
            return i;
    return -1;
}

RowList buildRows(const Input &input)
{
    return Builder(input).build();
}

// Updates counts in place and returns the indexes of the rows that changed; an empty list means
// none did. It returns nullopt when a folded category should show other channels than it does, and
// the list is then still untouched, because that check runs before any write.
std::optional<QList<int>> refreshCounts(RowList &list, const Input &input)
{
    // Which channels of folded categories are shown now.
    QSet<QString> foldedShown;
    QSet<QString> foldedHeaders;
    bool underFolded = false;
    for (const Row &row : std::as_const(list.rows)) {
        if (row.kind == RowKind::categoryHeader || row.kind == RowKind::uncategorisedHeader) {
            // Rows under a header belong to it until the next header, so one flag carried down the
            // list is enough.
            underFolded = row.folded;
            if (row.folded)
                foldedHeaders.insert(row.id);
        } else if (underFolded && row.kind == RowKind::channel) {
            foldedShown.insert(row.id);
        }
    }
    // Differences count both ways. If a hidden, unmuted channel goes from 0 to 1 unread, it should
    // show but is not in foldedShown, so the rows no longer fit.
    if (!foldedHeaders.isEmpty() && input.channels) {
        for (const Channel &c : *input.channels)
            if (c.categoryId() && foldedHeaders.contains(*c.categoryId()) &&
                showWhileFolded(input, c) != foldedShown.contains(c.id()))
                return std::nullopt;
    }
    QList<int> changed;
    // Chained again over all rows, changed or not, because one link in the middle cannot be
    // replaced on its own.
    size_t signature = 0;
    for (int i = 0; i < list.rows.size(); ++i) {
        Row &row = list.rows[i];
        if ((row.kind == RowKind::channel || row.kind == RowKind::thread) && applyCounts(input, row)) {
            row.signature = signatureOf(row);
            changed.append(i);
        }
        signature = qHashMulti(signature, row.signature);
    }
    list.signature = signature;
    return changed;
}

// Does the work of refreshCounts, but rebuilds the folded sections whose visible channels changed
// instead of giving up. The splices run from the bottom of the list up and must be applied in that
// order; the indexes in changed refer to the final list.
CountRefresh refreshCountsAndSections(RowList &list, const Input &input)
{
    CountRefresh out;
    // Folded sections: header index, end (exclusive) and the channels they show now.
    struct Section
    {
        int header = 0;
        int end = 0;
        QSet<QString> shown;
    };
    QHash<QString, Section> folded;
    QString current;
    for (int i = 0; i < list.rows.size(); ++i) {
        const Row &row = list.rows.at(i);
        if (row.kind == RowKind::categoryHeader || row.kind == RowKind::uncategorisedHeader) {
            // The next header of either kind closes the open folded section. The last section has
            // none after it and keeps the end it was given on insertion, the size of the list.
            if (!current.isEmpty())
                folded[current].end = i;
            current = row.folded ? row.id : QString();
            if (row.folded && folded.contains(row.id)) {
                // A category listed twice shows its channels in both sections: build every row again.
                const int removed = int(list.rows.size());
                list = buildRows(input);
                out.splices.append({0, removed, int(list.rows.size())});
                return out;
            }
            if (row.folded)
                folded.insert(row.id, Section{i, int(list.rows.size()), {}});
        } else if (!current.isEmpty() && row.kind == RowKind::channel) {
            folded[current].shown.insert(row.id);
        }
    }
    // Channels of folded categories whose visibility changed rebuild their section.
    QHash<QString, QList<const Channel *>> members;
    QSet<QString> stale;
    if (!folded.isEmpty() && input.channels) {
        for (const Channel &c : *input.channels) {
            if (!c.categoryId())
                continue;
            const auto it = folded.constFind(*c.categoryId());
            if (it == folded.cend())
                continue;
            // Collects all the category's channels, hidden ones too, because section() decides
            // afresh which of them to show.
            members[*c.categoryId()].append(&c);
            if (showWhileFolded(input, c) != it->shown.contains(c.id()))
                stale.insert(*c.categoryId());
        }
    }
    QList<Section> rebuilt;
    for (const QString &id : std::as_const(stale))
        rebuilt.append(folded.value(id));
    // Bottom first, so that resizing one section does not move the header indexes of those still
    // waiting. With headers at 2 and 9, the one at 9 is replaced while 2 still holds.
    std::sort(rebuilt.begin(), rebuilt.end(), [](const Section &a, const Section &b) { return a.header > b.header; });
    for (const Section &s : std::as_const(rebuilt)) {
        const QString id = list.rows.at(s.header).id;
        const Category *category = nullptr;
        if (input.categories)
            for (const Category &c : *input.categories)
                if (c.id() == id)
                    category = &c;
        if (!category)
            continue;
        QList<Row> rows = Builder(input).section(*category, members.value(id));
        const int removed = s.end - s.header;
        list.rows.remove(s.header, removed);
        // Blank rows open the gap in a single insertion, and the new rows are then moved over
        // them.
        list.rows.insert(s.header, rows.size(), Row());
        std::move(rows.begin(), rows.end(), list.rows.begin() + s.header);
        out.splices.append({s.header, removed, int(rows.size())});
    }
    // Counts elsewhere change in place; the rows of rebuilt sections are already current. Where
    // each rebuilt section stands in the final list, top first:
    QList<std::pair<int, int>> freshRanges;
    // Walks the splices top first, adding up how far earlier ones moved the later ones. With {2,
    // 1, 3} and {9, 3, 4} as start, removed and inserted, the first range is 2 to 5 and the shift
    // becomes 2, so the second is 11 to 15, ends exclusive.
    int shift = 0;
    for (auto it = out.splices.crbegin(); it != out.splices.crend(); ++it) {
        freshRanges.append({it->first + shift, it->first + shift + it->inserted});
        shift += it->inserted - it->removed;
    }
    int range = 0;
    size_t signature = 0;
    for (int i = 0; i < list.rows.size(); ++i) {
        // Both the rows and the ranges ascend, so this index only moves forward and one pass
        // covers the list.
        while (range < freshRanges.size() && i >= freshRanges.at(range).second)
            ++range;
        const bool fresh = range < freshRanges.size() && i >= freshRanges.at(range).first;
        Row &row = list.rows[i];
        // Rows in rebuilt sections are left out of changed, since their splice already reports
        // them. Their signatures still enter the list's chain below.
        if (!fresh && (row.kind == RowKind::channel || row.kind == RowKind::thread) && applyCounts(input, row)) {
            row.signature = signatureOf(row);
            out.changed.append(i);
        }
        signature = qHashMulti(signature, row.signature);
    }
    list.signature = signature;
    return out;
}

// Compares two lists position by position and returns the indexes whose signature differs. It
// returns nullopt when the lists do not line up, that is when a row was added, removed or moved.
std::optional<QList<int>> changedRows(const RowList &before, const RowList &after)
{
    if (before.rows.size() != after.rows.size())
        return std::nullopt;
    QList<int> changed;
    for (int i = 0; i < after.rows.size(); ++i) {
        const Row &a = before.rows.at(i);
        const Row &b = after.rows.at(i);
        // The parent is compared too, as members in different voice channels can share an id.
        if (a.kind != b.kind || a.id != b.id || a.parentId != b.parentId)
            return std::nullopt;
        if (a.signature != b.signature)
            changed.append(i);
    }
    return changed;
}

// The order of the appends is the order of the marks.
QList<MemberMark> memberMarks(const Row &m, ShareActions actions)
{
    QList<MemberMark> marks;
    // A deafened member hears nothing, so their microphone is not marked as well.
    if (!m.deafened && !m.micEnabled)
        marks.append({MemberMarkKind::micOff, m.serverMuted ? MarkTone::moderator : MarkTone::danger,
                      m.serverMuted ? QStringLiteral("voice_server_muted_tooltip") : QStringLiteral("mute"), false});
    if (m.deafened) {
        // Tips by precedence: being deafened by the server comes first, then the user's own row in
        // the live channel, then the general text.
        QString tip = QStringLiteral("deafen");
        if (m.serverDeafened)
            tip = QStringLiteral("voice_server_deafened_tooltip");
        else if (m.live && m.self)
            tip = QStringLiteral("unmute_all_sound");
        marks.append({MemberMarkKind::deafened, m.serverDeafened ? MarkTone::moderator : MarkTone::quiet,
                      std::move(tip), false});
    }
    // Kept to other members of the live channel, the only rows that addMember gives a volume.
    if (m.live && !m.self && voice_view::volumeBadgeShown(m.volume))
        marks.append({MemberMarkKind::lowVolume, MarkTone::moderator, QStringLiteral("user_volume_badge_tooltip"),
                      false, voice_view::volumePercent(m.volume)});
    if (m.cameraEnabled)
        marks.append({MemberMarkKind::camera, MarkTone::camera, QStringLiteral("camera_on"), false});
    if (m.screenSharing) {
        // Starts as the plain mark and is replaced only when an action fits: watching in the live
        // channel, or joining first for a member elsewhere who has an id and is not a ghost. A
        // member sharing in another channel while joinAndWatch is off keeps "sharing_screen".
        MemberMark share{MemberMarkKind::stream, MarkTone::stream, QStringLiteral("sharing_screen"), false};
        if (m.live && actions.watch)
            share = {MemberMarkKind::stream, MarkTone::stream, QStringLiteral("watch_stream"), true};
        else if (!m.live && !m.ghost && !m.id.isEmpty() && actions.joinAndWatch)
            share = {MemberMarkKind::stream, MarkTone::stream, QStringLiteral("join_to_watch"), true};
        marks.append(std::move(share));
    }
    return marks;
}

QString markTip(const MemberMark &mark)
{
    // Only this tip takes an argument: a mark with percent 40 passes "40" into the text.
    if (mark.kind == MemberMarkKind::lowVolume)
        return i18n::trArgs(mark.tipKey, {{QStringLiteral("percent"), QString::number(mark.percent)}});
    return i18n::tr(mark.tipKey);
}

} // namespace channel_rows
