// Opening pictures from the browser: the press on a thumbnail and the slide show.

#include "browser/browser.h"

#include "platform/failure.h"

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
    skipOnFailure([&] { Select(k); });
    // The file Text2 names, opened by the name the enumeration gave it.
    const QByteArray file = m_thumbnailFiles[static_cast<std::size_t>(k)];
    skipOnFailure([&] { frmpicture->Image1.setPicture(platform::loadPicture(file)); });
    skipOnFailure([&] { frmpicture->setCaption(name); });
    skipOnFailure([&] {
        auto& viewer = *frmpicture;
        if (static_cast<float>(viewer.Image1.height()) <= static_cast<float>(form.height())) {
            viewer.setHeight(static_cast<float>(viewer.Image1.height()) + 720.0f);
        } else {
            viewer.Image1.setStretch(true);
            viewer.setHeight(static_cast<float>(form.height()));
            viewer.Image1.setHeight(static_cast<float>(form.height()) - 900.0f);
        }
    });
    skipOnFailure([&] {
        auto& viewer = *frmpicture;
        if (static_cast<float>(viewer.Image1.width()) <= static_cast<float>(form.width())) {
            viewer.setWidth(static_cast<float>(viewer.Image1.width()) + 100.0f);
        } else {
            viewer.Image1.setStretch(true);
            viewer.setWidth(static_cast<float>(form.width()));
            viewer.Image1.setWidth(static_cast<float>(form.width()) - 100.0f);
        }
    });
    skipOnFailure([&] { frmpicture->showModal(); });
}

void Browser::SlideShow()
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
