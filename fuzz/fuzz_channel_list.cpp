// Outside JSON into the channel list state: each input is one JSON object whose "channels",
// "categories" and "pinned_threads" are applied as a load, then every "frames" entry is handed to
// the thread, presence, read-update and new-message handlers, and the rows are built; an "unread"
// list then goes into the read state and the rows refreshed in place must equal a new build. The first
// byte picks the setup (selection, connected voice channel, folding, a server switch); the bytes
// after it pick moves of channels and categories through the move functions. A load whose lists
// do not read (a RecordParseError) is refused as the service refuses it; every other escaping
// exception and every sanitizer report is a finding.
#include <algorithm>

#include "core/channel_list/channel_list_state.h"
#include "core/channel_list/channel_reorder.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/sound/sound_notification_service.h"
#include "core/models/record_rules.h"
#include "core/services/community/channel_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/voice_presence_service.h"
#include "fuzz_support.h"

namespace {

class SilentSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override {}
    void stop(const QString &) override {}
};

ChannelListState &theList()
{
    static ChannelListState *made = [] {
        AppContext &app = fuzzing::appContext();
        app.sounds().setSink(std::make_shared<SilentSink>());
        auto *list = new ChannelListState(channelListServicesOf(app.session()), {});
        ChannelListParams params;
        params.serverId = QStringLiteral("s1");
        params.username = QStringLiteral("bea");
        list->start(params);
        return list;
    }();
    return *made;
}

template <typename T> QList<T> listOf(const Json &value, const char *key)
{
    QList<T> out;
    if (const auto it = value.find(key); it != value.end() && it->is_array())
        for (const Json &entry : *it)
            if (entry.is_object())
                out << T::fromJson(entry);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::initialise();
    if (size < 4)
        return 0;
    const uint8_t setup = data[0];
    const uint8_t moveA = data[1];
    const uint8_t moveB = data[2];
    const auto parsed = json::parse(QByteArray(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3)));
    if (!parsed || !parsed->is_object())
        return 0;
    const Json &input = *parsed;
    ChannelListState &list = theList();

    ChannelListParams params = list.params();
    params.serverId = (setup & 0x1) ? QStringLiteral("s2") : QStringLiteral("s1");
    params.connectedVoiceChannelId.reset();
    params.selectedChannelId.reset();
    ChannelLoadResult load;
    QList<Category> loadedCategories;
    try {
        load.channels = listOf<Channel>(input, "channels");
        if (const auto it = input.find("pinned_threads"); it != input.end())
            load.pinnedByParent = ChannelService::groupPinnedThreads(*it);
        loadedCategories = listOf<Category>(input, "categories");
    } catch (const RecordParseError &) {
        return 0; // a reply with a mistyped field fails its load before the list sees it
    }
    if (setup & 0x2)
        load.failure = RequestFailure{};
    list.update(params);
    list.applyLoad(load, ListLoad<Category>::loaded(loadedCategories));
    if (!list.channels().isEmpty()) {
        const Channel &pick = list.channels().at(moveA % list.channels().size());
        params.selectedChannelId = pick.id();
        if (setup & 0x4)
            params.connectedVoiceChannelId = pick.id();
        params.voiceParticipants = {{QStringLiteral("me"), QStringLiteral("me"), true},
                                    {QStringLiteral("u1"), QString(), false, true, bool(setup & 0x8)}};
        list.update(params);
    }
    if (!list.categories().isEmpty() && (setup & 0x10))
        list.toggleFolded(list.categories().at(moveB % list.categories().size()).id());

    if (const auto frames = input.find("frames"); frames != input.end() && frames->is_array()) {
        for (const Json &frame : *frames) {
            list.onThreadEvent(frame);
            list.onReadUpdate(frame);
            if (const auto update = VoicePresenceService::parseUpdate(frame))
                list.onPresenceUpdate(update->first, update->second);
            for (const Channel &c : list.channels())
                list.onNewMessage(c, frame);
        }
    }
    if (setup & 0x20) {
        params.connectedVoiceChannelId.reset();
        list.update(params); // a leave seeds the presence from the participants
    }
    // Counts refreshed in place, with folded sections built again, give the rows a build from
    // scratch gives.
    channel_rows::RowList shown = list.rows();
    if (const auto frames = input.find("unread"); frames != input.end() && frames->is_array()) {
        AppContext &app = fuzzing::appContext();
        app.session().readState().applyUnreadReply(params.target.baseUrl, Json{{"channels", *frames}});
        const channel_rows::CountRefresh refresh = channel_rows::refreshCountsAndSections(shown, list.rowInput());
        if (shown.signature != list.rows().signature)
            __builtin_trap();
        for (const int row : refresh.changed)
            if (row < 0 || row >= shown.rows.size())
                __builtin_trap();
    }

    // Random orders through the move functions: the moved channel lands in its target.
    const QList<Channel> channels = list.channels();
    if (!channels.isEmpty()) {
        const Channel &moving = channels.at(moveA % channels.size());
        const std::optional<QString> target = channels.at(moveB % channels.size()).categoryId();
        const auto move = channel_reorder::moveChannel(channels, moving.id(), target, qint64(qint8(moveB)));
        if (!move || std::none_of(move->channels.cbegin(), move->channels.cend(),
                                  [&](const Channel &c) { return c.id() == moving.id() && c.categoryId() == target; }))
            __builtin_trap();
    }
    const QList<Category> categories = list.categories();
    if (!categories.isEmpty()) {
        const auto move = channel_reorder::moveCategory(categories, categories.at(moveB % categories.size()).id(),
                                                        qint64(qint8(moveA)));
        if (!move || move->categories.size() != categories.size())
            __builtin_trap();
    }
    return 0;
}
