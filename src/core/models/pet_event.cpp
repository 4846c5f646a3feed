/*
 * Parses one pet event from JSON into a single type that covers every kind. Only an object with a
 * usable "kind" gives an event; each other key is read on its own, and an unusable one leaves its
 * field at the default without rejecting the rest. The helpers above tryParse hold the number and
 * text list rules that several keys share.
 */
#include "core/models/pet_event.h"

#include "core/base/json.h"

namespace {

// A number greater than zero (before cutting), cut toward zero.
std::optional<qint64> positiveNumber(const Json &o, std::string_view key)
{
    const Json *v = rules::value(o, key);
    // The sign is tested on the uncut number, so 0.5 passes and is then cut to 0. The negated
    // comparison also turns away NaN.
    if (!v || !v->is_number() || !(v->get<double>() > 0))
        return std::nullopt;
    return rules::numberValue(*v);
}

// A number zero or greater, cut toward zero.
std::optional<qint64> nonNegativeNumber(const Json &o, std::string_view key)
{
    const Json *v = rules::value(o, key);
    // Tested before cutting, so -0.5 is refused although it would cut to 0.
    if (!v || !v->is_number() || !(v->get<double>() >= 0))
        return std::nullopt;
    return rules::numberValue(*v);
}

// Keeps the order and skips entries that are not text or are empty; a null pointer, from a missing
// key, gives an empty list.
QStringList nonEmptyTexts(const Json *array)
{
    QStringList out;
    if (!array || !array->is_array())
        return out;
    for (const Json &e : *array)
        if (e.is_string() && !e.get_ref<const std::string &>().empty())
            out.append(QString::fromStdString(e.get_ref<const std::string &>()));
    return out;
}

} // namespace

std::optional<PetEvent> PetEvent::tryParse(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    auto kind = rules::lenientText(value, "kind");
    if (!kind)
        return std::nullopt;
    PetEvent e;
    e.m_kind = *kind;
    e.m_actor = rules::lenientText(value, "actor");
    // Read directly, not through lenientText, so an empty text is stored too.
    if (const Json *pet = rules::value(value, "pet"); pet && pet->is_string())
        e.m_pet = QString::fromStdString(pet->get_ref<const std::string &>());
    e.m_trick = rules::lenientText(value, "trick");
    e.m_pack = rules::lenientText(value, "pack");
    e.m_place = rules::lenientText(value, "place");
    if (auto until = rules::lenientText(value, "until"))
        e.m_until = rules::TimeText(*until);
    e.m_coat = rules::lenientText(value, "coat");
    e.m_invite = rules::lenientText(value, "invite");
    e.m_visit = rules::lenientText(value, "visit");
    e.m_reason = rules::lenientText(value, "reason");
    e.m_players = nonEmptyTexts(rules::value(value, "players"));
    e.m_from = rules::lenientText(value, "from");
    e.m_count = positiveNumber(value, "count");
    e.m_online = nonNegativeNumber(value, "online");
    e.m_visitor = rules::lenientText(value, "visitor");
    // Both entries must be numbers before they are dereferenced below. Their order is not checked:
    // [9, 3] is kept as 9 and 3.
    if (const Json *range = rules::value(value, "range");
        range && range->is_array() && range->size() == 2 && (*range)[0].is_number() && (*range)[1].is_number())
        e.m_range = std::pair(*rules::numberValue((*range)[0]), *rules::numberValue((*range)[1]));
    e.m_number = positiveNumber(value, "number");
    e.m_result = rules::lenientText(value, "result");
    e.m_answer = positiveNumber(value, "answer");
    // The size is tested before and after filtering. Three entries with one empty would filter
    // down to two but fail here; two entries with one empty pass here and fail below.
    if (const Json *options = rules::value(value, "options"); options && options->is_array() && options->size() == 2) {
        const QStringList texts = nonEmptyTexts(options);
        if (texts.size() == 2)
            e.m_options = texts;
    }
    if (const Json *top = rules::value(value, "top"); top && top->is_array()) {
        for (const Json &entry : *top) {
            auto userId = rules::lenientText(entry, "user_id");
            const Json *count = rules::value(entry, "count");
            // An entry needs both a user id and a numeric count; zero and negative counts are
            // kept.
            if (userId && count && count->is_number())
                e.m_top.append(PetTopCount{*userId, *rules::numberValue(*count)});
        }
    }
    return e;
}

bool isAccountId(const QString &id)
{
    // Rules out only empty text and the pet's own author id; the form of other ids is not checked.
    return !id.isEmpty() && id != QStringView(kPetAuthorId);
}
