/*
 * Turns bytes into JSON values under fixed limits, and offers small helpers to write values and
 * look into them. read() checks the size, then lets the library's event parser drive a DomBuilder,
 * which keeps one frame per open container and hands each finished value to the frame below it. A
 * handler that returns false ends the parse, and the builder's stored reason becomes the result's
 * refusal. Both parse() overloads are read() with the reason dropped.
 */
#include "core/base/json.h"
#include "core/base/json_reader.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace json {

namespace {
// Builds the value bottom-up: a container is made once its members are complete, with room for
// all of them. (The library's own builder inserts into live objects, and an ordered object that
// grows copies every member it holds, nested values and all, since its keys are const.) Every
// step checks the limits first, and a refusal ends the reading at once.
class DomBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit DomBuilder(const Limits &limits) : m_limits(limits) {}

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t &) { return put(Json(value)); }
    bool string(string_t &value) { return put(Json(std::move(value))); }
    bool binary(binary_t &value) { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(true); }
    bool key(string_t &key)
    {
        Frame &top = m_stack.back();
        if (top.members.size() >= m_limits.maxMembers)
            return refuse(Refusal::tooManyMembers);
        // The key waits here until put() joins it to its value. A container as value gets a frame
        // of its own, so the keys inside it don't overwrite this one.
        top.key = std::move(key);
        return true;
    }
    bool end_object()
    {
        // The frame leaves the stack before put() runs, so that put() finds the parent on top, or
        // an empty stack for the outermost container.
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        Json object(Json::value_t::object);
        // Filled through the vector under the ordered map: its own insert looks each key up
        // linearly. A repeated key keeps its first place and takes the last value.
        auto &entries = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
        entries.reserve(frame.members.size());
        std::unordered_map<std::string_view, std::size_t> seen;
        seen.reserve(frame.members.size());
        for (auto &[key, value] : frame.members) {
            if (const auto at = seen.find(key); at != seen.end()) {
                // {"a":1,"b":2,"a":3} thus becomes {"a":3,"b":2}.
                entries[at->second].second = std::move(value);
                continue;
            }
            entries.emplace_back(std::move(key), std::move(value));
            // The view must refer to the stored key, as `key` itself has been moved from. Moving
            // the entries would leave views of short strings dangling.
            seen.emplace(entries.back().first, entries.size() - 1); // no reallocation: room was reserved
        }
        return put(std::move(object));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array()
    {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        Json array(Json::value_t::array);
        array.get_ref<Json::array_t &>() = std::move(frame.items);
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return refuse(Refusal::notJson);
    }

    std::optional<Json> root;
    Refusal refusal = Refusal::none;

private:
    struct Frame
    {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> items;
    };

    bool refuse(Refusal why)
    {
        // The first reason is kept, so a later report can't hide which limit was passed.
        if (refusal == Refusal::none)
            refusal = why;
        return false;
    }
    bool open(bool object)
    {
        // An array's room is checked here as well as in put(), because put() sees a nested
        // container only after all of it has been read.
        if (!m_stack.empty() && !m_stack.back().object && m_stack.back().items.size() >= m_limits.maxItems)
            return refuse(Refusal::tooManyItems);
        // The stack size is the number of containers already open: with maxDepth 2, the third
        // bracket of "[[[" finds two frames and is refused. A limit of 0 or less refuses every
        // container but still lets a lone scalar through.
        if (m_stack.size() >= std::size_t(std::max(m_limits.maxDepth, 0)))
            return refuse(Refusal::tooDeep);
        m_stack.emplace_back();
        m_stack.back().object = object;
        return true;
    }
    bool put(Json value)
    {
        // With no container open, this value is the whole document.
        if (m_stack.empty()) {
            root.emplace(std::move(value));
        } else if (Frame &top = m_stack.back(); top.object) {
            top.members.emplace_back(std::move(top.key), std::move(value));
        } else {
            if (top.items.size() >= m_limits.maxItems)
                return refuse(Refusal::tooManyItems);
            top.items.push_back(std::move(value));
        }
        return true;
    }

    // Held by reference, so the limits have to outlive the builder.
    const Limits &m_limits;
    std::vector<Frame> m_stack;
};
} // namespace

QString toString(Refusal refusal)
{
    switch (refusal) {
    case Refusal::none:
        return QStringLiteral("none");
    case Refusal::notJson:
        return QStringLiteral("not JSON");
    case Refusal::tooLarge:
        return QStringLiteral("too large");
    case Refusal::tooDeep:
        return QStringLiteral("nested too deep");
    case Refusal::tooManyMembers:
        return QStringLiteral("too many keys in one object");
    case Refusal::tooManyItems:
        return QStringLiteral("too many elements in one array");
    }
    return {};
}

Reading read(QByteArrayView bytes, const Limits &limits)
{
    Reading out;
    // Text of exactly maxBytes is still read.
    if (bytes.size() > limits.maxBytes) {
        out.refusal = Refusal::tooLarge;
        return out;
    }
    DomBuilder builder(limits);
    // An empty view may carry a null pointer, so the parser gets a valid one; empty input then
    // ends as notJson.
    const char *begin = bytes.isEmpty() ? "" : bytes.data();
    const bool ok = Json::sax_parse(begin, begin + bytes.size(), &builder);
    // A filled root alone doesn't prove success: for "1 2" the root holds 1 before the parser
    // fails on the trailing text.
    if (ok && builder.root)
        out.value = std::move(builder.root);
    else
        out.refusal = builder.refusal == Refusal::none ? Refusal::notJson : builder.refusal;
    return out;
}

std::optional<Json> parse(QByteArrayView bytes, const Limits &limits)
{
    return read(bytes, limits).value;
}

std::optional<Json> parse(const QByteArray &bytes)
{
    return read(bytes).value;
}

QByteArray dump(const Json &value)
{
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString dumpText(const Json &value) { return QString::fromUtf8(dump(value)); }

std::optional<QString> text(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string &>());
}

const Json *member(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    // The result points into `object` and is valid only while that object lives and its members
    // stay put.
    auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

Leading::Leading(const Json *array, std::size_t most)
{
    // Gives a missing or non-array value a real empty range; being static, it outlives every
    // Leading that points into it.
    static const Json none = Json::array();
    const Json &items = array && array->is_array() ? *array : none;
    m_begin = items.cbegin();
    m_cut = items.size() > most;
    // Five items with `most` 3 give an end three past the start and m_cut true. The iterators
    // refer to the caller's array, which must outlive this object unchanged.
    m_end = m_begin + std::ptrdiff_t(std::min(items.size(), most));
}

Leading leading(const Json &object, std::string_view key, std::size_t most) { return Leading(member(object, key), most); }

} // namespace json
