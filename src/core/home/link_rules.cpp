/*
 * Answers three separate questions from the values passed in, without keeping state.
 */
#include "core/home/link_rules.h"

namespace home {

std::optional<Server> serverForSlug(const QList<Server> &servers, const QString &slug)
{
    // Skipping empty slugs keeps an empty argument from matching a server that has none.
    for (const Server &server : servers)
        if (!server.slug().isEmpty() && server.slug().compare(slug, Qt::CaseInsensitive) == 0)
            return server;
    return std::nullopt;
}

PttKeyEffect pttKeyEffect(const PttKeyInput &input)
{
    if (!input.voiceConnected || !input.pttMode || !input.pttKeyId)
        return PttKeyEffect::notHandled;
    if (input.textFieldFocused || input.key != *input.pttKeyId)
        return PttKeyEffect::notHandled;
    // Only the push-to-talk key itself gets this far, so even a phase without an effect is
    // swallowed and not passed on.
    switch (input.phase) {
    case KeyPhase::down:
    case KeyPhase::repeat:
        return PttKeyEffect::activate;
    case KeyPhase::up:
        return PttKeyEffect::deactivate;
    case KeyPhase::other:
        break;
    }
    return PttKeyEffect::swallowed;
}

KeyedText otherCallMessage(const QList<Server> &servers, const QString &voiceServerId)
{
    for (const Server &server : servers)
        if (server.id() == voiceServerId && !server.name().isEmpty()) {
            // The isolate marks keep a right-to-left name from reordering the sentence around it.
            const QString isolated = QChar(0x2068) + server.name() + QChar(0x2069);
            return {QStringLiteral("pet_none_other_call"), {{QStringLiteral("server"), isolated}}};
        }
    return {QStringLiteral("pet_none_other_call_plain"), {}};
}

} // namespace home
