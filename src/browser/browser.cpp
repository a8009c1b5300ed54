#include "browser/browser.h"

#include "platform/failure.h"
#include "platform/pictures/prefetch.h"
#include "platform/system/filecopy.h"
#include "platform/system/files.h"
#include "platform/system/folders.h"
#include "platform/system/processes.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/messagebox.h"

#include <QScopeGuard>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace browser {

using namespace platform;
using state::ThumbnailsPerPage;

namespace {

const QString ProcessingCaption = QStringLiteral("Processing...  ");
const QString IdleCaption = QStringLiteral("Pixolet ");

// "*.EXT" against the upper-cased name: any run of characters, then the dot and extension.
const QStringList PicturePatterns = {
    QStringLiteral(".GIF"), QStringLiteral(".JPG"), QStringLiteral(".BMP"), QStringLiteral(".JPEG"),
    QStringLiteral(".ICO"), QStringLiteral(".WMF"), QStringLiteral(".EMF"),
};

} // namespace

Browser::Browser(MainWindowControls controls, state::BrowserState& browserState, state::Preferences& prefs)
    : MainWindowControls(controls), shared(browserState), preferences(prefs)
{
}

// --- The folder scan ---------------------------------------------------------------------------

void Browser::Dir1_Change()
{
    const unsigned scan = ++m_scanGeneration;
    // A page fill under way belongs to the folder being left.
    ++m_pageGeneration;
    Text2.setText(QString());
    m_selection = {};
    const QString path = Dir1.path();
    shared.CurrentFolder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    clearThumbnails();
    setMousePointer(MousePointer::Hourglass);
    shared.CurrentPage = 1;
    shared.PageCount = 1;
    ScanFolder();
    if (!scanSuperseded(scan))
        setMousePointer(MousePointer::Default);
}

void Browser::ScanFolder()
{
    const unsigned scan = m_scanGeneration;
    shared.FileCount = 1;
    shared.PageLast = ThumbnailsPerPage - 1;
    shared.PageFirst = shared.PageLast - (ThumbnailsPerPage - 1);

    countPictures();
    shared.FileList = QStringList(shared.FileCount + 1);
    shared.DiskNames = QList<QByteArray>(shared.FileCount + 1);
    for (int x = shared.FileCount; x > ThumbnailsPerPage; x -= ThumbnailsPerPage)
        ++shared.PageCount;

    if (!storePictures(scan))
        return;
    skipOnFailure([&] { ProgressBar1.setValue(100); });
    form.setCaption(IdleCaption);
    showPageIndicator();
}

// The counting pass: FileCount grows by one for each picture.
void Browser::countPictures()
{
    FolderEnumeration folder(shared.CurrentFolder);
    // Only names that, upper-cased, are pictures.
    folder.keepOnlyEndings(PicturePatterns);
    // The window repaints while the folder is counted, but takes no input: no command runs.
    folder.onEachEntry(PacedYield(PacedYield::Input::HeldBack));
    while (folder.advance())
        ++shared.FileCount;
}

// The first page's thumbnails during the storing pass. Each picture is asked for as the pass finds
// it and decodes on workers while the folder is read; they are shown in order, one at a yield: each
// at the first yield after it is ready, and those still decoding when the folder has been read one
// after another with a yield between them.
class Browser::FirstPageFeeder {
public:
    FirstPageFeeder(Browser& browser, unsigned scan)
        : m_browser(browser), m_scan(scan), m_pictures(browser.thumbnailDecodeSize(), browser.thumbnailShownSize())
    {
    }

    void request(int i) { m_pictures.request(m_browser.listedFile(i)); }

    // At a yield that ran: the next thumbnail, when it is ready. False once the scan is superseded.
    bool showReady() { return m_shown >= m_pictures.count() || !m_pictures.ready(m_shown) || showNext(); }

    // Once the folder has been read: the rest, a yield before each. False once the scan is superseded.
    bool showRest()
    {
        while (m_shown < m_pictures.count()) {
            yield();
            if (m_browser.scanSuperseded(m_scan) || !showNext())
                return false;
        }
        return true;
    }

private:
    bool showNext()
    {
        Browser& b = m_browser;
        const int k = m_shown++;
        const QString name = (*b.shared.FileList)[k];
        b.form.setCaption(ProcessingCaption + name);
        std::optional<Picture> picture;
        skipOnFailure([&] { picture = m_pictures.take(k); });
        if (b.scanSuperseded(m_scan))
            return false;
        if (picture)
            b.Image1[k].setPicture(*picture);
        b.nameThumbnail(k, name, b.listedFile(k));
        b.Image1[k].setVisible(true);
        skipOnFailure([&] { b.showProgress(k); });
        return true;
    }

    Browser& m_browser;
    const unsigned m_scan;
    PicturePrefetch m_pictures;
    int m_shown = 0;
};

// The storing pass: the pictures' names into FileList, the first page's thumbnails as they come.
// False when a newer folder change superseded the scan.
bool Browser::storePictures(unsigned scan)
{
    ++m_storingScans;
    setPageCommandsEnabled(false);
    const auto storingDone = qScopeGuard([this] {
        if (--m_storingScans == 0)
            setPageCommandsEnabled(true);
    });

    // Entries are written only for pictures, so everything after the last one stays empty: the
    // end marker and the entry after it.
    QStringList& list = *shared.FileList;
    QList<QByteArray>& diskNames = shared.DiskNames;
    int i = 0;
    skipOnFailure([&] { ProgressBar1.setValue(0); });
    FirstPageFeeder firstPage(*this, scan);
    // One yield per entry; within a millisecond of the last one it returns at once.
    PacedYield yieldNow;
    const NameEndings pictures(PicturePatterns);
    FolderEnumeration folder(shared.CurrentFolder);
    while (folder.advance()) {
        const bool yielded = yieldNow();
        if (scanSuperseded(scan))
            return false;
        if (yielded && !firstPage.showReady())
            return false;
        // The picture test on the name upper-cased, without converting a name that isn't one.
        if (!pictures.matchUpperCased(folder.currentBytes()))
            continue;
        const QString name = folder.currentNameUpperCased();
        // The folder has grown since it was counted: the list is full, and its end marker stays.
        if (i == shared.FileCount - 1)
            break;
        list[i] = name;
        diskNames[i] = folder.nativeName();
        if (i < ThumbnailsPerPage)
            firstPage.request(i);
        ++i;
    }
    return firstPage.showRest();
}

// --- The thumbnail pages -----------------------------------------------------------------------

void Browser::NextPage()
{
    if (shared.CurrentPage == shared.PageCount || shared.CurrentPage == 0) {
        form.setCaption(IdleCaption);
        return;
    }
    clearThumbnails();
    if (shared.FileCount > shared.PageLast) {
        shared.PageLast += ThumbnailsPerPage;
        shared.PageFirst = shared.PageLast - (ThumbnailsPerPage - 1);
    }
    turnPage(+1);
}

void Browser::PreviousPage()
{
    if (shared.CurrentPage == 1 || shared.CurrentPage == 0) {
        form.setCaption(IdleCaption);
        return;
    }
    clearThumbnails();
    shared.PageLast -= ThumbnailsPerPage;
    shared.PageFirst = shared.PageLast - (ThumbnailsPerPage - 1);
    turnPage(-1);
}

// The page number moves together with PageFirst, before the fill: a turn that arrives during the
// fill then starts from the page being filled, and Text1 names the page the thumbnails show.
void Browser::turnPage(int step)
{
    shared.CurrentPage += step;
    const unsigned fill = ++m_pageGeneration;
    skipOnFailure([&] { ShowPage(); });
    if (fillSuperseded(fill))
        return;
    showPageIndicator();
    form.setCaption(IdleCaption);
}

// No handling of its own: the first picture that can't be loaded ends the page, which is how the
// last page stops at the list's end marker.
void Browser::ShowPage()
{
    const unsigned fill = m_pageGeneration;
    ProgressBar1.setValue(0);
    const QStringList& list = shared.FileList.value();
    // The whole page decodes on workers at once; the thumbnails still appear one by one, in order.
    PicturePrefetch pictures(thumbnailDecodeSize(), thumbnailShownSize());
    for (int i = shared.PageFirst; i <= shared.PageLast; ++i)
        pictures.request(listedFile(i));
    int k = 0;
    for (int i = shared.PageFirst; i <= shared.PageLast; ++i) {
        yield();
        if (fillSuperseded(fill))
            return;
        const QString name = list.value(i);
        form.setCaption(ProcessingCaption + name);
        const Picture picture = pictures.take(k);
        if (fillSuperseded(fill))
            return;
        Image1[k].setPicture(picture);
        nameThumbnail(k, name, listedFile(i));
        showProgress(i);
        ++k;
    }
    ProgressBar1.setValue(100);
}

void Browser::clearThumbnails()
{
    for (int k = 0; k < ThumbnailsPerPage; ++k) {
        Image1[k].setPicture(Picture());
        nameThumbnail(k, QString(), QByteArray());
    }
}

void Browser::nameThumbnail(int k, const QString& name, const QByteArray& file)
{
    Image1[k].setToolTipText(name);
    Image1[k].setAccessibleName(name);
    m_thumbnailFiles[static_cast<std::size_t>(k)] = file;
}

// Entry i of the list, opened by the name the enumeration gave it. Past the end marker this is the
// folder itself, which no picture loads from.
QByteArray Browser::listedFile(int i) const
{
    return nativeFilePath(shared.CurrentFolder, shared.DiskNames.value(i));
}

void Browser::showPageIndicator()
{
    Text1.setText(QStringLiteral("%1 of %2").arg(shared.CurrentPage).arg(shared.PageCount));
}

void Browser::showProgress(int i)
{
    ProgressBar1.setValue(static_cast<int>(std::int64_t{i} * 100 / shared.FileCount));
}

QSize Browser::thumbnailDecodeSize() const
{
    // The controls scale with the window's inner area, and that can at most fill the screen.
    const Image& cell = Image1[0];
    const double wider = std::max(1.0, screenWidth() / std::max(1.0, form.scaleWidth()));
    const double taller = std::max(1.0, screenHeight() / std::max(1.0, form.scaleHeight()));
    return cell.devicePixelsFor(cell.width() * wider, cell.height() * taller);
}

QSize Browser::thumbnailShownSize() const
{
    const Image& cell = Image1[0];
    return cell.devicePixelsFor(cell.width(), cell.height());
}

void Browser::setPageCommandsEnabled(bool on)
{
    for (const char* key : {"PREV", "NEXT", "SLIDE"})
        Toolbar1.setButtonEnabled(QString::fromLatin1(key), on);
}

bool Browser::scanSuperseded(unsigned scan) const
{
    return scan != m_scanGeneration || programEnded();
}

bool Browser::fillSuperseded(unsigned fill) const
{
    return fill != m_pageGeneration || programEnded();
}

// --- The toolbar -------------------------------------------------------------------------------

void Browser::Toolbar1_ButtonClick(const Toolbar::Button& button)
{
    const QString& key = button.key;
    // While a storing pass runs, FileList and the counters are still being written.
    const bool storing = m_storingScans > 0;
    if (key == QLatin1String("NEXT")) {
        if (!storing)
            NextPage();
    } else if (key == QLatin1String("PREV")) {
        if (!storing)
            PreviousPage();
    } else if (key == QLatin1String("COPY")) {
        copySelectedPicture();
    } else if (key == QLatin1String("SEARCH")) {
        openFileSearch();
    } else if (key == QLatin1String("SLIDE")) {
        if (!storing)
            slideShow();
    } else if (key == QLatin1String("EXIT")) {
        exitProgram();
    }
}

void Browser::copySelectedPicture()
{
    if (Text2.text().isEmpty())
        return;
    CommonDialog1.dialogTitle = QStringLiteral("Copy Image To:");
    CommonDialog1.fileName = Text2.text();
    CommonDialog1.initDir = Dir1.path();
    CommonDialog1.showSave();
    const QString source = Text2.text();
    const QString destination = CommonDialog1.fileName;
    if (destination.isEmpty() || destination == source)
        return;
    try {
        // Names of the same file (the real lower-case name, a link) copy nothing, as equal ones do.
        // A path typed into Text2 is looked up ignoring case; a thumbnail's selection is its own file.
        if (source == m_selection.text && !m_selection.file.isEmpty())
            copyFile(m_selection.file, source, destination);
        else
            copyFile(source, destination);
    } catch (const Failure& failure) {
        showMessage(failure.message());
    }
}

void Browser::openFileSearch()
{
    try {
        startFileSearch(Dir1.path());
    } catch (const Failure&) {
        showMessage(QStringLiteral("File Search Is Unavailable At This Time"));
    }
}

void Browser::exitProgram()
{
    unloadOtherWindows();
    endProgram();
}

// --- Thumbnail clicks --------------------------------------------------------------------------

void Browser::Image1_Click(int k)
{
    select(k);
}

void Browser::select(int k)
{
    Text2.setText(shared.CurrentFolder + Image1[k].toolTipText());
    m_selection = {Text2.text(), m_thumbnailFiles[static_cast<std::size_t>(k)]};
}

void unloadOtherWindows()
{
    const std::vector<Window*> windows = Window::loadedWindows();
    for (auto n = windows.size(); n > 1; --n)
        windows[n - 1]->unload();
}

} // namespace browser
