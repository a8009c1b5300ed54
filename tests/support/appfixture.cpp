/*
 * Builds an application over a settings store in a temporary folder and lets a test drive its main
 * window. Calls that end the program only raise a counter while the fixture lives. The window
 * exists only after start(), so main() must not be called before it.
 */
#include "support/appfixture.h"

#include "support/files.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

namespace testing {

AppFixture::AppFixture()
{
    platform::resetProgramEnded();
    platform::setProgramEnder([this] { ++m_ends; });
    m_application = std::make_unique<app::Application>(platform::SettingsStore(configRoot.path()));
}

AppFixture::~AppFixture()
{
    // Windows are let go without their unload handling, as when the program ends.
    m_main.reset();
    // The ender set in the constructor holds a pointer to this fixture, so it must not outlive it.
    platform::resetProgramEnded();
    platform::setMousePointer(platform::MousePointer::Default);
}

app::frmmain& AppFixture::start()
{
    // On a second call the new window is built before the old one is destroyed.
    m_main = std::make_unique<app::frmmain>(*m_application);
    m_main->load();
    m_main->show();
    return *m_main;
}

QString AppFixture::settingsFile() const
{
    return m_application->settings.filePath(QStringLiteral("Pixolet"));
}

void AppFixture::writeSettings(const QString& text)
{
    writeFile(settingsFile(), text.toUtf8());
}

QString AppFixture::readSettings() const
{
    QFile file(settingsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace testing
