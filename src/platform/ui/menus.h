#pragma once
// The menus of a window's menu bar and their items.

#include "platform/ui/widgetcontrol.h"
#include "platform/ui/window.h"

#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace platform {

// A menu of the menu bar, or an item of a menu. Menu items have no geometry.
class Menu : public PlainControl {
public:
    Menu(Window& window, QString name, const QString& caption);
    QMenu* menu() const { return m_menu; }

private:
    QMenu* m_menu;
};

class MenuItem : public PlainControl {
public:
    // A caption of "-" makes a separator.
    MenuItem(Menu& menu, QString name, const QString& caption);
    QAction* action() const { return m_action; }
    std::function<void()> onClick;

private:
    QAction* m_action;
};

} // namespace platform
