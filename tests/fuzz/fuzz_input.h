#pragma once
// Reading a fuzz input: a few leading bytes choose what to exercise, the rest is the text.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size)
        : m_data(reinterpret_cast<const char *>(data)), m_size(size)
    {
    }

    // The next byte (0 once the input is used up).
    std::uint8_t byte()
    {
        if (m_pos >= m_size)
            return 0;
        return std::uint8_t(m_data[m_pos++]);
    }
    // The next n bytes as an integer (missing bytes count as 0).
    std::uint64_t integer(int n)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | byte();
        return v;
    }
    // The next n bytes (fewer at the end of the input).
    QByteArray bytes(std::size_t n)
    {
        const std::size_t take = n < m_size - m_pos ? n : m_size - m_pos;
        QByteArray out(m_data + m_pos, qsizetype(take));
        m_pos += take;
        return out;
    }
    // Everything not read yet.
    QByteArray rest() { return bytes(m_size - m_pos); }
    QString restAsText() { return QString::fromUtf8(rest()); }

private:
    const char *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
