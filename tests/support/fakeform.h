#pragma once
// A form and controls made of plain values, for tests of code that sees windows only through the
// generic platform interfaces. Each can be shaped to lack a property or refuse a value, counts what
// was asked of it, and a form raises its resize event at once when its size is written.

#include "platform/ui/control.h"
#include "platform/ui/form.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace fake {

class FakeControl : public platform::Control {
public:
    // A control with a box: Left, Top, Width, Height.
    static std::unique_ptr<FakeControl> box(const QString& name, double left, double top, double width, double height,
                                            std::optional<int> index = std::nullopt);
    // A line from (x1, y1) to (x2, y2).
    static std::unique_ptr<FakeControl> line(const QString& name, double x1, double y1, double x2, double y2);
    // A menu item: a name and no geometry at all.
    static std::unique_ptr<FakeControl> menuItem(const QString& name, std::optional<int> index = std::nullopt);

    QString name() const override { return m_name; }
    std::optional<int> index() const override { return m_index; }
    bool isLine() const override { return m_line; }
    std::optional<double> geometry(platform::Geometry property) const override;
    void setGeometry(platform::Geometry property, double value) override;
    void move(double left, double top, std::optional<double> width, std::optional<double> height) override;
    void setIntegralHeight(bool on) override;

    // Shaping.
    void removeProperty(platform::Geometry property) { m_properties.erase(property); }
    // Any write or move that would set this property throws Failure and changes nothing.
    void refuse(platform::Geometry property) { m_refused.insert(property); }
    // Gives the control a list's IntegralHeight setting, on as a list starts.
    void addIntegralHeight() { m_integralHeight = true; }
    std::optional<bool> integralHeight() const { return m_integralHeight; }
    // Runs at every move and end-point write, before it takes effect (for re-entry).
    std::function<void()> onChange;

    // Every call, refused or not.
    int moveCalls() const { return m_moveCalls; }
    int endPointWrites() const { return m_endPointWrites; }

private:
    FakeControl(const QString& name, std::optional<int> index, bool line);
    void write(const std::map<platform::Geometry, double>& values);

    QString m_name;
    std::optional<int> m_index;
    bool m_line = false;
    std::map<platform::Geometry, double> m_properties;
    std::set<platform::Geometry> m_refused;
    std::optional<bool> m_integralHeight;
    int m_moveCalls = 0;
    int m_endPointWrites = 0;
};

class FakeForm : public platform::Form {
public:
    // Outer size is the inner size plus a fixed frame.
    static constexpr double FrameWidth = 120;
    static constexpr double FrameHeight = 480;

    FakeForm(const QString& name, double innerWidth, double innerHeight, double left = 0, double top = 0);

    QString name() const override { return m_name; }
    double left() const override { return m_left; }
    double top() const override { return m_top; }
    double width() const override { return m_width; }
    double height() const override { return m_height; }
    void setLeft(double left) override { m_left = left; }
    void setTop(double top) override { m_top = top; }
    // Both raise the resize event before they return, as a real window does.
    void setWidth(double width) override;
    void setHeight(double height) override;
    double scaleWidth() const override { return m_width - FrameWidth; }
    double scaleHeight() const override { return m_height - FrameHeight; }
    bool visible() const override { return m_visible; }
    void setVisible(bool visible) override;
    std::optional<bool> isMdiChild() const override { return m_mdiChild; }
    std::vector<platform::Control*> controls() const override;

    FakeControl& add(std::unique_ptr<FakeControl> control);
    // As the user drags the frame: the inner area changes and one resize event follows.
    void resizeInner(double width, double height);
    void setMdiAnswer(std::optional<bool> answer) { m_mdiChild = answer; }
    // Size writes throw Failure and change nothing.
    void refuseSize() { m_refusesSize = true; }
    std::function<void()> onResize;

    int sizeWrites() const { return m_sizeWrites; }
    int visibilityWrites() const { return m_visibilityWrites; }

private:
    void raiseResize();

    QString m_name;
    double m_left;
    double m_top;
    double m_width;
    double m_height;
    bool m_visible = true;
    std::optional<bool> m_mdiChild = false;
    bool m_refusesSize = false;
    int m_sizeWrites = 0;
    int m_visibilityWrites = 0;
    std::vector<std::unique_ptr<FakeControl>> m_controls;
};

} // namespace fake
