#pragma once
// The toolbar, a row of buttons told apart by their keys, and the image list that holds their icons.

#include "platform/ui/control.h"
#include "platform/ui/widgetcontrol.h"
#include "platform/ui/window.h"

#include <QIcon>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QToolButton;

namespace platform {

class Toolbar : public WidgetControl {
public:
    struct Button {
        QString key;
        QString toolTipText;
    };
    Toolbar(Parent parent, QString name);
    void addButton(const QString& key, const QString& toolTipText, const QIcon& icon, const QString& shortcut = {});
    // Toggles the flat look: flat buttons are drawn without raised edges until the mouse is over them.
    void toggleFlat();
    bool flat() const { return m_flat; }
    void setButtonEnabled(const QString& key, bool);
    QToolButton* button(const QString& key) const;
    std::function<void(const Button&)> onButtonClick;

private:
    std::vector<std::pair<Button, QToolButton*>> m_buttons;
    bool m_flat = false;
};

class ImageList : public PlainControl {
public:
    using PlainControl::PlainControl;
    void add(const QString& key, const QIcon& icon) { m_icons.emplace_back(key, icon); }
    QIcon icon(const QString& key) const;

private:
    std::vector<std::pair<QString, QIcon>> m_icons;
};

} // namespace platform
