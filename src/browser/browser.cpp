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

const QStringList PicturePatterns = {
    QStringLiteral(".GIF"), QStringLiteral(".JPG"), QStringLiteral(".BMP"), QStringLiteral(".JPEG"),
    QStringLiteral(".ICO"), QStringLiteral(".WMF"), QStringLiteral(".EMF"),
};

// "*.EXT" against the upper-cased name: any run of characters, then the dot and extension.
bool IsPicture(const QString& upperName)
{
    return std::any_of(PicturePatterns.begin(), PicturePatterns.end(),
                       [&](const QString& ending) { return upperName.endsWith(ending); });
}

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
    ClearThumbnails();
    setMousePointer(MousePointer::Hourglass);
    shared.CurrentPage = 1;
    shared.PageCount = 1;
    ScanFolder();
    if (!ScanSuperseded(scan))
        setMousePointer(MousePointer::Default);
}

void Browser::ScanFolder()
{
    const unsigned scan = m_scanGeneration;
    shared.FileCount = 1;
    shared.PageLast = ThumbnailsPerPage - 1;
    shared.PageFirst = shared.PageLast - (ThumbnailsPerPage - 1);

    {
        FolderEnumeration folder(shared.CurrentFolder);
        // Only names that, upper-cased, are pictures.
        folder.keepOnlyEndings(PicturePatterns);
        for (QString name = folder.next(); !name.isEmpty(); name = folder.next())
            ++shared.FileCount;
    }

    shared.FileList = QStringList(shared.FileCount + 1);
    shared.DiskNames = QList<QByteArray>(shared.FileCount + 1);

    for (int x = shared.FileCount; x > ThumbnailsPerPage; x -= ThumbnailsPerPage)
        ++shared.PageCount;

    ++m_storingScans;
    SetPageCommandsEnabled(false);
    const auto storingDone = qScopeGuard([this] {
        if (--m_storingScans == 0)
            SetPageCommandsEnabled(true);
    });

    // Entries are written only for pictures, so everything after the last one stays empty: the
    // end marker and the entry after it.
    QStringList& list = *shared.FileList;
    QList<QByteArray>& diskNames = shared.DiskNames;
    int i = 0;
    skipOnFailure([&] { ProgressBar1.setValue(0); });
    // The first page's pictures decode on workers while the folder is read. They are shown in
    // order, one at a yield: each at the first yield after it is ready, and those still decoding
    // when the folder has been read, one after another with a yield between them.
    PicturePrefetch firstPage(ThumbnailDecodeSize());
    int shown = 0;
    auto showNextThumbnail = [&] {
        const int k = shown++;
        const QString name = list[k];
        form.setCaption(ProcessingCaption + name);
        std::optional<Picture> picture;
        skipOnFailure([&] { picture = firstPage.take(k); });
        if (ScanSuperseded(scan))
            return false;
        if (picture)
            Image1[k].setPicture(*picture);
        NameThumbnail(k, name, ListedFile(k));
        Image1[k].setVisible(true);
        skipOnFailure([&] { ShowProgress(k); });
        return true;
    };
    FolderEnumeration folder(shared.CurrentFolder);
    for (QString entry = folder.next(); !entry.isEmpty(); entry = folder.next()) {
        yield();
        if (ScanSuperseded(scan))
            return;
        if (shown < firstPage.count() && firstPage.ready(shown) && !showNextThumbnail())
            return;
        const QString name = entry.toUpper();
        if (!IsPicture(name))
            continue;
        // The folder has grown since it was counted: the list is full, and its end marker stays.
        if (i == shared.FileCount - 1)
            break;
        list[i] = name;
        diskNames[i] = folder.nativeName();
        if (i < ThumbnailsPerPage)
            firstPage.request(ListedFile(i));
        ++i;
    }
    while (shown < firstPage.count()) {
        yield();
        if (ScanSuperseded(scan) || !showNextThumbnail())
            return;
    }

    skipOnFailure([&] { ProgressBar1.setValue(100); });
    form.setCaption(IdleCaption);
    ShowPageIndicator();
}

// --- The thumbnail pages -----------------------------------------------------------------------

void Browser::NextPage()
{
    if (shared.CurrentPage == shared.PageCount || shared.CurrentPage == 0) {
        form.setCaption(IdleCaption);
        return;
    }
    ClearThumbnails();
    if (shared.FileCount > shared.PageLast) {
        shared.PageLast += ThumbnailsPerPage;
        shared.PageFirst = shared.PageLast - (ThumbnailsPerPage - 1);
    }
    TurnPage(+1);
}

void Browser::PreviousPage()
{
    if (shared.CurrentPage == 1 || shared.CurrentPage == 0) {
        form.setCaption(IdleCaption);
        return;
    }
    ClearThumbnails();
    shared.PageLast -= ThumbnailsPerPage;
    shared.PageFirst = shared.PageLast - (ThumbnailsPerPage - 1);
    TurnPage(-1);
}

// The page number moves together with PageFirst, before the fill: a turn that arrives during the
// fill then starts from the page being filled, and Text1 names the page the thumbnails show.
void Browser::TurnPage(int step)
{
    shared.CurrentPage += step;
    const unsigned fill = ++m_pageGeneration;
    skipOnFailure([&] { ShowPage(); });
    if (FillSuperseded(fill))
        return;
    ShowPageIndicator();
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
    PicturePrefetch pictures(ThumbnailDecodeSize());
    for (int i = shared.PageFirst; i <= shared.PageLast; ++i)
        pictures.request(ListedFile(i));
    int k = 0;
    for (int i = shared.PageFirst; i <= shared.PageLast; ++i) {
        yield();
        if (FillSuperseded(fill))
            return;
        const QString name = list.value(i);
        form.setCaption(ProcessingCaption + name);
        const Picture picture = pictures.take(k);
        if (FillSuperseded(fill))
            return;
        Image1[k].setPicture(picture);
        NameThumbnail(k, name, ListedFile(i));
        ShowProgress(i);
        ++k;
    }
    ProgressBar1.setValue(100);
}

void Browser::ClearThumbnails()
{
    for (int k = 0; k < ThumbnailsPerPage; ++k) {
        Image1[k].setPicture(Picture());
        NameThumbnail(k, QString(), QByteArray());
    }
}

void Browser::NameThumbnail(int k, const QString& name, const QByteArray& file)
{
    Image1[k].setToolTipText(name);
    Image1[k].setAccessibleName(name);
    m_thumbnailFiles[static_cast<std::size_t>(k)] = file;
}

// Entry i of the list, opened by the name the enumeration gave it. Past the end marker this is the
// folder itself, which no picture loads from.
QByteArray Browser::ListedFile(int i) const
{
    return nativeFilePath(shared.CurrentFolder, shared.DiskNames.value(i));
}

void Browser::ShowPageIndicator()
{
    Text1.setText(QStringLiteral("%1 of %2").arg(shared.CurrentPage).arg(shared.PageCount));
}

void Browser::ShowProgress(int i)
{
    ProgressBar1.setValue(static_cast<int>(std::int64_t{i} * 100 / shared.FileCount));
}

QSize Browser::ThumbnailDecodeSize() const
{
    // The controls scale with the window's inner area, and that can at most fill the screen.
    const Image& cell = Image1[0];
    const double wider = std::max(1.0, screenWidth() / std::max(1.0, form.scaleWidth()));
    const double taller = std::max(1.0, screenHeight() / std::max(1.0, form.scaleHeight()));
    return cell.devicePixelsFor(cell.width() * wider, cell.height() * taller);
}

void Browser::SetPageCommandsEnabled(bool on)
{
    for (const char* key : {"PREV", "NEXT", "SLIDE"})
        Toolbar1.setButtonEnabled(QString::fromLatin1(key), on);
}

bool Browser::ScanSuperseded(unsigned scan) const
{
    return scan != m_scanGeneration || programEnded();
}

bool Browser::FillSuperseded(unsigned fill) const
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
        CopySelectedPicture();
    } else if (key == QLatin1String("SEARCH")) {
        OpenFileSearch();
    } else if (key == QLatin1String("SLIDE")) {
        if (!storing)
            SlideShow();
    } else if (key == QLatin1String("EXIT")) {
        ExitProgram();
    }
}

void Browser::CopySelectedPicture()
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

void Browser::OpenFileSearch()
{
    try {
        startFileSearch(Dir1.path());
    } catch (const Failure&) {
        showMessage(QStringLiteral("File Search Is Unavailable At This Time"));
    }
}

void Browser::ExitProgram()
{
    UnloadOtherWindows();
    endProgram();
}

// --- Thumbnail clicks --------------------------------------------------------------------------

void Browser::Image1_Click(int k) { Select(k); }

void Browser::Select(int k)
{
    Text2.setText(shared.CurrentFolder + Image1[k].toolTipText());
    m_selection = {Text2.text(), m_thumbnailFiles[static_cast<std::size_t>(k)]};
}

void UnloadOtherWindows()
{
    const std::vector<Window*> windows = Window::loadedWindows();
    for (auto n = windows.size(); n > 1; --n)
        windows[n - 1]->unload();
}

} // namespace browser
