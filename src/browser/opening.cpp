// Opening pictures from the browser: the press on a thumbnail and the slide show.

#include "browser/browser.h"

#include "platform/failure.h"
#include "viewer/fitting.h"

namespace browser {

using platform::skipOnFailure;

void Browser::Image1_MouseDown(int k, int button, int /*shift*/, double /*x*/, double /*y*/)
{
    if (button != 1)
        return;
    const QString name = Image1[k].toolTipText();
    if (name.isEmpty())
        return;
    // The first reference makes the viewer, in single-picture mode.
    skipOnFailure([&] { frmpicture->Image1.setStretch(false); });
    skipOnFailure([&] { select(k); });
    // The file Text2 names, opened by the name the enumeration gave it.
    const QByteArray file = m_thumbnailFiles[static_cast<std::size_t>(k)];
    skipOnFailure([&] { frmpicture->Image1.setPicture(platform::loadPictureRepainting(file)); });
    skipOnFailure([&] { frmpicture->setCaption(name); });
    // The main window's size is read afresh at each step: it is the size the user gave it.
    skipOnFailure([&] {
        auto& viewer = *frmpicture;
        const auto fit = viewer::pressFit(float(viewer.Image1.height()), float(form.height()),
                                          viewer::PressHeightMargin, viewer::PressSqueezedHeightMargin);
        if (fit.stretch)
            viewer.Image1.setStretch(true);
        viewer.setHeight(fit.viewer);
        if (fit.stretch)
            viewer.Image1.setHeight(fit.image);
    });
    skipOnFailure([&] {
        auto& viewer = *frmpicture;
        const auto fit = viewer::pressFit(float(viewer.Image1.width()), float(form.width()), viewer::PressWidthMargin,
                                          viewer::PressSqueezedWidthMargin);
        if (fit.stretch)
            viewer.Image1.setStretch(true);
        viewer.setWidth(fit.viewer);
        if (fit.stretch)
            viewer.Image1.setWidth(fit.image);
    });
    skipOnFailure([&] { frmpicture->showModal(); });
}

void Browser::slideShow()
{
    // Before the first scan there is no list, and nothing to show.
    if (!shared.FileList)
        return;
    // The list ends in the end marker and one empty entry: no picture leaves two entries.
    const auto upperIndex = shared.FileList->size() - 1;
    if (upperIndex - 1 <= 0)
        return;
    shared.SlideShowOn = true;
    // A viewer that couldn't even be made is no slide show that is open.
    if (!skipOnFailure([&] { frmpicture->showModal(); }))
        shared.SlideShowOn = false;
}

} // namespace browser
