/*
 * Turns the loosely typed JSON of bot messages into component rows and embeds.
 * ComponentRow::listFrom picks the usable rows and hands each component, by its "type", to the
 * button or select parser, which fills a variant in wire order. MessageEmbed::listFrom runs
 * MessageEmbed::fromJson through a shared list helper, and that in turn builds the author and
 * fields. Bad input narrows the result instead of failing it, so isLink and isEmpty work on
 * whatever survived.
 */
#include "core/models/message_components.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

namespace {

// Missing text and text of white space alone count the same here, so a title of two spaces does
// not make an embed visible.
bool blank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// The member `key` of `object` when `object` is an object and the member is a non-empty text.
std::optional<QString> nonEmptyMember(const Json *object, std::string_view key)
{
    // The null test comes first so that callers can pass the result of rules::value straight in,
    // even when the key is absent.
    return object && object->is_object() ? rules::lenientText(*object, key) : std::nullopt;
}

} // namespace

ButtonComponent ButtonComponent::fromJson(const Json &o)
{
    ButtonComponent b;
    b.m_label = rules::lenientText(o, "label", QString());
    const QString style = rules::lenientText(o, "style", QString());
    // An unknown or missing style matches no branch and keeps the member default, secondary; the
    // text "secondary" takes that same path.
    if (style == u"primary")
        b.m_style = ComponentButtonStyle::primary;
    else if (style == u"danger")
        b.m_style = ComponentButtonStyle::danger;
    else if (style == u"link")
        b.m_style = ComponentButtonStyle::link;
    b.m_customId = rules::lenientText(o, "custom_id", QString());
    b.m_url = rules::lenientText(o, "url", QString());
    b.m_disabled = rules::flag(o, "disabled");
    return b;
}

bool ButtonComponent::isLink() const
{
    // A button with only a URL is a link even while style() still reports secondary. A custom id
    // beside the URL makes it an ordinary button unless the style is link.
    return m_style == ComponentButtonStyle::link || (m_customId.isEmpty() && !m_url.isEmpty());
}

SelectComponent SelectComponent::fromJson(const Json &o)
{
    SelectComponent s;
    s.m_customId = rules::lenientText(o, "custom_id", QString());
    s.m_placeholder = rules::lenientText(o, "placeholder", QString());
    if (const Json *options = rules::value(o, "options"); options && options->is_array()) {
        for (const Json &element : *options) {
            auto value = rules::lenientText(element, "value");
            // The value is the one required key of an option, because the label falls back to it.
            if (!element.is_object() || !value)
                continue;
            // An option of just {"value": "a"} gets the label "a", the value "a" and no
            // description.
            s.m_options.append(SelectOption{rules::lenientText(element, "label", *value), *value,
                                            rules::lenientText(element, "description")});
        }
    }
    s.m_disabled = rules::flag(o, "disabled");
    return s;
}

QList<ComponentRow> ComponentRow::listFrom(const Json &value)
{
    QList<ComponentRow> rows;
    // Needed before the loop: a range-for over a JSON object would walk its member values, and
    // over a plain number would yield the number itself.
    if (!value.is_array())
        return rows;
    for (const Json &element : value) {
        // A missing type is an empty optional, which compares unequal to the text, so it is
        // skipped here too.
        if (!element.is_object() || rules::lenientText(element, "type") != u"row")
            continue;
        const Json *components = rules::value(element, "components");
        if (!components || !components->is_array())
            continue;
        ComponentRow row;
        for (const Json &c : *components) {
            if (!c.is_object())
                continue;
            const auto type = rules::lenientText(c, "type");
            if (type == u"button")
                row.m_components.append(ButtonComponent::fromJson(c));
            else if (type == u"select")
                row.m_components.append(SelectComponent::fromJson(c));
        }
        // Keeps the promise that a row's components are never empty: a row holding only unknown
        // types disappears.
        if (!row.m_components.isEmpty())
            rows.append(std::move(row));
    }
    return rows;
}

EmbedAuthor EmbedAuthor::fromJson(const Json &o)
{
    EmbedAuthor a;
    // A missing name becomes empty text, so an author object without one still yields an author.
    a.m_name = rules::lenientText(o, "name", QString());
    a.m_iconUrl = rules::lenientText(o, "icon_url");
    return a;
}

MessageEmbed MessageEmbed::fromJson(const Json &o)
{
    MessageEmbed e;
    e.m_title = rules::lenientText(o, "title");
    e.m_description = rules::lenientText(o, "description");
    e.m_url = rules::lenientText(o, "url");
    e.m_color = rules::looseInteger(o, "color");
    if (const Json *author = rules::value(o, "author"); author && author->is_object())
        e.m_author = EmbedAuthor::fromJson(*author);
    if (const Json *fields = rules::value(o, "fields"); fields && fields->is_array()) {
        for (const Json &f : *fields) {
            auto name = rules::lenientText(f, "name");
            auto value = rules::lenientText(f, "value");
            // A field needs both texts; one with a name alone is dropped.
            if (name && value)
                e.m_fields.append(EmbedField{*name, *value, rules::flag(f, "inline")});
        }
    }
    e.m_imageUrl = nonEmptyMember(rules::value(o, "image"), "url");
    e.m_thumbnailUrl = nonEmptyMember(rules::value(o, "thumbnail"), "url");
    const Json *footer = rules::value(o, "footer");
    e.m_footerText = nonEmptyMember(footer, "text");
    e.m_footerIconUrl = nonEmptyMember(footer, "icon_url");
    // Two steps can fail, a missing text and an unparsable one, and both leave the time as none.
    if (auto stamp = rules::lenientText(o, "timestamp"))
        if (auto time = rules::parseTime(*stamp))
            e.m_timestamp = time->toLocalTime();
    return e;
}

QList<MessageEmbed> MessageEmbed::listFrom(const Json &value)
{
    return rules::lenientRecordListOf<MessageEmbed>(value, &MessageEmbed::fromJson);
}

bool MessageEmbed::isEmpty() const
{
    // The author counts by presence, not by its name, so an embed with a nameless author is not
    // empty.
    return blank(m_title) && blank(m_description) && blank(m_imageUrl) && blank(m_thumbnailUrl) &&
           blank(m_footerText) && !m_author && m_fields.isEmpty();
}
