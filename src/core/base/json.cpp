#include "core/base/json.h"

namespace json {

namespace {
// Builds the value bottom-up: a container is made once its members are complete, with room for
// all of them. (The library's own builder inserts into live objects, and an ordered object that
// grows copies every member it holds, nested values and all, since its keys are const.)
class DomBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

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
        m_stack.back().key = std::move(key);
        return true;
    }
    bool end_object()
    {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        Json object(Json::value_t::object);
        auto &members = object.get_ref<Json::object_t &>();
        members.reserve(frame.members.size());
        for (auto &[key, value] : frame.members)
            members[key] = std::move(value); // a repeated key keeps its place and takes the last value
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
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    std::optional<Json> root;

private:
    struct Frame
    {
        bool object = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> items;
    };

    bool open(bool object)
    {
        m_stack.emplace_back();
        m_stack.back().object = object;
        return true;
    }
    bool put(Json value)
    {
        if (m_stack.empty()) {
            root.emplace(std::move(value));
        } else if (Frame &top = m_stack.back(); top.object) {
            top.members.emplace_back(std::move(top.key), std::move(value));
        } else {
            top.items.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> m_stack;
};
} // namespace

std::optional<Json> parse(const QByteArray &bytes)
{
    DomBuilder builder;
    const char *begin = bytes.constData();
    if (!Json::sax_parse(begin, begin + bytes.size(), &builder) || !builder.root)
        return std::nullopt;
    return std::move(builder.root);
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
    auto it = object.find(std::string(key));
    return it == object.end() ? nullptr : &*it;
}

} // namespace json
