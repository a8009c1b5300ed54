#include "browser/browser.h"

#include "platform/failure.h"
#include "platform/system/folders.h"
#include "platform/ui/eventloop.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace browser {

using namespace platform;

namespace {

const QString ProcessingCaption = QStringLiteral("Processing...  ");
const QString IdleCaption = QStringLiteral("Pixolet ");

const QStringList PicturePatterns = {
    QStringLiteral(".GIF"), QStringLiteral(".JPG"), QStringLiteral(".BMP"), QStringLiteral(".JPEG"),
    QStringLiteral(".ICO"), QStringLiteral(".WMF"), QStringLiteral(".EMF"),
};

// "*.EXT" against an upper-cased name: any run of characters, then the dot and extension.
bool IsPicture(const QString& upperName)
{
    return std::any_of(PicturePatterns.begin(), PicturePatterns.end(),
                       [&](const QString& ending) { return upperName.endsWith(ending); });
}

} // namespace

Browser::Browser(MainWindowControls controls, state::BrowserState& browserState, state::Preferences& prefs)
    : form(controls.form), Image1(controls.Image1), Text1(controls.Text1), Text2(controls.Text2),
      Dir1(controls.Dir1), ProgressBar1(controls.ProgressBar1), Toolbar1(controls.Toolbar1),
      CommonDialog1(controls.CommonDialog1), shared(browserState), preferences(prefs)
{
}

void Browser::Dir1_Change()
{
    const unsigned scan = ++m_scanGeneration;
    ++m_pageGeneration;
    Text2.setText(QString());
    const QString path = Dir1.path();
    shared.CurrentFolder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    ClearThumbnails();
    setMousePointer(MousePointer::Hourglass);
    shared.CurrentPage = 1;
    shared.PageCount = 1;
    ScanFolder();
    if (scan == m_scanGeneration)
        setMousePointer(MousePointer::Default);
}

void Browser::ScanFolder()
{
    const unsigned scan = m_scanGeneration;
    auto superseded = [&] { return scan != m_scanGeneration || programEnded(); };

    shared.FileCount = 1;
    shared.PageLast = 41;
    shared.PageFirst = shared.PageLast - 41;

    // Counting pass.
    {
        FolderEnumeration folder(shared.CurrentFolder);
        for (QString name = folder.next(); !name.isEmpty(); name = folder.next())
            if (IsPicture(name.toUpper()))
                ++shared.FileCount;
    }

    shared.FileList = QStringList(shared.FileCount + 1);

    for (int x = shared.FileCount; x > state::ThumbnailsPerPage; x -= state::ThumbnailsPerPage)
        ++shared.PageCount;

    // Storing pass: the list has room for FileCount - 1 names and the end marker; a folder that
    // grew since the count stops being stored there, so the marker stays.
    ++m_storingScans;
    SetPageCommandsEnabled(false);
    struct StoringDone {
        Browser& browser;
        ~StoringDone()
        {
            if (--browser.m_storingScans == 0)
                browser.SetPageCommandsEnabled(true);
        }
    } storingDone{*this};

    QStringList& list = *shared.FileList;
    const QSize decodeSize = ThumbnailDecodeSize();
    int i = 0;
    skipOnFailure([&] { ProgressBar1.setValue(0); });
    FolderEnumeration folder(shared.CurrentFolder);
    QString entry = folder.next();
    while (!entry.isEmpty()) {
        yield();
        if (superseded())
            return;
        const QString name = entry.toUpper();
        if (IsPicture(name) && i < shared.FileCount - 1) {
            list[i] = name;
            if (i <= 41) {
                form.setCaption(ProcessingCaption + name);
                skipOnFailure([&] { Image1[i].setPicture(loadPicture(shared.CurrentFolder + name, decodeSize)); });
                Image1[i].setToolTipText(name);
                Image1[i].setAccessibleName(name);
                Image1[i].setVisible(true);
                ShowProgress(i);
            }
            ++i;
        }
        entry = folder.next();
    }
    list[i] = QString();

    skipOnFailure([&] { ProgressBar1.setValue(100); });
    form.setCaption(IdleCaption);
    ShowPageIndicator();
}

void Browser::NextPage()
{
    if (shared.CurrentPage == shared.PageCount || shared.CurrentPage == 0) {
        form.setCaption(IdleCaption);
        return;
    }
    ClearThumbnails();
    if (shared.FileCount > shared.PageLast) {
        shared.PageLast += 42;
        shared.PageFirst = shared.PageLast - 41;
    }
    const unsigned page = ++m_pageGeneration;
    skipOnFailure([&] { ShowPage(); });
    if (page != m_pageGeneration || programEnded())
        return;
    ++shared.CurrentPage;
    ShowPageIndicator();
    form.setCaption(IdleCaption);
}

void Browser::PreviousPage()
{
    if (shared.CurrentPage == 1 || shared.CurrentPage == 0) {
        form.setCaption(IdleCaption);
        return;
    }
    ClearThumbnails();
    shared.PageLast -= 42;
    shared.PageFirst = shared.PageLast - 41;
    const unsigned page = ++m_pageGeneration;
    skipOnFailure([&] { ShowPage(); });
    if (page != m_pageGeneration || programEnded())
        return;
    --shared.CurrentPage;
    ShowPageIndicator();
    form.setCaption(IdleCaption);
}

// Fills the thumbnails from PageFirst; the first picture that fails ends the page.
void Browser::ShowPage()
{
    const unsigned page = m_pageGeneration;
    ProgressBar1.setValue(0);
    const QStringList& list = shared.FileList.value();
    const QSize decodeSize = ThumbnailDecodeSize();
    int k = 0;
    for (int i = shared.PageFirst; i <= shared.PageLast; ++i) {
        yield();
        if (page != m_pageGeneration || programEnded())
            throw Failure(QStringLiteral("the page was turned again"));
        const QString name = list.value(i);
        form.setCaption(ProcessingCaption + name);
        Image1[k].setPicture(loadPicture(shared.CurrentFolder + name, decodeSize));
        Image1[k].setToolTipText(name);
        Image1[k].setAccessibleName(name);
        ShowProgress(i);
        ++k;
    }
    ProgressBar1.setValue(100);
}

void Browser::ClearThumbnails()
{
    for (int k = 0; k < state::ThumbnailsPerPage; ++k) {
        Image1[k].setPicture(Picture());
        Image1[k].setToolTipText(QString());
        Image1[k].setAccessibleName(QString());
    }
}

void Browser::ShowPageIndicator()
{
    Text1.setText(QStringLiteral("%1 of %2").arg(shared.CurrentPage).arg(shared.PageCount));
}

void Browser::ShowProgress(int i)
{
    const auto percent = static_cast<int>(std::floor(static_cast<double>(i) * 100.0 / shared.FileCount));
    skipOnFailure([&] { ProgressBar1.setValue(percent); });
}

QSize Browser::ThumbnailDecodeSize() const
{
    // The largest a thumbnail's cell can grow to: the main window scales its controls with its
    // inner area, which can at most fill the screen.
    const Image& cell = Image1[0];
    const double designWidth = 6975, designHeight = 6435;
    return cell.devicePixelsFor(cell.width() * std::max(1.0, screenWidth() / designWidth),
                                cell.height() * std::max(1.0, screenHeight() / designHeight));
}

void Browser::SetPageCommandsEnabled(bool on)
{
    for (const char* key : {"PREV", "NEXT", "SLIDE"})
        Toolbar1.setButtonEnabled(QString::fromLatin1(key), on);
}

void Browser::Toolbar1_ButtonClick(const Toolbar::Button& button)
{
    const QString& key = button.key;
    if (key == QLatin1String("NEXT")) {
        if (m_storingScans == 0)
            NextPage();
    } else if (key == QLatin1String("PREV")) {
        if (m_storingScans == 0)
            PreviousPage();
    } else if (key == QLatin1String("EXIT")) {
        UnloadOtherWindows();
        endProgram();
    }
}

void Browser::Image1_Click(int k)
{
    Text2.setText(shared.CurrentFolder + Image1[k].toolTipText());
}

void UnloadOtherWindows()
{
    const std::vector<Window*> windows = Window::loadedWindows();
    for (auto n = windows.size(); n > 1; --n)
        windows[n - 1]->unload();
}

} // namespace browser
