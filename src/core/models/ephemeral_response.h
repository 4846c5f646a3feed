#pragma once
// A bot's private answer to an interaction: text, embeds, component rows, or a modal form to fill.
#include <QList>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/message_components.h"

class ModalField
{
public:
    // Objects of an array whose "custom_id" is a non-empty text; anything else gives an empty
    // list. Throws RecordParseError when "custom_id", "label", "placeholder" or "value" is present
    // and not a text.
    static QList<ModalField> listFrom(const Json &value);

    const QString &customId() const { return m_customId; }
    const QString &label() const { return m_label; }
    const QString &placeholder() const { return m_placeholder; }
    // Several lines ("style": "paragraph") instead of one.
    bool paragraph() const { return m_paragraph; }
    bool required() const { return m_required; }
    const QString &value() const { return m_value; }

private:
    QString m_customId;
    QString m_label;
    QString m_placeholder;
    bool m_paragraph = false;
    bool m_required = false;
    QString m_value;
};

class InteractionModal
{
public:
    // None when `value` is not an object or has no usable field. Throws RecordParseError when
    // "custom_id" or "title" (or a field's text key) is present and not a text.
    static std::optional<InteractionModal> fromJson(const Json &value);

    const QString &customId() const { return m_customId; }
    const QString &title() const { return m_title; }
    // At least one field.
    const QList<ModalField> &fields() const { return m_fields; }

private:
    QString m_customId;
    QString m_title;
    QList<ModalField> m_fields;
};

class EphemeralResponse
{
public:
    // Throws RecordParseError when "type" or "content" is present and not a text, or the modal
    // breaks its rules; embeds and components never fail.
    static EphemeralResponse fromJson(const Json &object);

    const QString &type() const { return m_type; }
    const QString &content() const { return m_content; }
    const QList<MessageEmbed> &embeds() const { return m_embeds; }
    const QList<ComponentRow> &components() const { return m_components; }
    const std::optional<InteractionModal> &modal() const { return m_modal; }

    // No text beyond white space, no embeds, no components and no modal.
    bool isEmpty() const;

private:
    QString m_type;
    QString m_content;
    QList<MessageEmbed> m_embeds;
    QList<ComponentRow> m_components;
    std::optional<InteractionModal> m_modal;
};
