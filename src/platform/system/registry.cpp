/*
 * Keeps registry keys in memory and answers open, query and close calls with status codes. The
 * free functions pass each call to the one current Registry, which useRegistry() swaps. idOf()
 * turns a root and path into the normalized id that m_keys is sorted by, and m_open maps each
 * handle to such an id. A handle thus holds no pointer to a key, and values stored after opening
 * are seen through it.
 */
#include "platform/system/registry.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Handles count up from 0x100, far below this range, which is how the two kinds of key are told
// apart.
bool isPredefinedRoot(RegistryKey key)
{
    return key >= 0x80000000u && key <= 0x80000006u;
}

std::shared_ptr<Registry>& currentRegistry()
{
    static std::shared_ptr<Registry> registry = std::make_shared<Registry>();
    return registry;
}

} // namespace

Registry::KeyId Registry::idOf(RegistryKey root, const QString& path)
{
    // "A\\B\\" and "a\b" name the same key.
    const QStringList parts = path.toLower().split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return {root, parts.join(QLatin1Char('\\'))};
}

bool Registry::exists(const KeyId& id) const
{
    if (id.second.isEmpty())
        return true; // a root is always there
    if (m_keys.contains(id))
        return true;
    // A parent of a stored key exists too.
    const QString prefix = id.second + QLatin1Char('\\');
    return std::any_of(m_keys.begin(), m_keys.end(), [&](const auto& entry) {
        return entry.first.first == id.first && entry.first.second.startsWith(prefix);
    });
}

void Registry::setValue(RegistryKey root, const QString& path, const QString& name, std::uint32_t type,
                        const QByteArray& data)
{
    m_keys[idOf(root, path)].values[name.toLower()] = Value{type, data};
}

void Registry::setGrantedAccess(RegistryKey root, const QString& path, std::uint32_t access)
{
    // Makes the key if it isn't there, so it can be opened even with no values.
    m_keys[idOf(root, path)].granted = access;
}

RegistryStatus Registry::openKey(RegistryKey root, const QString& path, std::uint32_t access, RegistryKey& opened)
{
    KeyId id;
    if (isPredefinedRoot(root)) {
        id = idOf(root, path);
    } else {
        const auto parent = m_open.find(root);
        if (parent == m_open.end())
            return RegistryStatus::InvalidHandle;
        // idOf() drops empty parts, so a parent that is itself a root, or an empty path, adds no
        // stray backslash.
        id = idOf(parent->second.first, parent->second.second + QLatin1Char('\\') + path);
    }
    if (!exists(id))
        return RegistryStatus::NotFound;
    const auto key = m_keys.find(id);
    // A root or a parent known only through its subkeys may have no entry, and then grants every
    // right.
    const std::uint32_t granted = key == m_keys.end() ? RegistryAccess::All : key->second.granted;
    // Fails on any right asked for but not granted: Read is 0x20019, so with only QueryValue
    // (0x0001) granted, 0x20018 is left over.
    if ((access & ~granted) != 0)
        return RegistryStatus::AccessDenied;
    // Each open gets a new handle, even for the same key, and needs its own closeKey().
    opened = m_nextHandle++;
    m_open[opened] = id;
    return RegistryStatus::Success;
}

RegistryStatus Registry::queryValue(RegistryKey handle, const QString& name, std::uint32_t& type, QByteArray& buffer,
                                    std::uint32_t& dataSize) const
{
    KeyId id;
    if (isPredefinedRoot(handle)) {
        id = {handle, QString()};
    } else {
        const auto open = m_open.find(handle);
        if (open == m_open.end())
            return RegistryStatus::InvalidHandle;
        id = open->second;
    }
    const auto key = m_keys.find(id);
    // A parent that exists only through its subkeys can be opened but has no entry, so it ends
    // here.
    if (key == m_keys.end())
        return RegistryStatus::NotFound;
    const auto value = key->second.values.find(name.toLower());
    if (value == key->second.values.end())
        return RegistryStatus::NotFound;
    const QByteArray& data = value->second.data;
    // Set before the size check so that MoreData can report the room needed: 6 bytes for a buffer
    // of 4 give 6, with type left unset.
    dataSize = static_cast<std::uint32_t>(data.size());
    if (data.size() > buffer.size())
        return RegistryStatus::MoreData;
    type = value->second.type;
    std::memcpy(buffer.data(), data.constData(), static_cast<std::size_t>(data.size()));
    return RegistryStatus::Success;
}

RegistryStatus Registry::closeKey(RegistryKey key)
{
    if (isPredefinedRoot(key))
        return RegistryStatus::Success;
    // erase() gives the number removed, so closing a handle twice gives InvalidHandle the second
    // time.
    return m_open.erase(key) ? RegistryStatus::Success : RegistryStatus::InvalidHandle;
}

RegistryStatus openRegistryKey(RegistryKey root, const QString& path, std::uint32_t access, RegistryKey& opened)
{
    return currentRegistry()->openKey(root, path, access, opened);
}

RegistryStatus queryRegistryValue(RegistryKey key, const QString& name, std::uint32_t& type, QByteArray& buffer,
                                  std::uint32_t& dataSize)
{
    return currentRegistry()->queryValue(key, name, type, buffer, dataSize);
}

RegistryStatus closeRegistryKey(RegistryKey key)
{
    return currentRegistry()->closeKey(key);
}

void useRegistry(std::shared_ptr<Registry> registry)
{
    // Open handles don't carry over. Each registry counts from 0x100, so an old handle may name
    // another key in the new one; close keys before the swap.
    currentRegistry() = registry ? std::move(registry) : std::make_shared<Registry>();
}

} // namespace platform
