#pragma once
// A random source that hands out given bytes in order (salts, ephemeral keys of a fixture), so
// seals come out byte for byte as the fixture expects. Asking for more than it holds throws.
#include <QByteArray>

#include <cstring>
#include <stdexcept>

#include "core/crypto/primitives.h"

namespace e2eetest {

class FixedRandom final : public crypto::RandomSource
{
public:
    explicit FixedRandom(QByteArray bytes = {}) : m_bytes(std::move(bytes)) {}
    void push(const QByteArray &bytes) { m_bytes.append(bytes); }
    void fill(unsigned char *out, std::size_t count) override
    {
        if (qsizetype(count) > m_bytes.size() - m_at)
            throw std::runtime_error("fixed random source ran out");
        std::memcpy(out, m_bytes.constData() + m_at, count);
        m_at += qsizetype(count);
    }
    bool drained() const { return m_at == m_bytes.size(); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

} // namespace e2eetest
