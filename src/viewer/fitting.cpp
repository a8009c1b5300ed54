/*
 * Works out viewer and picture sizes one side at a time, and centring positions.
 */
#include "viewer/fitting.h"

namespace viewer {

SideFit pressFit(float image, float mainWindow, float margin, float squeezedMargin)
{
    if (image <= mainWindow)
        return {false, image + margin, image};
    return {true, mainWindow, mainWindow - squeezedMargin};
}

SideFit viewerFit(float image, float mainWindow, float margin)
{
    if (image <= mainWindow)
        return {false, image + margin, image};
    return {true, mainWindow, image};
}

float centredEdge(float screen, float window)
{
    // A screen of 12000 and a window of 15000 give -1500.
    return screen / 2.0f - window / 2.0f;
}

} // namespace viewer
