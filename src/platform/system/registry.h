#pragma once
// The system registry: keys under predefined roots, each holding named values of a type and some
// bytes. Linux has none, so the service reads an empty registry there; tests give it one of their
// own to read.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>

namespace platform {

// A key: one of the predefined roots, or a key the service opened.
using RegistryKey = std::uint32_t;
inline constexpr RegistryKey HKEY_LOCAL_MACHINE = 0x80000002u;

// What a key may be opened for.
namespace RegistryAccess {
inline constexpr std::uint32_t QueryValue = 0x0001;
inline constexpr std::uint32_t SetValue = 0x0002;
inline constexpr std::uint32_t CreateSubKey = 0x0004;
inline constexpr std::uint32_t EnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t Notify = 0x0010;
inline constexpr std::uint32_t CreateLink = 0x0020;
inline constexpr std::uint32_t ReadControl = 0x20000;
inline constexpr std::uint32_t Read = ReadControl | QueryValue | EnumerateSubKeys | Notify;
inline constexpr std::uint32_t All
    = ReadControl | QueryValue | SetValue | CreateSubKey | EnumerateSubKeys | Notify | CreateLink;
} // namespace RegistryAccess

// The types of a value's data.
namespace RegistryType {
inline constexpr std::uint32_t Text = 1; // text, as a rule with its terminating NUL
inline constexpr std::uint32_t ExpandableText = 2; // text naming environment variables
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Number = 4; // 32 bits, least significant byte first
} // namespace RegistryType

enum class RegistryStatus {
    Success,
    NotFound, // no such key or value
    AccessDenied, // the key can't be opened for what was asked
    MoreData, // the value's data needs more room than the buffer has
    InvalidHandle, // not a key that is open
};

// A registry held in memory. Key paths ("SOFTWARE\Tools") and value names are compared without
// regard to letter case, as on the systems that have a registry.
class Registry {
public:
    // Stores a value under root\path, making the key and its parents as needed.
    void setValue(RegistryKey root, const QString& path, const QString& name, std::uint32_t type,
                  const QByteArray& data);
    // What the key may be opened for; every right when not set.
    void setGrantedAccess(RegistryKey root, const QString& path, std::uint32_t access);

    RegistryStatus openKey(RegistryKey root, const QString& path, std::uint32_t access, RegistryKey& opened);
    RegistryStatus queryValue(RegistryKey key, const QString& name, std::uint32_t& type, QByteArray& buffer,
                              std::uint32_t& dataSize) const;
    RegistryStatus closeKey(RegistryKey key);

    // The keys opened and not closed yet.
    std::size_t openKeyCount() const { return m_open.size(); }

private:
    struct Value {
        std::uint32_t type = 0;
        QByteArray data;
    };
    struct Key {
        std::map<QString, Value> values; // by lower-case name
        std::uint32_t granted = RegistryAccess::All;
    };
    using KeyId = std::pair<RegistryKey, QString>; // root and lower-case path
    static KeyId idOf(RegistryKey root, const QString& path);
    bool exists(const KeyId&) const;

    std::map<KeyId, Key> m_keys;
    std::map<RegistryKey, KeyId> m_open;
    RegistryKey m_nextHandle = 0x100;
};

// Opens root\path for `access`. On success `opened` is a key to close with closeRegistryKey.
RegistryStatus openRegistryKey(RegistryKey root, const QString& path, std::uint32_t access, RegistryKey& opened);
// Reads a value's type and data. The buffer's size is the room offered: data that fits is copied to
// its start and `dataSize` says how many bytes it took; data that doesn't fit gives MoreData with
// `dataSize` the room it needs, and the buffer is left as it was.
RegistryStatus queryRegistryValue(RegistryKey key, const QString& name, std::uint32_t& type, QByteArray& buffer,
                                  std::uint32_t& dataSize);
RegistryStatus closeRegistryKey(RegistryKey key);

// The registry the service reads; nullptr puts back the empty one this system has.
void useRegistry(std::shared_ptr<Registry>);

} // namespace platform
