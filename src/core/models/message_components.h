#pragma once
// Interactive component rows (buttons, select menus) and rich embeds of bot messages. Every key is
// read leniently: whatever cannot be used is skipped or becomes none, and nothing here throws.
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

#include "core/base/json_fwd.h"

enum class ComponentButtonStyle { primary, secondary, danger, link };

class ButtonComponent
{
public:
    static ButtonComponent fromJson(const Json &object);

    const QString &label() const { return m_label; }
    ComponentButtonStyle style() const { return m_style; }
    const QString &customId() const { return m_customId; }
    const QString &url() const { return m_url; }
    bool disabled() const { return m_disabled; }
    // A link style, or no custom id but a URL.
    bool isLink() const;

private:
    QString m_label;
    ComponentButtonStyle m_style = ComponentButtonStyle::secondary;
    QString m_customId;
    QString m_url;
    bool m_disabled = false;
};

struct SelectOption
{
    QString label;
    QString value;
    std::optional<QString> description;
};

class SelectComponent
{
public:
    static SelectComponent fromJson(const Json &object);

    const QString &customId() const { return m_customId; }
    const QString &placeholder() const { return m_placeholder; }
    const QList<SelectOption> &options() const { return m_options; }
    bool disabled() const { return m_disabled; }

private:
    QString m_customId;
    QString m_placeholder;
    QList<SelectOption> m_options;
    bool m_disabled = false;
};

// A button or a select menu, in the order the row holds them.
using MessageComponent = std::variant<ButtonComponent, SelectComponent>;

class ComponentRow
{
public:
    // Rows of type "row" whose components are "button" or "select" objects; a row left empty is
    // dropped. A value that is not an array gives no rows.
    static QList<ComponentRow> listFrom(const Json &value);

    // Never empty.
    const QList<MessageComponent> &components() const { return m_components; }

private:
    QList<MessageComponent> m_components;
};

struct EmbedField
{
    QString name;
    QString value;
    bool isInline = false; // the wire key "inline"
};

class EmbedAuthor
{
public:
    static EmbedAuthor fromJson(const Json &object);
    const QString &name() const { return m_name; }
    const std::optional<QString> &iconUrl() const { return m_iconUrl; }

private:
    QString m_name;
    std::optional<QString> m_iconUrl;
};

class MessageEmbed
{
public:
    static MessageEmbed fromJson(const Json &object);
    // Objects of an array, each by fromJson; anything else gives an empty list.
    static QList<MessageEmbed> listFrom(const Json &value);

    const std::optional<QString> &title() const { return m_title; }
    const std::optional<QString> &description() const { return m_description; }
    const std::optional<QString> &url() const { return m_url; }
    // The card edge colour as 0xRRGGBB.
    std::optional<qint64> color() const { return m_color; }
    const std::optional<EmbedAuthor> &author() const { return m_author; }
    const QList<EmbedField> &fields() const { return m_fields; }
    const std::optional<QString> &imageUrl() const { return m_imageUrl; }
    const std::optional<QString> &thumbnailUrl() const { return m_thumbnailUrl; }
    const std::optional<QString> &footerText() const { return m_footerText; }
    const std::optional<QString> &footerIconUrl() const { return m_footerIconUrl; }
    // In local time.
    const std::optional<QDateTime> &timestamp() const { return m_timestamp; }

    // Nothing visible: no title, description, image, thumbnail or footer text beyond white space,
    // no author and no fields (a URL, colour, footer icon or time alone show nothing).
    bool isEmpty() const;

private:
    std::optional<QString> m_title;
    std::optional<QString> m_description;
    std::optional<QString> m_url;
    std::optional<qint64> m_color;
    std::optional<EmbedAuthor> m_author;
    QList<EmbedField> m_fields;
    std::optional<QString> m_imageUrl;
    std::optional<QString> m_thumbnailUrl;
    std::optional<QString> m_footerText;
    std::optional<QString> m_footerIconUrl;
    std::optional<QDateTime> m_timestamp;
};
