/*
 * Reads a bot's private answer from the outside in. The response takes its own texts and lists,
 * hands the "modal" value to the modal reader, and that one hands "fields" to the field reader.
 * Unusable input collapses upward: fields without an id vanish, and a modal left without fields
 * becomes no modal at all.
 */
#include "core/models/ephemeral_response.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

QList<ModalField> ModalField::listFrom(const Json &value)
{
    QList<ModalField> out;
    if (!value.is_array())
        return out;
    for (const Json &element : value) {
        if (!element.is_object())
            continue;
        ModalField f;
        f.m_customId = rules::text(element, "custom_id", QString());
        // The label falls back to the id, so the id has to be read first: {"custom_id": "age"}
        // gets the label "age".
        f.m_label = rules::text(element, "label", f.m_customId);
        f.m_placeholder = rules::text(element, "placeholder", QString());
        f.m_paragraph = rules::lenientText(element, "style") == u"paragraph";
        f.m_required = rules::flag(element, "required");
        f.m_value = rules::text(element, "value", QString());
        // The id is tested last, so an element without one is dropped only after its other texts
        // were read, and a label of the wrong type still throws.
        if (!f.m_customId.isEmpty())
            out.append(std::move(f));
    }
    return out;
}

std::optional<InteractionModal> InteractionModal::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    InteractionModal m;
    m.m_customId = rules::text(value, "custom_id", QString());
    m.m_title = rules::text(value, "title", QString());
    m.m_fields = ModalField::listFrom(rules::raw(value, "fields"));
    if (m.m_fields.isEmpty())
        return std::nullopt;
    return m;
}

EphemeralResponse EphemeralResponse::fromJson(const Json &o)
{
    EphemeralResponse r;
    r.m_type = rules::text(o, "type", QString());
    r.m_content = rules::text(o, "content", QString());
    r.m_embeds = MessageEmbed::listFrom(rules::raw(o, "embeds"));
    r.m_components = ComponentRow::listFrom(rules::raw(o, "components"));
    r.m_modal = InteractionModal::fromJson(rules::raw(o, "modal"));
    return r;
}

bool EphemeralResponse::isEmpty() const
{
    // The type does not count: a response with a type and the content "  " is still empty.
    return m_content.trimmed().isEmpty() && m_embeds.isEmpty() && m_components.isEmpty() && !m_modal;
}
