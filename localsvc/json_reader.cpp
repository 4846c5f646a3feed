/*
 * Turns bytes into a Json value under limits on size, depth and width. readJson checks the size,
 * then lets nlohmann's parser send its events to BoundedSax, which counts them and passes them on
 * to the library's DOM builder only while they fit. The first event that returns false ends the
 * parse, and error() tells which bound was passed or that the syntax was wrong.
 */
#include "json_reader.h"

#include <vector>

namespace localsvc {
namespace {

// Builds the value as nlohmann's own DOM reader does, refusing at the first event past a bound.
class BoundedSax
{
public:
    // `limits` is held by reference and must outlive the reader. The false keeps the DOM builder
    // from throwing on a parse error.
    BoundedSax(Json &result, const JsonLimits &limits) : m_dom(result, false), m_limits(limits) {}

    bool null() { return counted() && m_dom.null(); }
    bool boolean(bool v) { return counted() && m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return counted() && m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return counted() && m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &s) { return counted() && m_dom.number_float(v, s); }
    bool string(Json::string_t &v) { return counted() && m_dom.string(v); }
    bool binary(Json::binary_t &v) { return counted() && m_dom.binary(v); }
    bool start_object(std::size_t n) { return opened(false) && m_dom.start_object(n); }
    bool key(Json::string_t &k)
    {
        if (++m_open.back() > m_limits.maxKeys)
            return fail(JsonError::TooWide);
        return m_dom.key(k);
    }
    bool end_object()
    {
        m_open.pop_back();
        m_inArray.pop_back();
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) { return opened(true) && m_dom.start_array(n); }
    bool end_array()
    {
        m_open.pop_back();
        m_inArray.pop_back();
        return m_dom.end_array();
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        if (m_error == JsonError::None)
            m_error = JsonError::Syntax;
        return false;
    }

    JsonError error() const { return m_error; }

private:
    // A value inside an array counts against that array's bound (an object's members are counted
    // by their keys).
    bool counted()
    {
        // In [[1,2],3] the outer array counts 2, the inner array and the 3, and the inner one
        // counts 2 of its own. A top-level value has no container and is not counted.
        if (!m_inArray.empty() && m_inArray.back() && ++m_open.back() > m_limits.maxElements)
            return fail(JsonError::TooWide);
        return true;
    }
    bool opened(bool array)
    {
        if (!counted())
            return false;
        // Tested before the push: with maxDepth 64 the 64th nested container finds 63 open and
        // passes, the 65th finds 64 and is refused.
        if (m_open.size() >= size_t(m_limits.maxDepth))
            return fail(JsonError::TooDeep);
        m_open.push_back(0);
        m_inArray.push_back(array);
        return true;
    }
    bool fail(JsonError e)
    {
        m_error = e;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    const JsonLimits &m_limits;
    std::vector<size_t> m_open; // per open container: keys or elements so far
    std::vector<bool> m_inArray;
    JsonError m_error = JsonError::None;
};

} // namespace

std::optional<Json> readJson(QByteArrayView bytes, const JsonLimits &limits, JsonError *error)
{
    const auto done = [error](JsonError e) {
        if (error)
            *error = e;
        return std::nullopt;
    };
    if (bytes.size() > limits.maxBytes)
        return done(JsonError::TooLarge);
    Json result;
    BoundedSax sax(result, limits);
    const char *begin = bytes.data();
    // The last argument makes the parse strict, so anything but white space after the value is a
    // syntax error.
    const bool ok = Json::sax_parse(begin, begin + bytes.size(), &sax, nlohmann::detail::input_format_t::json, true);
    if (!ok)
        return done(sax.error() == JsonError::None ? JsonError::Syntax : sax.error());
    if (error)
        *error = JsonError::None;
    return result;
}

} // namespace localsvc
