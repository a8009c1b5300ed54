#pragma once
// Every control a window may be made of, for code that uses many kinds; a window that uses a few
// includes only their rooms.

#include "platform/ui/commondialog.h"
#include "platform/ui/drivelists.h"
#include "platform/ui/fonts.h"
#include "platform/ui/menus.h"
#include "platform/ui/picturecontrols.h"
#include "platform/ui/simplecontrols.h"
#include "platform/ui/timer.h"
#include "platform/ui/toolbar.h"
#include "platform/ui/widgetcontrol.h"
