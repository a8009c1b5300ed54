// Opening pictures from the browser: the press on a thumbnail and the slide show.
// (Being built: until then a press and SLIDE do nothing.)

#include "browser/browser.h"

namespace browser {

void Browser::Image1_MouseDown(int, int, int, double, double) {}

void Browser::SlideShow() {}

} // namespace browser
