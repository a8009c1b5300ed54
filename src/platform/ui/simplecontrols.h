#pragma once
// The plain controls of a window's design: text boxes, labels, frames, buttons, check boxes,
// progress bars, sliders and lines. Each is a standard Qt widget underneath, so screen readers see
// its text, tooltip and role.

#include "platform/ui/control.h"
#include "platform/ui/widgetcontrol.h"
#include "platform/ui/window.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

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

} // namespace platform
