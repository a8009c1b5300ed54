/*
 * Ties each control to its window's list for as long as the control lives, and keeps a widget
 * control's box in twips while its widget gets whole pixels. A move is checked, stored and then
 * passed on to the widget, and geometry is read back from the stored numbers, so rounding never
 * builds up. The widget can be destroyed before its control, so the later accessors test for it
 * first.
 */
#include "platform/ui/widgetcontrol.h"

#include "platform/ui/twips.h"

#include <QCoreApplication>
#include <QPalette>
#include <cmath>

namespace platform {

void checkGeometry(double value)
{
    // NaN fails every comparison, so the limit alone would let it through. At 1e8 twips a value is
    // about 6.7 million pixels, well within an int.
    if (!std::isfinite(value) || std::abs(value) > 1e8)
        throw Failure(QCoreApplication::translate("Control", "%1 is no usable place or size").arg(value));
}

PlainControl::PlainControl(Window& window, QString name) : m_window(window), m_name(std::move(name))
{
    m_window.registerControl(this);
}

PlainControl::~PlainControl()
{
    m_window.unregisterControl(this);
}

WidgetControl::WidgetControl(Parent parent, QString name, QWidget* widget, std::optional<int> index)
    : m_window(parent.window), m_name(std::move(name)), m_index(index), m_widget(widget)
{
    m_widget->setParent(parent.widget);
    // Element 2 of an array named "box" becomes "box_2".
    m_widget->setObjectName(m_index ? QStringLiteral("%1_%2").arg(m_name).arg(*m_index) : m_name);
    m_window.registerControl(this);
}

WidgetControl::~WidgetControl()
{
    m_window.unregisterControl(this);
    // The pointer is null if the parent widget has already deleted this one, and deleting null
    // does nothing.
    delete m_widget.data();
}

std::optional<double> WidgetControl::geometry(Geometry which) const
{
    switch (which) {
    case Geometry::Left:
        return m_left;
    case Geometry::Top:
        return m_top;
    case Geometry::Width:
        return m_width;
    case Geometry::Height:
        return m_height;
    default:
        return std::nullopt;
    }
}

void WidgetControl::move(double left, double top, std::optional<double> width, std::optional<double> height)
{
    // All checks come before the first assignment, so a refused move leaves the old box whole.
    checkGeometry(left);
    checkGeometry(top);
    if (width && (!std::isfinite(*width) || *width < 0 || *width > 1e8))
        throw Failure(QCoreApplication::translate("Control", "%1 can't be %2 wide").arg(m_name).arg(*width));
    if (height && (!std::isfinite(*height) || *height < 0 || *height > 1e8))
        throw Failure(QCoreApplication::translate("Control", "%1 can't be %2 high").arg(m_name).arg(*height));
    m_left = left;
    m_top = top;
    if (width)
        m_width = *width;
    if (height)
        m_height = *height;
    place();
}

void WidgetControl::place()
{
    // A left of 100 twips lands on pixel 7, which is 105 twips, yet the control still reports 100.
    if (m_widget)
        m_widget->setGeometry(twipsToPixels(m_left), twipsToPixels(m_top), twipsToPixels(m_width),
                              twipsToPixels(m_height));
}

bool WidgetControl::visible() const
{
    // isVisible() would be false until the window itself is shown.
    return m_widget && !m_widget->isHidden();
}
void WidgetControl::setVisible(bool on)
{
    if (m_widget)
        m_widget->setVisible(on);
}
bool WidgetControl::enabled() const
{
    // Also false while a container around the widget is disabled.
    return m_widget && m_widget->isEnabled();
}
void WidgetControl::setEnabled(bool on)
{
    if (m_widget)
        m_widget->setEnabled(on);
}
QString WidgetControl::toolTipText() const
{
    return m_widget ? m_widget->toolTip() : QString();
}

void WidgetControl::setToolTipText(const QString& text)
{
    if (!m_widget)
        return;
    m_widget->setToolTip(text);
}

void WidgetControl::setAccessibleName(const QString& text)
{
    if (m_widget)
        m_widget->setAccessibleName(text);
}

void WidgetControl::setBackColor(const QColor& colour)
{
    if (!m_widget)
        return;
    QPalette palette = m_widget->palette();
    palette.setColor(QPalette::Window, colour);
    // Text-entry widgets paint their background with Base, plain ones with Window.
    palette.setColor(QPalette::Base, colour);
    m_widget->setPalette(palette);
    m_widget->setAutoFillBackground(true);
}

void WidgetControl::setFont(const QFont& font)
{
    if (m_widget)
        m_widget->setFont(font);
}

} // namespace platform
