#pragma once
// Bounds-checked little- and big-endian reads from a file's bytes: a read past the end gives 0,
// so header parsers check lengths once instead of at every field.

#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <vector>

namespace platform::pictures {

class Bytes {
public:
    explicit Bytes(const QByteArray& data)
        : m_data(reinterpret_cast<const uint8_t*>(data.constData())), m_size(data.size())
    {
    }
    Bytes(const uint8_t* data, qint64 size) : m_data(data), m_size(size) { }

    qint64 size() const { return m_size; }
    bool has(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    uint8_t u8(qint64 at) const { return has(at, 1) ? m_data[at] : 0; }
    uint16_t u16le(qint64 at) const { return has(at, 2) ? uint16_t(m_data[at] | m_data[at + 1] << 8) : 0; }
    uint32_t u32le(qint64 at) const { return has(at, 4) ? uint32_t(u16le(at)) | uint32_t(u16le(at + 2)) << 16 : 0; }
    int16_t s16le(qint64 at) const { return int16_t(u16le(at)); }
    int32_t s32le(qint64 at) const { return int32_t(u32le(at)); }
    float f32le(qint64 at) const
    {
        const uint32_t bits = u32le(at);
        float value = 0;
        std::memcpy(&value, &bits, 4);
        return value;
    }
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
    // The first `byte` at or after `from`; -1 when there is none.
    qint64 find(qint64 from, uint8_t byte) const
    {
        if (!has(from, 1))
            return -1;
        const void* found = std::memchr(m_data + from, byte, size_t(m_size - from));
        return found ? static_cast<const uint8_t*>(found) - m_data : -1;
    }

private:
    const uint8_t* m_data;
    qint64 m_size;
};

// The same reads from an open file, a window of it in memory at a time, for parsers that move forward.
// A read that fails reads as 0 and sets failed().
class FileBytes {
public:
    FileBytes(int fd, qint64 size) : m_fd(fd), m_size(size) { }

    qint64 size() const { return m_size; }
    bool has(qint64 offset, qint64 count) const
    {
        return offset >= 0 && count >= 0 && offset <= m_size && count <= m_size - offset;
    }
    uint8_t u8(qint64 at) const { return load(at, 1) ? m_buffer[size_t(at - m_start)] : 0; }
    uint16_t u16be(qint64 at) const { return uint16_t(u8(at) << 8 | u8(at + 1)); }
    qint64 find(qint64 from, uint8_t byte) const;
    // Bytes [at, at + count) as they are in the file, or fewer at its end.
    std::vector<uint8_t> read(qint64 at, qint64 count) const;
    bool failed() const { return m_failed; }

private:
    bool load(qint64 at, qint64 count) const;

    static constexpr qint64 Window = qint64(1) << 20;
    int m_fd;
    qint64 m_size;
    mutable std::vector<uint8_t> m_buffer;
    mutable qint64 m_start = 0;
    mutable bool m_failed = false;
};

} // namespace platform::pictures
