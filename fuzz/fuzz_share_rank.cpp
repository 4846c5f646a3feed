// Arbitrary bytes as the share sheet's inputs: a JSON list of conversations and a stored list of
// recent destinations into the ranking, the direct-message order and the recent section (never
// more than eight out, never the user's own conversation, every ranked target newest first), and
// the same bytes as text into the join code check (a code it passes is 1-64 letters, digits, "-"
// or "_"). A conversation list with a mistyped field (a RecordParseError) is refused, as its load
// refuses it.
#include <cstdlib>

#include "core/base/json.h"
#include "core/home/invite_rules.h"
#include "core/home/share_ranking.h"
#include "core/models/record_rules.h"
#include "core/services/messaging/recent_destinations.h"
#include "fuzz_support.h"

namespace {

bool isCodeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (fuzzing::initialise(), true);
    (void)ready;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    // The join code check.
    if (const std::optional<QString> code = home::invite::joinCodeFromInput(text)) {
        if (code->isEmpty() || code->size() > home::invite::kMaxCodeLength)
            std::abort();
        for (const QChar c : *code)
            if (!isCodeCharacter(c))
                std::abort();
    }

    // Conversations from the first JSON value's "conversations", recents from its "recents" (or
    // the whole text as a stored list).
    QList<Conversation> conversations;
    QList<RecentDestination> recents = RecentDestinations::parseList(text);
    if (const std::optional<Json> value = json::parse(bytes)) {
        const Json *list = json::member(*value, "conversations");
        try {
            if (list && list->is_array())
                for (const Json &c : *list)
                    conversations << Conversation::fromJson(c);
        } catch (const RecordParseError &) {
            return 0; // a list with a mistyped field fails its load before the sheet sees it
        }
        if (const Json *stored = json::member(*value, "recents"))
            recents << RecentDestinations::parseList(QString::fromStdString(stored->dump()));
    }
    const QList<home::share::RankedShareTarget> ranked = home::share::rankShareDestinations(conversations, recents);
    for (qsizetype i = 1; i < ranked.size(); ++i)
        if (ranked[i - 1].atMs < ranked[i].atMs)
            std::abort(); // newest first
    for (const auto &target : ranked)
        if (target.conversation && target.conversation->isSelf())
            std::abort();
    const QList<const Conversation *> dms = home::share::sortShareDms(conversations, recents);
    for (const Conversation *c : dms)
        if (c->isSelf())
            std::abort();
    const auto picked = home::share::pickRecentTargets(
        ranked, [](const QString &server, const QString &) { return server.size() % 2 == 0; });
    if (picked.size() > home::share::kMaxRecentDestinations)
        std::abort();
    return 0;
}
