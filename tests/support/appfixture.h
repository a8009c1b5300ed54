#pragma once
// A fresh program for one test: its own settings folder, its own main window, and an end of the
// program that is recorded instead of leaving the event loops.

#include "app/application.h"
#include "app/frmmain.h"
#include "platform/ui/eventloop.h"

#include <QTemporaryDir>
#include <memory>

namespace testing {

class AppFixture {
public:
    AppFixture();
    ~AppFixture();

    // Makes the main window and runs its start-up, as the program does.
    app::frmmain& start();
    app::frmmain& main() { return *m_main; }
    app::Application& application() { return *m_application; }
    QString settingsFile() const;
    // Writes the settings file as another writer would.
    void writeSettings(const QString& text);
    QString readSettings() const;
    int programEnds() const { return m_ends; }

    QTemporaryDir configRoot;

private:
    std::unique_ptr<app::Application> m_application;
    std::unique_ptr<app::frmmain> m_main;
    int m_ends = 0;
};

} // namespace testing
