/*
 * Default bodies for what only some kinds of control can do: each throws Failure naming the
 * control, so a kind without an override refuses the request instead of ignoring it.
 */
#include "platform/ui/control.h"

#include "platform/failure.h"

#include <QCoreApplication>

namespace platform {

void Control::setGeometry(Geometry, double)
{
    throw Failure(QCoreApplication::translate("Control", "%1 has no end points").arg(name()));
}

void Control::move(double, double, std::optional<double>, std::optional<double>)
{
    throw Failure(QCoreApplication::translate("Control", "%1 has no place on its form").arg(name()));
}

void Control::setIntegralHeight(bool)
{
    throw Failure(QCoreApplication::translate("Control", "%1 has no IntegralHeight").arg(name()));
}

} // namespace platform
