#include "about/sysinfo.h"

#include "platform/failure.h"
#include "platform/system/processes.h"
#include "platform/ui/messagebox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>
#include <cstdint>

namespace about {

namespace {

const QString SysInfoKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSINFO");
const QString SysInfoValue = QStringLiteral("PATH");
const QString SysInfoFolderKey = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools Location");
const QString SysInfoFolderValue = QStringLiteral("MSINFO");
const QString SysInfoFile = QStringLiteral("MSINFO32.EXE");

// Read control and every right on the key: more than reading needs, so a key that may only be
// read is refused.
constexpr std::uint32_t KeyAccess = platform::RegistryAccess::All;
constexpr int ValueBufferSize = 1024;

// What this system offers instead, in the order we prefer them.
const QStringList DesktopSysInfoTools
    = {QStringLiteral("hardinfo"), QStringLiteral("kinfocenter"), QStringLiteral("gnome-system-monitor")};

// An ordinary file: a folder, a device or a hidden file doesn't count.
bool isOrdinaryFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden();
}

void showUnavailable()
{
    platform::showMessage(QStringLiteral("System Information Is Unavailable At This Time"));
}

} // namespace

void StartSysInfo()
{
    bool started = false;
    // A tool that can't be started is, to the user, only unavailable; a fault is reported besides.
    platform::skipOnFailure([&] {
        QString path;
        if (GetKeyValue(platform::HKEY_LOCAL_MACHINE, SysInfoKey, SysInfoValue, path)) {
            // Started as named, without a look at whether it is there: a failure ends in the message.
            platform::startDetached(path);
            started = true;
            return;
        }
        if (GetKeyValue(platform::HKEY_LOCAL_MACHINE, SysInfoFolderKey, SysInfoFolderValue, path)) {
            const QString program = path + QLatin1Char('/') + SysInfoFile;
            if (isOrdinaryFile(program)) {
                platform::startDetached(program);
                started = true;
                return;
            }
        }
        // Without a registry that names one (always so on Linux), the desktop's own tool.
        if (const auto tool = platform::findProgram(DesktopSysInfoTools)) {
            platform::startDetached(*tool);
            started = true;
        }
    });
    if (!started)
        showUnavailable();
}

bool GetKeyValue(platform::RegistryKey root, const QString& keyPath, const QString& valueName, QString& result)
{
    platform::RegistryKey key = 0;
    if (platform::openRegistryKey(root, keyPath, KeyAccess, key) != platform::RegistryStatus::Success) {
        result.clear();
        return false;
    }
    const auto closeKey = qScopeGuard([key] { platform::closeRegistryKey(key); });

    QByteArray buffer(ValueBufferSize, '\0');
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (platform::queryRegistryValue(key, valueName, type, buffer, size) != platform::RegistryStatus::Success) {
        result.clear();
        return false;
    }
    if (size == 0)
        throw platform::Failure(
            QCoreApplication::translate("About", "The registry value %1\\%2 holds no data.").arg(keyPath, valueName));

    QByteArray text = buffer.left(static_cast<qsizetype>(size));
    if (text.endsWith('\0'))
        text.chop(1);
    switch (type) {
    case platform::RegistryType::Text:
        result = QString::fromLocal8Bit(text);
        break;
    case platform::RegistryType::Number: {
        // Least significant byte first; the buffer is NUL-filled, so short data reads as zeros above.
        std::uint32_t number = 0;
        for (int i = 3; i >= 0; --i)
            number = (number << 8) | static_cast<unsigned char>(buffer[i]);
        result = QString::number(number);
        break;
    }
    default:
        break;
    }
    return true;
}

} // namespace about
