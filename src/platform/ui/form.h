#pragma once
// The generic form: what code that does not know a particular window may ask of it.
// The layout engine and the viewer (which sees the main window only as a form) use this interface.

#include "platform/ui/control.h"

#include <QString>
#include <optional>
#include <vector>

namespace platform {

class Form {
public:
    virtual ~Form() = default;

    virtual QString name() const = 0;

    // Outer place and size in twips, frame and title bar included. A read after a write gives what
    // the window took. Writes throw Failure when the window refuses them.
    virtual double left() const = 0;
    virtual double top() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    virtual void setLeft(double) = 0;
    virtual void setTop(double) = 0;
    virtual void setWidth(double) = 0;
    virtual void setHeight(double) = 0;

    // The inner (client) area in twips, the units of the controls' coordinates.
    virtual double scaleWidth() const = 0;
    virtual double scaleHeight() const = 0;

    virtual bool visible() const = 0;
    virtual void setVisible(bool) = 0;

    // Whether the form is a child window inside a multiple-document parent; nothing when it
    // cannot tell.
    virtual std::optional<bool> isMdiChild() const { return false; }

    // Every control of the form in a stable order: controls inside containers and menu items
    // included. The list is a snapshot, so it may be taken again while another is being walked.
    virtual std::vector<Control*> controls() const = 0;
};

} // namespace platform
