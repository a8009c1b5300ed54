#pragma once
// What every control of a window shares: its place (a window or a container on it), its name and
// index, and for a control that is a widget, its box in twips relative to its container.

#include "platform/failure.h"
#include "platform/ui/control.h"
#include "platform/ui/window.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class Frame;
class Toolbar;

// Where a control lives: its window, and the widget of the container it is placed in.
struct Parent {
    Parent(Window& owner) : window(owner), widget(owner.client()) { }
    Parent(Frame& frame);
    Parent(Toolbar& toolbar);
    Window& window;
    QWidget* widget;
};

// Throws Failure for a value that is no place or size a control can take.
void checkGeometry(double value);

// A control without a place on its form (a timer, a menu item, a dialog component).
class PlainControl : public Control {
public:
    PlainControl(Window& window, QString name);
    ~PlainControl() override;
    QString name() const override { return m_name; }
    Window& window() const { return m_window; }

private:
    Window& m_window;
    QString m_name;
};

// A control that is a widget with a box on its container.
class WidgetControl : public Control {
public:
    WidgetControl(Parent parent, QString name, QWidget* widget, std::optional<int> index = std::nullopt);
    ~WidgetControl() override;

    QString name() const override { return m_name; }
    std::optional<int> index() const override { return m_index; }
    std::optional<double> geometry(Geometry) const override;
    void move(double left, double top, std::optional<double> width = std::nullopt,
              std::optional<double> height = std::nullopt) override;

    double left() const { return m_left; }
    double top() const { return m_top; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    void setLeft(double value) { move(value, m_top); }
    void setTop(double value) { move(m_left, value); }
    virtual void setWidth(double value) { move(m_left, m_top, value); }
    virtual void setHeight(double value) { move(m_left, m_top, m_width, value); }

    // The control's own visibility, whatever its window's.
    bool visible() const;
    void setVisible(bool);
    bool enabled() const;
    void setEnabled(bool);
    QString toolTipText() const;
    void setToolTipText(const QString&);
    void setAccessibleName(const QString&);
    void setBackColor(const QColor&);
    void setFont(const QFont&);

    QWidget* widget() const { return m_widget; }
    Window& window() const { return m_window; }

protected:
    void place();
    // The widget as the kind the control made it with; null once the widget is gone.
    template <typename W> W* widgetAs() const { return static_cast<W*>(m_widget.data()); }

private:
    Window& m_window;
    QString m_name;
    std::optional<int> m_index;
    QPointer<QWidget> m_widget;
    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
};

// A group of controls of one kind that share a name, told apart by their index.
template <typename T> class ControlArray {
public:
    ControlArray() = default;
    T& operator[](int k) { return *m_elements.at(static_cast<std::size_t>(k)); }
    const T& operator[](int k) const { return *m_elements.at(static_cast<std::size_t>(k)); }
    int count() const { return static_cast<int>(m_elements.size()); }
    void add(std::unique_ptr<T> element) { m_elements.push_back(std::move(element)); }
    // Makes element k as a hidden copy of element 0.
    void load(int k)
    {
        if (k != count())
            throw Failure(QStringLiteral("%1(%2) can't be made now").arg((*this)[0].name()).arg(k));
        add((*this)[0].copy(k));
    }

private:
    std::vector<std::unique_ptr<T>> m_elements;
};

} // namespace platform
