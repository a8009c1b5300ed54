// The slide show: one picture of the folder per tick of the viewer's timer, in list order, and
// round again after the last.

#include "viewer/frmpicture.h"

#include "platform/failure.h"
#include "platform/system/files.h"

#include <QScopeGuard>

namespace viewer {

using platform::skipOnFailure;

// Entry `index` of the list into Image1, by the name the enumeration gave it; one that can't be
// loaded leaves Image1 as it was.
void frmpicture::loadSlide(int index)
{
    skipOnFailure([&] {
        const QByteArray file = platform::nativeFilePath(shared.CurrentFolder, shared.DiskNames.value(index));
        Image1.setPicture(platform::loadPictureRepainting(file));
    });
}

void frmpicture::Timer1_Timer()
{
    // A tick that comes while a step (or the load step) waits for a large picture's check is the
    // same tick, late: no step runs inside another.
    if (!shared.SlideShowOn || m_loadingSlide)
        return;
    m_loadingSlide = true;
    const auto done = qScopeGuard([this] { m_loadingSlide = false; });
    ShowNextSlide();
}

void frmpicture::ShowNextSlide()
{
    skipOnFailure([&] { Image1.setStretch(false); });
    skipOnFailure([&] {
        const QStringList& list = shared.FileList.value();
        const int upper = static_cast<int>(list.size()) - 1;
        if (NextSlideIndex > upper - 1)
            NextSlideIndex = 0;
    });
    skipOnFailure([&] {
        // A picture that can't be loaded leaves the previous one on screen; the index moves on.
        if (shared.FileList.value().value(NextSlideIndex).isEmpty()) {
            loadSlide(0);
            NextSlideIndex = 1;
        } else {
            loadSlide(NextSlideIndex);
            ++NextSlideIndex;
        }
    });
    if (preferences.AutoSizeImages) {
        FitViewerToPicture();
    } else {
        skipOnFailure([&] {
            if (Image1.height() > height() || Image1.width() > width())
                Image1.setStretch(true);
        });
    }
}

} // namespace viewer
