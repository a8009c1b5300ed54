#include "app/application.h"

#include <QtGlobal>

// Outside any namespace, as the resource compiler's registration function is.
static void registerCompiledResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace app {

void registerResources()
{
    static const bool registered = (registerCompiledResources(), true);
    Q_UNUSED(registered);
}

} // namespace app
