#pragma once
// The main window's browsing: the folder scan, the thumbnail pages, the toolbar commands and the
// thumbnail clicks. It works on the main window's controls, which the window hands over.

#include "platform/ui/controls.h"
#include "platform/ui/formslot.h"
#include "state/browserstate.h"
#include "state/preferences.h"
#include "viewer/frmpicture.h"

#include <QByteArray>
#include <QSize>

#include <array>

namespace browser {

// The controls of the main window that browsing reads and writes.
struct MainWindowControls {
    platform::Window& form;
    platform::ControlArray<platform::Image>& Image1;
    platform::TextBox& Text1;
    platform::TextBox& Text2;
    platform::DirList& Dir1;
    platform::ProgressBar& ProgressBar1;
    platform::Toolbar& Toolbar1;
    platform::CommonDialog& CommonDialog1;
};

// Browsing works on the main window's controls under their own names.
class Browser : private MainWindowControls {
public:
    Browser(MainWindowControls controls, state::BrowserState& browserState, state::Preferences& preferences);

    // Handlers
    void Dir1_Change();
    void Toolbar1_ButtonClick(const platform::Toolbar::Button& button);
    void Image1_Click(int k);
    void Image1_MouseDown(int k, int button, int shift, double x, double y);

    // Operations
    void ScanFolder();
    void NextPage();
    void PreviousPage();
    // SLIDE: the slide show over the current folder; returns when its viewer has closed.
    void slideShow();

private:
    class FirstPageFeeder;
    void countPictures();
    bool storePictures(unsigned scan);
    void turnPage(int step);
    void ShowPage();
    void copySelectedPicture();
    void openFileSearch();
    void exitProgram();

    void clearThumbnails();
    // `file` is the picture's file as the folder enumeration named it; the thumbnail opens it.
    void nameThumbnail(int k, const QString& name, const QByteArray& file);
    QByteArray listedFile(int i) const;
    void select(int k);
    void showPageIndicator();
    void showProgress(int i);
    QSize thumbnailDecodeSize() const;
    // The size a thumbnail is drawn at now, in device pixels.
    QSize thumbnailShownSize() const;
    void setPageCommandsEnabled(bool);
    bool scanSuperseded(unsigned scan) const;
    bool fillSuperseded(unsigned fill) const;

    state::BrowserState& shared;
    state::Preferences& preferences;

    // Commands run inside the yields of a scan or a page fill. A newer folder change or page turn
    // supersedes the one waiting there: when its yield returns, the older one sees a changed number
    // and stops at once.
    unsigned m_scanGeneration = 0;
    unsigned m_pageGeneration = 0;
    // Storing passes under way (a nested folder change starts another): page turns and the slide
    // show wait for them.
    int m_storingScans = 0;

    // The file each thumbnail shows, as the enumeration named it; its tooltip has the name upper-cased.
    std::array<QByteArray, state::ThumbnailsPerPage> m_thumbnailFiles;
    // Text2 holds the selection upper-cased; the file a thumbnail put there is kept beside it, and
    // COPY takes that file while Text2 still says what the thumbnail put there.
    struct Selection {
        QString text;
        QByteArray file;
    } m_selection;

    // The viewer exists from its first reference until it closes.
    platform::FormSlot<viewer::frmpicture> frmpicture{
        [this] { return std::make_unique<viewer::frmpicture>(form, shared, preferences, &form); }};
};

// Unloads every loaded window but the main window, the last loaded first.
void unloadOtherWindows();

} // namespace browser
