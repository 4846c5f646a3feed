/*
 * Converts a message body to JSON bytes and back. Writing leaves out empty text and a missing
 * attachment, and reading fills absent fields with defaults, so both forms agree. Parsing reports
 * its own failures as EnvelopeException, with wrongType naming the offending field.
 */
#include "core/crypto/message_body.h"

#include "core/base/json_reader.h"
#include "core/crypto/crypto_errors.h"

namespace crypto {

namespace {

EnvelopeException wrongType(const char *key)
{
    return EnvelopeException(QStringLiteral("message body field ") + QLatin1String(key) +
                             QStringLiteral(" has the wrong type"));
}

// A number taken as an integer (a real is cut toward zero); `fallback` when missing.
qint64 integerOf(const Json &object, const char *key, qint64 fallback)
{
    // Missing means that the key is absent; a key present with null is neither integer nor real
    // and raises.
    const auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        // The bounds lie just inside the qint64 range (about 9.22e18), because converting a larger
        // double is undefined. NaN fails both comparisons and raises. 1.9 becomes 1 and -1.9
        // becomes -1.
        if (value >= -9.2e18 && value <= 9.2e18)
            return qint64(value);
    }
    throw wrongType(key);
}

QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return {};
    if (!it->is_string())
        throw wrongType(key);
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QByteArray MessageBody::toBytes() const
{
    Json body = Json::object();
    body["v"] = v;
    body["cid"] = cid;
    body["ts"] = ts;
    // Reading yields an empty string for an absent "t", so nothing is lost by omitting it.
    if (!t.isEmpty())
        body["t"] = t;
    if (att)
        body["att"] = att->toJson();
    return QByteArray::fromStdString(body.dump());
}

MessageBody MessageBody::fromBytes(const QByteArray &bytes, const std::optional<QString> &expectedCid)
{
    const std::optional<Json> value = json::parse(bytes, json::Limits{});
    if (!value)
        throw EnvelopeException(QStringLiteral("message body is not valid JSON"));
    if (!value->is_object())
        throw EnvelopeException(QStringLiteral("message body is not a JSON object"));
    MessageBody body;
    body.v = integerOf(*value, "v", 1);
    body.cid = textOf(*value, "cid");
    body.ts = integerOf(*value, "ts", 0);
    body.t = textOf(*value, "t");
    // An "att" of another type is ignored, whereas an object with a bad member rejects the whole
    // body.
    if (const auto att = value->find("att"); att != value->end() && att->is_object()) {
        try {
            body.att = AttachmentRef::fromJson(*att);
        } catch (const std::exception &) {
            throw wrongType("att"); // a mistyped member of the attachment
        }
    }
    if (expectedCid && !body.cid.isEmpty() && body.cid != *expectedCid)
        throw EnvelopeException(QStringLiteral("message body cid does not match the row client_msg_id"));
    return body;
}

} // namespace crypto
