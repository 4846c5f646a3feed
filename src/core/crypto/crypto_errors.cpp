/*
 * Builds the what() text once, in each constructor, as UTF-8 bytes the exception keeps; this
 * relies on message and label being declared, and so initialised, before m_what.
 */
#include "core/crypto/crypto_errors.h"

namespace crypto {

EnvelopeException::EnvelopeException(QString text) : message(std::move(text)), m_what(toString().toUtf8()) {}

QString EnvelopeException::toString() const
{
    return QStringLiteral("EnvelopeException: ") + message;
}

DecryptionFailure::DecryptionFailure(QString text) : label(std::move(text)), m_what(toString().toUtf8()) {}

QString DecryptionFailure::toString() const
{
    return label.isEmpty() ? QStringLiteral("DecryptionFailure") : QStringLiteral("DecryptionFailure: ") + label;
}

} // namespace crypto
