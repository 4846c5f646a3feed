/*
 * Owns secret bytes in one vector and overwrites them before that buffer is released. Moves hand
 * the buffer over without copying, so a duplicate comes only from copy, slice or exposeCopy.
 */
#include "core/crypto/secret_bytes.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace crypto {

SecretBytes::SecretBytes(std::size_t size) : m_bytes(size, 0) {}

SecretBytes::SecretBytes(const unsigned char *data, std::size_t size) : m_bytes(data, data + size) {}

SecretBytes SecretBytes::fromByteArray(const QByteArray &data)
{
    return SecretBytes(reinterpret_cast<const unsigned char *>(data.constData()), std::size_t(data.size()));
}

SecretBytes::~SecretBytes()
{
    wipe();
}

SecretBytes::SecretBytes(SecretBytes &&other) noexcept : m_bytes(std::move(other.m_bytes))
{
    other.m_bytes.clear();
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Wiping comes first because the assignment frees the old buffer; on a self-move it would
    // destroy the value.
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

SecretBytes SecretBytes::copy() const
{
    return SecretBytes(m_bytes.data(), m_bytes.size());
}

SecretBytes SecretBytes::slice(std::size_t offset, std::size_t length) const
{
    // Out-of-range requests are clamped instead of failing: on 32 bytes, offset 30 with length 10
    // gives 2 bytes and offset 40 gives none. Clamping the offset first keeps the subtraction from
    // wrapping.
    offset = std::min(offset, m_bytes.size());
    length = std::min(length, m_bytes.size() - offset);
    return SecretBytes(m_bytes.data() + offset, length);
}

bool SecretBytes::isAllZero() const
{
    // Reads every byte with no early exit; an empty secret counts as all zero.
    unsigned char acc = 0;
    for (unsigned char b : m_bytes)
        acc |= b;
    return acc == 0;
}

void SecretBytes::wipe()
{
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory about to be
    // freed.
    if (!m_bytes.empty())
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
}

QByteArray SecretBytes::exposeCopy() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), qsizetype(m_bytes.size()));
}

bool SecretBytes::operator==(const SecretBytes &other) const
{
    return m_bytes.size() == other.m_bytes.size() &&
           CRYPTO_memcmp(m_bytes.data(), other.m_bytes.data(), m_bytes.size()) == 0;
}

} // namespace crypto
