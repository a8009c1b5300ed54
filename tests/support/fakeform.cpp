/*
 * Keeps geometry as plain numbers and applies a control's writes all or nothing. setGeometry() and
 * move() count the call, check the kind of control and hand their values to write(), which runs
 * the callback, checks the values and only then stores them. A form stores its outer size and
 * derives the inner one by taking off a fixed frame. Writing its size raises the resize event
 * before the call returns, so a handler that writes the size again re-enters.
 */
#include "support/fakeform.h"

#include "platform/failure.h"

namespace fake {

using platform::Geometry;

FakeControl::FakeControl(const QString& name, std::optional<int> index, bool line)
    : m_name(name), m_index(index), m_line(line)
{
}

std::unique_ptr<FakeControl> FakeControl::box(const QString& name, double left, double top, double width, double height,
                                              std::optional<int> index)
{
    std::unique_ptr<FakeControl> control(new FakeControl(name, index, false));
    control->m_properties
        = {{Geometry::Left, left}, {Geometry::Top, top}, {Geometry::Width, width}, {Geometry::Height, height}};
    return control;
}

std::unique_ptr<FakeControl> FakeControl::line(const QString& name, double x1, double y1, double x2, double y2)
{
    std::unique_ptr<FakeControl> control(new FakeControl(name, std::nullopt, true));
    control->m_properties = {{Geometry::X1, x1}, {Geometry::Y1, y1}, {Geometry::X2, x2}, {Geometry::Y2, y2}};
    return control;
}

// With no properties stored, geometry() gives nothing for it and move() throws.
std::unique_ptr<FakeControl> FakeControl::menuItem(const QString& name, std::optional<int> index)
{
    return std::unique_ptr<FakeControl>(new FakeControl(name, index, false));
}

std::optional<double> FakeControl::geometry(Geometry property) const
{
    const auto found = m_properties.find(property);
    if (found == m_properties.end())
        return std::nullopt;
    return found->second;
}

void FakeControl::write(const std::map<Geometry, double>& values)
{
    // Runs before the checks, so also for a write that is then refused. A callback that moves this
    // same control is called again by the nested write and must stop itself; the outer values are
    // stored last and win.
    if (onChange)
        onChange();
    // The checks have a pass of their own so that a refused Height can't leave Left already
    // changed.
    for (const auto& [property, value] : values) {
        if (!m_properties.count(property))
            throw platform::Failure(QStringLiteral("%1 has no such property").arg(m_name));
        if (m_refused.count(property))
            throw platform::Failure(QStringLiteral("%1 refuses the value %2").arg(m_name).arg(value));
    }
    for (const auto& [property, value] : values)
        m_properties[property] = value;
}

void FakeControl::setGeometry(Geometry property, double value)
{
    ++m_endPointWrites;
    if (!m_line)
        throw platform::Failure(QStringLiteral("%1 has no end points").arg(m_name));
    write({{property, value}});
}

void FakeControl::move(double left, double top, std::optional<double> width, std::optional<double> height)
{
    ++m_moveCalls;
    if (m_line)
        throw platform::Failure(QStringLiteral("%1 is a line").arg(m_name));
    std::map<Geometry, double> values{{Geometry::Left, left}, {Geometry::Top, top}};
    // A size left out is not written, so a refused or missing Width matters only when the caller
    // passes one.
    if (width)
        values[Geometry::Width] = *width;
    if (height)
        values[Geometry::Height] = *height;
    write(values);
}

void FakeControl::setIntegralHeight(bool on)
{
    // Empty means the control lacks the setting; addIntegralHeight() has to come first.
    if (!m_integralHeight)
        throw platform::Failure(QStringLiteral("%1 has no IntegralHeight").arg(m_name));
    m_integralHeight = on;
}

// The arguments are the inner size: 1000 by 800 is stored as 1120 by 1280.
FakeForm::FakeForm(const QString& name, double innerWidth, double innerHeight, double left, double top)
    : m_name(name), m_left(left), m_top(top), m_width(innerWidth + FrameWidth), m_height(innerHeight + FrameHeight)
{
}

void FakeForm::setWidth(double width)
{
    ++m_sizeWrites;
    if (m_refusesSize)
        throw platform::Failure(QStringLiteral("%1 keeps its size").arg(m_name));
    // Stored before the event, so the handler reads the new size.
    m_width = width;
    raiseResize();
}

void FakeForm::setHeight(double height)
{
    ++m_sizeWrites;
    if (m_refusesSize)
        throw platform::Failure(QStringLiteral("%1 keeps its size").arg(m_name));
    m_height = height;
    raiseResize();
}

void FakeForm::setVisible(bool visible)
{
    ++m_visibilityWrites;
    m_visible = visible;
}

std::vector<platform::Control*> FakeForm::controls() const
{
    std::vector<platform::Control*> all;
    for (const auto& control : m_controls)
        all.push_back(control.get());
    return all;
}

FakeControl& FakeForm::add(std::unique_ptr<FakeControl> control)
{
    // The vector holds pointers, so the reference given back stays valid when more controls are
    // added.
    m_controls.push_back(std::move(control));
    return *m_controls.back();
}

// Both sizes are in place before the one event. refuseSize() doesn't stop this, and sizeWrites()
// doesn't count it.
void FakeForm::resizeInner(double width, double height)
{
    m_width = width + FrameWidth;
    m_height = height + FrameHeight;
    raiseResize();
}

void FakeForm::raiseResize()
{
    if (onResize)
        onResize();
}

} // namespace fake
