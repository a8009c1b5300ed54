#pragma once
// The generic control: what any code that does not know a control's concrete kind may ask of it.
// The layout engine reaches every control through this interface alone.

#include <QString>
#include <optional>

namespace platform {

// The numeric properties that generic code reads by name. Lines are given by their end points.
enum class Geometry { Left, Top, Width, Height, X1, Y1, X2, Y2 };

class Control {
public:
    virtual ~Control() = default;

    // The control's name, shared by all elements of a control array.
    virtual QString name() const = 0;
    // The element's index within its control array; nothing for a control outside an array.
    virtual std::optional<int> index() const { return std::nullopt; }
    // A line is given by two end points instead of a box.
    virtual bool isLine() const { return false; }

    // Reads a numeric property in twips; nothing when the control has no such property.
    virtual std::optional<double> geometry(Geometry) const { return std::nullopt; }
    // Writes a line's end point; throws Failure when the control has no such property or refuses it.
    virtual void setGeometry(Geometry, double);
    // Moves the control as a whole: every given value is applied, or none is and it throws Failure.
    virtual void move(double left, double top, std::optional<double> width = std::nullopt,
                      std::optional<double> height = std::nullopt);
    // Lets a list take exactly the height it is given instead of a whole number of rows.
    // Throws Failure for a control that has no such setting.
    virtual void setIntegralHeight(bool);
};

} // namespace platform
