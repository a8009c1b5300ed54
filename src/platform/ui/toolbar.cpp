/*
 * Sets tool buttons side by side in a frame and sends their clicks to one handler, which gets the
 * key and tooltip of the button. The key is how a button, or an icon in ImageList, is found again;
 * with a key used twice the first one added is found.
 */
#include "platform/ui/toolbar.h"

#include "platform/ui/eventloop.h"

#include <QFrame>
#include <QToolButton>

namespace platform {

Parent::Parent(Toolbar& toolbar) : window(toolbar.window()), widget(toolbar.widget()) { }

Toolbar::Toolbar(Parent parent, QString name) : WidgetControl(parent, std::move(name), new QFrame)
{
    widgetAs<QFrame>()->setFrameShape(QFrame::NoFrame);
}

void Toolbar::addButton(const QString& key, const QString& toolTipText, const QIcon& icon, const QString& shortcut)
{
    auto* tool = new QToolButton(widget());
    tool->setObjectName(key);
    tool->setIcon(icon);
    tool->setIconSize(QSize(16, 16));
    tool->setToolTip(toolTipText);
    tool->setAccessibleName(toolTipText);
    tool->setAutoRaise(m_flat);
    tool->setFocusPolicy(Qt::StrongFocus);
    if (!shortcut.isEmpty())
        tool->setShortcut(QKeySequence(shortcut));
    const int size = 23;
    // The count is taken before this button is added: the third one stands at 2 * 23 + 2 = 48.
    tool->setGeometry(static_cast<int>(m_buttons.size()) * size + 2, 3, size, 22);
    // Qt keeps a child added to a visible parent hidden until it is shown.
    tool->show();
    Button button{key, toolTipText};
    m_buttons.emplace_back(button, tool);
    // The handler holds its own copy of the button's data, so it doesn't depend on where m_buttons
    // keeps its entries.
    QObject::connect(tool, &QToolButton::clicked, tool, [this, button] {
        if (onButtonClick)
            deliver([&] { onButtonClick(button); });
    });
}

void Toolbar::toggleFlat()
{
    m_flat = !m_flat;
    for (auto& [button, tool] : m_buttons)
        tool->setAutoRaise(m_flat);
    widget()->update();
}

// A key no button has is ignored.
void Toolbar::setButtonEnabled(const QString& key, bool on)
{
    if (QToolButton* tool = button(key))
        tool->setEnabled(on);
}

QToolButton* Toolbar::button(const QString& key) const
{
    for (const auto& [button, tool] : m_buttons)
        if (button.key == key)
            return tool;
    return nullptr;
}

// An unknown key gives a null icon.
QIcon ImageList::icon(const QString& key) const
{
    for (const auto& [name, icon] : m_icons)
        if (name == key)
            return icon;
    return {};
}

} // namespace platform
