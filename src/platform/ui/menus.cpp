/*
 * Builds menus on a window's menu bar, and items or separators within them. A menu must exist
 * before its items, which add their actions to it.
 */
#include "platform/ui/menus.h"

#include "platform/ui/eventloop.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace platform {

Menu::Menu(Window& window, QString name, const QString& caption)
    : PlainControl(window, std::move(name)), m_menu(window.menuBar()->addMenu(caption))
{
    m_menu->setObjectName(this->name());
}

MenuItem::MenuItem(Menu& menu, QString name, const QString& caption) : PlainControl(menu.window(), std::move(name))
{
    if (caption == QLatin1String("-")) {
        m_action = menu.menu()->addSeparator();
    } else {
        m_action = menu.menu()->addAction(caption);
        // The handler is looked up at each trigger, so it may be set later. The connection holds
        // `this`: the item must outlive its action's triggers.
        QObject::connect(m_action, &QAction::triggered, m_action, [this] {
            if (onClick)
                deliver(onClick);
        });
    }
    m_action->setObjectName(this->name());
}

} // namespace platform
