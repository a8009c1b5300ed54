#pragma once
// The plain controls of a window's design: text boxes, labels, frames, buttons, check boxes,
// progress bars, sliders, the toolbar, timers, the Save As dialog, image lists, lines and menus.
// Each is a standard Qt widget underneath, so screen readers see its text, tooltip and role.

#include "platform/ui/control.h"
#include "platform/ui/widgetcontrol.h"
#include "platform/ui/window.h"

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class QToolButton;

namespace platform {

class LineWidget;

class TextBox : public WidgetControl {
public:
    TextBox(Parent parent, QString name);
    QString text() const;
    void setText(const QString&);
    void setAlignment(Qt::Alignment);
    // The text takes the box's whole width, and a font only as much smaller than the box's own as it
    // must be to fit, never below MinimumFitPixels; it grows back as the box widens.
    void setShrinkToFit(bool);
    static constexpr int MinimumFitPixels = 7;
    std::function<void()> onChange;
};

class Label : public WidgetControl {
public:
    Label(Parent parent, QString name, std::optional<int> index = std::nullopt);
    QString caption() const;
    void setCaption(const QString&);
    void setAlignment(Qt::Alignment);
    // Sized to its text: the box follows the caption. A label that wraps its words keeps its width
    // and takes the height its text needs.
    void setAutoSize(bool);
    void setForeColor(const QColor&);
    void setWordWrap(bool);
    std::function<void()> onClick;

private:
    void fitToText();
    bool m_autoSize = false;
};

class Frame : public WidgetControl {
public:
    Frame(Parent parent, QString name, std::optional<int> index = std::nullopt);
    void setCaption(const QString&);
};

class CommandButton : public WidgetControl {
public:
    CommandButton(Parent parent, QString name, const QString& caption);
    QString caption() const;
    std::function<void()> onClick;
};

class CheckBox : public WidgetControl {
public:
    CheckBox(Parent parent, QString name);
    // 0 unchecked, 1 checked.
    int value() const;
    void setValue(int);
};

class ProgressBar : public WidgetControl {
public:
    ProgressBar(Parent parent, QString name);
    int value() const;
    // 0 to 100.
    void setValue(int);
};

class Slider : public WidgetControl {
public:
    Slider(Parent parent, QString name, int minimum, int maximum);
    int value() const;
    // Takes the nearest end for a value outside the range.
    void setValue(int);
    // The user moved the slider, with the mouse or the keyboard.
    std::function<void()> onChange;
};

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

class Timer : public PlainControl {
public:
    Timer(Window& window, QString name);
    ~Timer() override;
    int interval() const;
    // 0 stops the timer.
    void setInterval(int milliseconds);
    std::function<void()> onTimer;

private:
    std::unique_ptr<QTimer> m_timer;
};

// Save As dialog.
class CommonDialog : public PlainControl {
public:
    CommonDialog(Window& window, QString name);
    QString dialogTitle;
    QString fileName;
    QString initDir;
    // Runs the dialog modally; Cancel leaves fileName as it was.
    void showSave();
};

class ImageList : public PlainControl {
public:
    using PlainControl::PlainControl;
    void add(const QString& key, const QIcon& icon) { m_icons.emplace_back(key, icon); }
    QIcon icon(const QString& key) const;

private:
    std::vector<std::pair<QString, QIcon>> m_icons;
};

// A line given by its two end points.
class Line : public Control {
public:
    Line(Parent parent, QString name, std::optional<int> index, double x1, double y1, double x2, double y2);
    ~Line() override;
    QString name() const override { return m_name; }
    std::optional<int> index() const override { return m_index; }
    bool isLine() const override { return true; }
    std::optional<double> geometry(Geometry) const override;
    void setGeometry(Geometry, double) override;
    void setColor(const QColor&);
    void setLineWidth(int pixels);

private:
    void place();
    Window& m_window;
    QString m_name;
    std::optional<int> m_index;
    QPointer<LineWidget> m_widget;
    double m_x1, m_y1, m_x2, m_y2;
    QColor m_color = Qt::black;
    int m_lineWidth = 1;
};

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
