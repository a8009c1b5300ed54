#pragma once
// Bounds-checked little- and big-endian reads from a file's bytes: a read past the end gives 0,
// so header parsers check lengths once instead of at every field.

#include <QByteArray>
#include <cstdint>

namespace platform::pictures {

class Bytes {
public:
    explicit Bytes(const QByteArray& data) : m_data(reinterpret_cast<const uint8_t*>(data.constData())), m_size(data.size()) {}
    Bytes(const uint8_t* data, qint64 size) : m_data(data), m_size(size) {}

    qint64 size() const { return m_size; }
    bool has(qint64 offset, qint64 count) const { return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset; }
    uint8_t u8(qint64 at) const { return has(at, 1) ? m_data[at] : 0; }
    uint16_t u16le(qint64 at) const { return has(at, 2) ? uint16_t(m_data[at] | m_data[at + 1] << 8) : 0; }
    uint32_t u32le(qint64 at) const { return has(at, 4) ? uint32_t(u16le(at)) | uint32_t(u16le(at + 2)) << 16 : 0; }
    int16_t s16le(qint64 at) const { return int16_t(u16le(at)); }
    int32_t s32le(qint64 at) const { return int32_t(u32le(at)); }
    uint16_t u16be(qint64 at) const { return has(at, 2) ? uint16_t(m_data[at] << 8 | m_data[at + 1]) : 0; }
    uint32_t u32be(qint64 at) const { return has(at, 4) ? uint32_t(u16be(at)) << 16 | u16be(at + 2) : 0; }
    bool startsWith(qint64 at, const char* text, qint64 length) const
    {
        if (!has(at, length))
            return false;
        for (qint64 i = 0; i < length; ++i)
            if (m_data[at + i] != uint8_t(text[i]))
                return false;
        return true;
    }
    const uint8_t* data() const { return m_data; }

private:
    const uint8_t* m_data;
    qint64 m_size;
};

} // namespace platform::pictures
