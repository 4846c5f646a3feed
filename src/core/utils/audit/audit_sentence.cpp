/*
 * Turns one audit entry into display text by matching its action name against known strings and
 * reading fields from its details JSON. The sentence, the information lines and the change rows
 * are computed separately, each with its own tests on the action, so a new action may need a
 * branch in more than one of them. Fields are fetched as pointers through detail() and handed to
 * small converters that accept null, so an absent or unreadable field ends as a fallback text, a
 * zero mask or an omitted line. Nothing is kept between calls.
 */
#include "core/utils/audit/audit_sentence.h"

#include <cmath>
#include <limits>

#include "core/l10n/translations.h"
#include "core/models/audit_log.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/utils/format/time_ago.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/text/text_basics.h"
#include "core/utils/text/text_cut.h"

namespace audit {
namespace {

// Counted in UTF-16 units, as QString::size() does; the dots that mark a cut come on top of it.
constexpr qsizetype kPlainMaxUnits = 80;

QString tr(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// Folds a JSON null into "absent", so callers have a single null pointer to test. The result
// points at an existing JSON value and is not owned.
const Json *detail(const AuditEntry &entry, const char *key)
{
    const Json *value = json::member(entry.details(), key);
    return value && !value->is_null() ? value : nullptr;
}

// The text form of a JSON value as the log shows it: texts as they are, numbers in decimal,
// objects as "{key: value}" and lists as "[a, b]".
QString textForm(const Json &value)
{
    if (const auto text = json::text(value))
        return *text;
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_boolean())
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.is_number())
        return json::dumpText(value);
    // Containers recurse, and texts inside them carry no quotes: {"a": ["x", true]} comes out as
    // "{a: [x, true]}".
    QStringList parts;
    if (value.is_array()) {
        for (const Json &element : value)
            parts << textForm(element);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    for (auto it = value.begin(); it != value.end(); ++it)
        parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + textForm(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// An empty text counts as missing, which lets callers go straight to their fallback name. Values
// that are not texts are accepted too, so an id stored as the number 42 still gives "42".
std::optional<QString> str(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    QString text = textForm(*value);
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Reads a whole number from any JSON form the details may hold: unsigned, signed, floating or
// decimal text. Whatever does not fit a qint64 gives none instead of a wrapped number; booleans
// and containers give none as well.
std::optional<qint64> integer(const Json *value)
{
    if (!value)
        return std::nullopt;
    // Has to come before the is_number_integer() test, which also holds for unsigned values;
    // there, a value above the qint64 maximum would turn negative.
    if (value->is_number_unsigned()) {
        const auto u = value->get<quint64>();
        return u <= quint64(std::numeric_limits<qint64>::max()) ? std::optional<qint64>(qint64(u)) : std::nullopt;
    }
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double d = std::trunc(value->get<double>());
        // Converting a double outside the qint64 range is undefined, so the limits sit slightly
        // inside it (the maximum is about 9.223e18). Fractions are dropped toward zero: -3.7 gives
        // -3.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    if (const auto text = json::text(*value)) {
        // A decimal integer: an optional sign, then digits only.
        const QString t = *text;
        qsizetype start = (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) ? 1 : 0;
        // A sign with nothing after it is not a number. The scan below also turns away " 12",
        // "1.5" and "1e3", so only plain digits reach the conversion.
        if (start >= t.size())
            return std::nullopt;
        for (qsizetype i = start; i < t.size(); ++i)
            if (t.at(i) < QLatin1Char('0') || t.at(i) > QLatin1Char('9'))
                return std::nullopt;
        bool ok = false;
        const qint64 n = t.toLongLong(&ok);
        // Digits alone can still overflow: "9223372036854775808" is one above the maximum, clears
        // ok and gives none.
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    return std::nullopt;
}

// Expects seconds. A value that cannot be read shows the "none" text, while a real 0 is still
// formatted as a span.
QString duration(const Json *value)
{
    const auto seconds = integer(value);
    if (!seconds)
        return tr("audit_value_none");
    return display::formatShortSpan(std::chrono::seconds(*seconds));
}

// The form for one side of a before/after pair. Unlike textForm(), it translates booleans to on
// and off, gives null and empty text the "none" wording, and limits the length.
QString plain(const Json *value)
{
    if (!value || value->is_null())
        return tr("audit_value_none");
    if (value->is_boolean())
        return tr(value->get<bool>() ? "audit_value_on" : "audit_value_off");
    // A float with no fraction is printed without one, so 5.0 shows "5"; 2.5 falls through to the
    // JSON number form.
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (std::isfinite(d) && d == std::trunc(d))
            return QString::number(d, 'f', 0);
    }
    QString text = textForm(*value);
    if (text.isEmpty())
        return tr("audit_value_none");
    // A text of exactly 80 units stays whole; one of 81 is cut and gets the dots.
    if (text.size() > kPlainMaxUnits)
        text = text::cutToUnits(text, kPlainMaxUnits) + QStringLiteral("...");
    return text;
}

// Says only that a value was changed or removed, for fields whose content is not shown. Callers
// pass the new value: null, an empty text and an empty container count as removed, whereas false
// and 0 count as changed.
QString changedOrNone(const Json *value)
{
    // The order matters: each type test guards the access after it, since get_ref() on a value
    // that is not a string throws.
    const bool removed = !value || value->is_null() ||
                         (value->is_string() && value->get_ref<const std::string &>().empty()) ||
                         ((value->is_array() || value->is_object()) && value->empty());
    return tr(removed ? "audit_value_removed" : "audit_value_changed");
}

// Makes a label from a raw key, so "slow_mode" reads "Slow mode". A key of underscores alone would
// leave nothing, so it is returned unchanged and the label is not blank.
QString humanize(const QString &key)
{
    QString text = key;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text = text::trimmed(text);
    if (text.isEmpty())
        return key;
    return text::upperFirst(text);
}

// The shown name of a hat: its translation when a table has one, else the id.
QString hat(const Json *value)
{
    const auto id = str(value);
    if (!id)
        return tr("audit_value_none");
    // Only an id found in the catalog is used to build a translation key; any other id is shown as
    // it stands.
    if (cosmetics::inCatalog(cosmetics::CatalogKind::hat, *id))
        return i18n::trOr(QStringLiteral("hat_") + *id, *id);
    return *id;
}

// Prefers the name recorded in the details, then the entry's target name, then a translated
// placeholder.
QString roleName(const AuditEntry &entry)
{
    if (auto name = str(detail(entry, "name")))
        return *name;
    if (entry.targetName())
        return *entry.targetName();
    return tr("audit_unknown_role");
}

// The name the lookup gives wins over the one recorded in the entry. An empty NameLookup is
// allowed and has to be tested first, because calling an empty std::function throws.
QString memberName(const AuditEntry &entry, const NameLookup &nameOf)
{
    if (entry.targetId() && nameOf)
        if (auto name = nameOf(*entry.targetId()))
            return *name;
    if (entry.targetName())
        return *entry.targetName();
    return tr("audit_unknown_user");
}

QString overrideTarget(const AuditEntry &entry, const NameLookup &nameOf)
{
    const auto name = str(detail(entry, "override_target_name"));
    const Json *type = detail(entry, "override_target_type");
    // A type that is absent, not a text or anything but "member" takes the role path below. That
    // decides both whether the user lookup is tried and which placeholder stands in for a missing
    // name.
    if (type && json::text(*type) == QStringLiteral("member")) {
        if (const auto id = str(detail(entry, "override_target_id")); id && nameOf)
            if (auto known = nameOf(*id))
                return *known;
        return name.value_or(tr("audit_unknown_user"));
    }
    return name.value_or(tr("audit_unknown_role"));
}

QString overrideChannel(const AuditEntry &entry)
{
    if (auto name = str(detail(entry, "channel_name")))
        return *name;
    if (entry.targetName())
        return *entry.targetName();
    return tr("audit_unknown_channel");
}

QString sentence(const char *key, const i18n::Args &args)
{
    return args.empty() ? tr(key) : i18n::trArgs(QString::fromLatin1(key), args);
}

QStringList namesOf(qint64 mask)
{
    return permissions::permissionNames(mask);
}

// Pairs a setting's key in the log with the translation key of its label. Plain literals keep the
// table constexpr.
struct SettingLabel
{
    const char *setting;
    const char *label;
};

// Each setting appears once, so the row order has no effect on the lookup. A setting without a row
// is labelled by settingChange() from its own key.
constexpr SettingLabel kSettingLabels[] = {
    {"push_notifications_enabled", "push_notifications"},
    {"push_content_enabled", "push_content"},
    {"push_sender_name_enabled", "push_sender_name"},
    {"show_voice_activity", "show_voice_activity"},
    {"allow_external_emojis", "allow_external_emojis"},
    {"allow_personal_emojis", "allow_personal_emojis"},
    {"allow_member_emoji_upload", "allow_member_emoji_upload"},
    {"allow_guest_join", "allow_guest_join"},
    {"guest_autokick_days", "guest_autokick"},
    {"spam_max_messages_per_minute", "spam_rate"},
    {"spam_timeout_seconds", "spam_timeout_length"},
    {"welcome_enabled", "welcome_enabled"},
    {"welcome_channel_id", "welcome_channel"},
    {"welcome_message", "welcome_message_body"},
    {"welcome_image_urls", "welcome_images"},
    {"welcome_mode", "welcome_mode"},
    {"welcome_image_overlays", "audit_setting_welcome_overlays"},
    {"registration_mode", "audit_setting_registration_mode"},
    {"server_name", "server_name"},
    {"server_icon_url", "server_icon"},
};

// The entries of the "changes" map, each as (field, its "from", its "to").
struct FieldChange
{
    QString field;
    // Both pointers refer to values inside the "changes" JSON and are not owned, so a FieldChange
    // must not outlive it. Null stands for absent as well as for a JSON null.
    const Json *from = nullptr;
    const Json *to = nullptr;
};

std::vector<FieldChange> changesOf(const AuditEntry &entry)
{
    std::vector<FieldChange> out;
    const Json *changes = detail(entry, "changes");
    if (!changes || !changes->is_object())
        return out;
    for (auto it = changes->begin(); it != changes->end(); ++it) {
        FieldChange change{QString::fromStdString(it.key())};
        // A field whose value is not an object still gets an entry, with both sides null, so the
        // change is listed even though its values cannot be told.
        if (it.value().is_object()) {
            change.from = json::member(it.value(), "from");
            change.to = json::member(it.value(), "to");
            if (change.from && change.from->is_null())
                change.from = nullptr;
            if (change.to && change.to->is_null())
                change.to = nullptr;
        }
        out.push_back(change);
    }
    return out;
}

bool isContainer(const Json *value)
{
    return value && (value->is_object() || value->is_array());
}

// Builds the row for one field of a role_update. Permissions become added and removed names, an
// icon only says changed or removed, and the rest become a before/after pair.
Change roleFieldChange(const FieldChange &c)
{
    Change change;
    if (c.field == QLatin1String("permissions")) {
        const qint64 from = integer(c.from).value_or(0);
        const qint64 to = integer(c.to).value_or(0);
        change.label = tr("permissions");
        // The masks are compared bit by bit: from 5 (101) to 6 (110) adds 2 and removes 1, while
        // the shared bit 4 is left out. An unreadable side counts as 0, so with no "from" every
        // bit of "to" is added.
        change.added = namesOf(to & ~from);
        change.removed = namesOf(from & ~to);
        return change;
    }
    if (c.field == QLatin1String("hat_id")) {
        change.label = tr("audit_field_hat");
        change.from = hat(c.from);
        change.to = hat(c.to);
        return change;
    }
    if (c.field == QLatin1String("icon_url")) {
        change.label = tr("audit_field_icon");
        change.value = changedOrNone(c.to);
        return change;
    }
    if (c.field == QLatin1String("name"))
        change.label = tr("audit_field_name");
    else if (c.field == QLatin1String("color"))
        change.label = tr("audit_field_color");
    else if (c.field == QLatin1String("position"))
        change.label = tr("audit_field_position");
    else
        change.label = humanize(c.field);
    change.from = plain(c.from);
    change.to = plain(c.to);
    return change;
}

Change settingChange(const FieldChange &c)
{
    Change change;
    const auto labelKey = settingLabelKey(c.field);
    // The label falls back twice: a setting without a table row, or with a label key that has no
    // translation, is named after its humanized key.
    change.label = labelKey ? i18n::trOr(*labelKey, humanize(c.field)) : humanize(c.field);
    // Ids, URLs and containers are reported without their content. Both sides are tested for
    // containers, so a list that was replaced by null still takes this branch and reads as
    // removed.
    if (c.field.endsWith(QLatin1String("_id")) || c.field.endsWith(QLatin1String("_url")) ||
        c.field.endsWith(QLatin1String("_urls")) || isContainer(c.from) || isContainer(c.to)) {
        change.value = changedOrNone(c.to);
    } else if (c.field == QLatin1String("spam_timeout_seconds")) {
        change.from = duration(c.from);
        change.to = duration(c.to);
    } else {
        change.from = plain(c.from);
        change.to = plain(c.to);
    }
    return change;
}

// Keeps the case of the action, unlike humanize(), and gives "?" when nothing but underscores and
// blanks remains, so the sentence never has an empty slot.
QString unknownAction(const QString &action)
{
    QString text = action;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    text = text::trimmed(text);
    return text.isEmpty() ? QStringLiteral("?") : text;
}

} // namespace

std::optional<QString> settingLabelKey(const QString &settingKey)
{
    for (const SettingLabel &row : kSettingLabels)
        if (settingKey == QLatin1String(row.setting))
            return QString::fromLatin1(row.label);
    return std::nullopt;
}

// Each branch matches one or two exact action names and returns, so their order is free. The names
// in the argument lists are the placeholders the translated sentence is filled by, so a rename
// here must be matched in the translations.
QString auditSentence(const AuditEntry &entry, const NameLookup &nameOf)
{
    const QString &action = entry.action();
    const auto is = [&action](const char *name) { return action == QLatin1String(name); };
    const QString role = QStringLiteral("role");
    const QString member = QStringLiteral("member");

    if (is("role_create"))
        return sentence("audit_role_create", {{role, roleName(entry)}});
    if (is("role_update"))
        return sentence("audit_role_update", {{role, roleName(entry)}});
    if (is("role_delete"))
        return sentence("audit_role_delete", {{role, roleName(entry)}});
    if (is("role_move"))
        return sentence("audit_role_move", {{role, roleName(entry)}});
    if (is("member_role_add") || is("member_role_remove")) {
        // The entry's target is the member here, so the role has to come from "role_name";
        // roleName() would fall back to the target name and show the member as the role.
        const QString granted = str(detail(entry, "role_name")).value_or(tr("audit_unknown_role"));
        return sentence(is("member_role_add") ? "audit_member_role_add" : "audit_member_role_remove",
                        {{role, granted}, {member, memberName(entry, nameOf)}});
    }
    if (is("override_set") || is("override_delete"))
        return sentence(is("override_set") ? "audit_override_set" : "audit_override_delete",
                        {{QStringLiteral("target"), overrideTarget(entry, nameOf)},
                         {QStringLiteral("channel"), overrideChannel(entry)}});
    if (is("member_kick"))
        return sentence("audit_member_kick", {{member, memberName(entry, nameOf)}});
    if (is("member_ban"))
        return sentence("audit_member_ban", {{member, memberName(entry, nameOf)}});
    if (is("member_unban"))
        return sentence("audit_member_unban", {{member, memberName(entry, nameOf)}});
    if (is("member_timeout"))
        return sentence("audit_member_timeout",
                        {{member, memberName(entry, nameOf)},
                         {QStringLiteral("duration"), duration(detail(entry, "duration_seconds"))}});
    if (is("member_timeout_clear"))
        return sentence("audit_member_timeout_clear", {{member, memberName(entry, nameOf)}});
    if (is("group_timeout")) {
        const QString length = duration(detail(entry, "duration_seconds"));
        // A missing or empty role name means the timeout covered everyone, which has a sentence of
        // its own.
        if (const auto group = str(detail(entry, "role_name")))
            return sentence("audit_group_timeout", {{role, *group}, {QStringLiteral("duration"), length}});
        return sentence("audit_group_timeout_everyone", {{QStringLiteral("duration"), length}});
    }
    if (is("group_timeout_clear")) {
        if (const auto group = str(detail(entry, "role_name")))
            return sentence("audit_group_timeout_clear", {{role, *group}});
        return sentence("audit_group_timeout_clear_everyone", {});
    }
    if (is("settings_update"))
        return sentence("audit_settings_update", {});
    if (is("nickname_change")) {
        const auto from = str(detail(entry, "from"));
        const auto to = str(detail(entry, "to"));
        // str() treats an empty nickname as missing, so a change to "" reads as cleared. This test
        // comes first, so an entry with neither side also reads as cleared.
        if (!to)
            return sentence("audit_nickname_clear", {{member, memberName(entry, nameOf)}});
        if (!from)
            return sentence("audit_nickname_set", {{member, memberName(entry, nameOf)}, {QStringLiteral("to"), *to}});
        return sentence(
            "audit_nickname_change",
            {{member, memberName(entry, nameOf)}, {QStringLiteral("from"), *from}, {QStringLiteral("to"), *to}});
    }
    // An action with no branch above is still shown, under its own name with underscores turned to
    // spaces.
    return sentence("audit_unknown", {{QStringLiteral("action"), unknownAction(action)}});
}

QStringList auditInfoLines(const AuditEntry &entry)
{
    QStringList lines;
    // The reason is shown for whichever action carries one; the lines after it depend on the
    // action.
    if (const auto reason = str(detail(entry, "reason")))
        lines << sentence("audit_reason", {{QStringLiteral("reason"), *reason}});
    if (entry.action() == QLatin1String("member_ban")) {
        const Json *blockIp = detail(entry, "block_ip");
        // Only a JSON true counts; 1 or "true" does not. The type test must precede get<bool>(),
        // which throws on other types.
        if (blockIp && blockIp->is_boolean() && blockIp->get<bool>())
            lines << tr("audit_ip_blocked");
    }
    if (entry.action() == QLatin1String("group_timeout") || entry.action() == QLatin1String("group_timeout_clear"))
        if (const auto affected = integer(detail(entry, "affected")))
            lines << sentence("audit_affected", {{QStringLiteral("n"), QString::number(*affected)}});
    return lines;
}

// Actions without a branch give an empty list. Masks that are missing, unreadable or 0 add no row,
// so a role created without permissions has no changes to show.
QList<Change> auditChanges(const AuditEntry &entry)
{
    QList<Change> changes;
    const QString &action = entry.action();
    if (action == QLatin1String("role_create")) {
        const qint64 bits = integer(detail(entry, "permissions")).value_or(0);
        if (bits != 0) {
            Change change;
            change.label = tr("permissions");
            change.added = namesOf(bits);
            changes << change;
        }
    } else if (action == QLatin1String("role_delete")) {
        const qint64 bits = integer(detail(entry, "permissions")).value_or(0);
        if (bits != 0) {
            Change change;
            change.label = tr("permissions");
            // A deleted role's permissions are joined into one value instead of filling the
            // removed list, which role_update uses for bits taken away.
            change.value = namesOf(bits).join(QStringLiteral(", "));
            changes << change;
        }
        // Unlike the mask above, a count of 0 holders is shown; only a missing or unreadable count
        // leaves the row out.
        if (const auto holders = integer(detail(entry, "holders"))) {
            Change change;
            change.label = tr("audit_holders");
            change.value = QString::number(*holders);
            changes << change;
        }
    } else if (action == QLatin1String("role_update")) {
        for (const FieldChange &c : changesOf(entry))
            changes << roleFieldChange(c);
    } else if (action == QLatin1String("settings_update")) {
        for (const FieldChange &c : changesOf(entry))
            changes << settingChange(c);
    } else if (action == QLatin1String("override_set") || action == QLatin1String("override_delete")) {
        // The two masks are independent, so an override gives zero, one or two rows, allowed
        // before denied. Deleting an override lists the masks recorded in the entry in the same
        // way.
        const qint64 allow = integer(detail(entry, "allow")).value_or(0);
        const qint64 deny = integer(detail(entry, "deny")).value_or(0);
        if (allow != 0) {
            Change change;
            change.label = tr("audit_allowed");
            change.value = namesOf(allow).join(QStringLiteral(", "));
            changes << change;
        }
        if (deny != 0) {
            Change change;
            change.label = tr("audit_denied");
            change.value = namesOf(deny).join(QStringLiteral(", "));
            changes << change;
        }
    }
    return changes;
}

} // namespace audit
