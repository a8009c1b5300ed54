#pragma once
// How the viewer fits a picture, one direction at a time, in single-precision twips: the press on a
// thumbnail and FitViewerToPicture. Pure sizes; the handlers write them to the windows.

namespace viewer {

// The press on a thumbnail.
inline constexpr float PressHeightMargin = 720; // added to a fitting picture's height: the viewer's height
inline constexpr float PressWidthMargin = 100; // added to a fitting picture's width: the viewer's width
inline constexpr float PressSqueezedHeightMargin = 900; // taken off the main window's height: a squeezed picture's
inline constexpr float PressSqueezedWidthMargin = 100; // taken off the main window's width: a squeezed picture's

// FitViewerToPicture: a squeezed picture takes the viewer's full size, as the window took it.
inline constexpr float FitHeightMargin = 720;
inline constexpr float FitWidthMargin = 100;

struct SideFit {
    bool stretch = false; // the picture is larger than the main window this way and is squeezed
    float viewer = 0; // the viewer's outer size this way
    float image = 0; // the picture control's size this way (for a squeezed picture of the press)
};

// A picture of `image` twips this way, against a main window of `mainWindow`: the press's fit. Fitting
// (not larger than the main window): the viewer is the picture plus `margin`; otherwise it is the main
// window's size and the picture that less `squeezedMargin`.
SideFit pressFit(float image, float mainWindow, float margin, float squeezedMargin);

// FitViewerToPicture's: the same test and margin; a squeezed picture's viewer is the main window's size,
// and the picture takes the viewer's size as read back from the window (`image` is left as it was).
SideFit viewerFit(float image, float mainWindow, float margin);

// The edge that centres a window of `window` twips on a screen of `screen` twips; negative when the
// window is the larger, and not rounded.
float centredEdge(float screen, float window);

} // namespace viewer
