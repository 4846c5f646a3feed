#pragma once
// Bytes that hold a secret (seeds, derived keys, shared secrets): the buffer is overwritten with
// zeros when the value dies, is reassigned or is wiped, and copies are explicit. The type has no
// text form and no QDebug operator, so a secret cannot be printed by accident.
#include <QByteArray>

#include <cstddef>
#include <vector>

namespace crypto {

class SecretBytes
{
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size);
    SecretBytes(const unsigned char *data, std::size_t size);
    // Copies the bytes of `data`; the caller wipes its own copy when it is secret.
    static SecretBytes fromByteArray(const QByteArray &data);
    ~SecretBytes();

    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    // A second buffer with the same bytes, wiped on its own.
    SecretBytes copy() const;
    // Bytes [offset, offset + length) as a new secret.
    SecretBytes slice(std::size_t offset, std::size_t length) const;

    unsigned char *data() { return m_bytes.data(); }
    const unsigned char *data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    bool isAllZero() const;

    // Overwrites every byte with zero; the size stays.
    void wipe();
    // A QByteArray copy for APIs that need one (the caller wipes it with crypto::wipe).
    QByteArray exposeCopy() const;

    bool operator==(const SecretBytes &other) const; // constant time for equal sizes

private:
    std::vector<unsigned char> m_bytes;
};

} // namespace crypto
