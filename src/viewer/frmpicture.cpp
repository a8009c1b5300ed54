#include "viewer/frmpicture.h"

#include "viewer/fitting.h"

#include "platform/failure.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/messagebox.h"
#include "platform/ui/printing.h"

#include <QColor>
#include <algorithm>

namespace viewer {

using platform::skipOnFailure;

frmpicture::frmpicture(platform::Form& mainWindow, state::BrowserState& browserState, state::Preferences& prefs,
                       platform::Window* owner)
    : platform::Window(QStringLiteral("frmpicture"), owner), frmmain(mainWindow), shared(browserState),
      preferences(prefs)
{
    setCaption(QStringLiteral("Pixolet"));
    setInnerSize(4950, 6240);
    setBackground(Qt::white);
    setBorderStyle(platform::BorderStyle::Sizable);

    cmdprint.move(15, 15, 990, 285);
    cmdprint.onClick = [this] { cmdprint_Click(); };
    Image1.move(0, 315, 4905, 5910);
    Image1.setBorder(true);
    Image1.setStretch(false);
    Timer1.setInterval(1000);
    Timer1.onTimer = [this] { Timer1_Timer(); };
}

frmpicture::~frmpicture()
{
    // For a window that went without its unload (the program ending at once). One that was
    // unloaded may be let go while a newer viewer is open, whose show must go on.
    if (!m_unloaded)
        shared.SlideShowOn = false;
}

// A negative time (only another writer of the settings can put one there) counts as 0: no ticks.
int frmpicture::showTime() const
{
    return std::max(0, static_cast<int>(preferences.ShowTimeMs));
}

void frmpicture::Form_Load()
{
    setKeyPreview(true);
    Timer1.setInterval(showTime());
    if (!shared.SlideShowOn)
        return;
    setCaption(QStringLiteral("Slide Show of ") + shared.CurrentFolder);
    // A first slide that can't be loaded leaves the viewer empty; the show goes on at the next tick.
    m_loadingSlide = true;
    loadSlide(0);
    m_loadingSlide = false;
    NextSlideIndex = 1;
    cmdprint.setVisible(false);
    if (preferences.AutoSizeImages)
        FitViewerToPicture();
}

void frmpicture::FitViewerToPicture()
{
    skipOnFailure([&] { Image1.setStretch(false); });
    skipOnFailure([&] {
        const SideFit fit = viewerFit(float(Image1.height()), float(frmmain.height()), FitHeightMargin);
        if (fit.stretch)
            Image1.setStretch(true);
        setHeight(fit.viewer);
        // A squeezed picture takes the height the window took: its lower part lies below the visible area.
        if (fit.stretch)
            Image1.setHeight(float(height()));
    });
    skipOnFailure([&] {
        const SideFit fit = viewerFit(float(Image1.width()), float(frmmain.width()), FitWidthMargin);
        if (fit.stretch)
            Image1.setStretch(true);
        setWidth(fit.viewer);
        if (fit.stretch)
            Image1.setWidth(float(width()));
    });
    skipOnFailure([&] {
        setTop(centredEdge(float(platform::screenHeight()), float(height())));
        setLeft(centredEdge(float(platform::screenWidth()), float(width())));
    });
}

void frmpicture::Form_Activate()
{
    if (preferences.AutoSizeImages)
        return;
    // The control keeps its size, so the picture stays natural and the window shows its top-left part.
    if (Image1.height() > height() || Image1.width() > width())
        Image1.setStretch(true);
}

void frmpicture::Form_KeyPress(int& keyAscii)
{
    if (keyAscii != 32)
        return;
    if (Timer1.interval() != 0)
        Timer1.setInterval(0);
    else
        Timer1.setInterval(showTime());
}

void frmpicture::cmdprint_Click()
{
    // Hidden while printing, so it stays off the page.
    cmdprint.setVisible(false);
    const std::optional<platform::Failure> failure = platform::failureOf([&] { platform::printClientArea(*this); });
    cmdprint.setVisible(true);
    if (failure)
        platform::showMessage(QStringLiteral("The picture was not printed. ") + failure->message());
}

void frmpicture::Form_Unload()
{
    m_unloaded = true;
    shared.SlideShowOn = false;
}

} // namespace viewer
