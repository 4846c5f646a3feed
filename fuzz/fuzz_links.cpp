// The app's link parsers on arbitrary text: join, server subdomain, message and invite links, the
// URI helpers under them and the deep-link rule (whose pending join is forgotten after each run).
#include "core/utils/links/deep_link_handler.h"
#include "core/utils/links/internal_links.h"
#include "core/utils/links/link_uri.h"
#include "core/utils/links/message_links.h"
#include "core/utils/links/pending_join.h"
#include "core/utils/links/share_links.h"
#include "core/utils/text/text_basics.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = fuzzing::textOf(data + 1, size - 1, data[0] & 1);

    // A found link is a piece of the text (with unpaired surrogates read as U+FFFD).
    if (const auto found = links::findJoinLink(text); found && !text::withValidUtf16(text).contains(*found))
        __builtin_trap();
    links::parseJoinLink(text);
    links::findServerSubdomainLink(text);
    links::parseServerSubdomainLink(text);
    links::inviteCodeFromInput(text);
    links::isOurs(text);
    links::parseMessageLink(text);
    links::vanityInviteHost(text, QStringLiteral("hosted"));
    links::buildOffgridInviteLink(text, text);

    if (const auto url = links::uri::parse(text)) {
        links::uri::pathSegments(*url);
        links::uri::queryValue(*url, QStringLiteral("code"));
        links::uri::hasExplicitPort(*url);
        // A handler of its own per input: nothing one input records reaches the next.
        links::PendingJoin join;
        links::PendingReferral referral;
        links::DeepLinkHandler(join, referral).applyUri(fuzzing::appContext().mode(), *url);
    }
    links::LocalAppLinkReceiver::linkFromArguments({text});
    return 0;
}
