#include "prefs/frmpreferences.h"

#include "platform/failure.h"

#include <QIcon>

#include <cmath>

namespace prefs {

using platform::skipOnFailure;

namespace {

// Whole seconds, a half going to the even neighbour (the default rounding mode): 1500 gives 2,
// 2500 gives 2, 3500 gives 4. A half of a millisecond count is exact in a double.
int roundedSeconds(int milliseconds)
{
    return static_cast<int>(std::nearbyint(milliseconds / 1000.0));
}

} // namespace

frmpreferences::frmpreferences(state::Preferences& stored, platform::Window& owner)
    : platform::Window(QStringLiteral("frmpreferences"), &owner), preferences(stored)
{
    setCaption(QStringLiteral("Preferences"));
    setBorderStyle(platform::BorderStyle::FixedDialog);
    setInnerSize(4680, 4635);
    setIcon(QIcon(QStringLiteral(":/pixolet/icons/pixolet.svg")));

    Frame1[0].move(90, 120, 4410, 1425);
    Frame1[0].setCaption(QStringLiteral("Slide Show"));
    // Sized to their texts: the desktop's font may be wider than the one the boxes were drawn for.
    Label1.move(795, 345, 2700, 240);
    Label1.setAutoSize(true);
    Label3[0].move(285, 675, 180, 210);
    Label3[0].setAutoSize(true);
    Label3[0].setCaption(QStringLiteral("0"));
    Slider1.move(675, 660, 2925, 300);
    Slider1.setAccessibleName(QStringLiteral("Seconds between slides"));
    Label3[1].move(3780, 675, 180, 210);
    Label3[1].setAutoSize(true);
    Label3[1].setCaption(QStringLiteral("10"));
    // The box alone: its caption would not fit, so Label4 beside it carries the text.
    Check1.move(705, 1155, 240, 195);
    Check1.setAccessibleName(QStringLiteral("AutoSize Images During Slide Show"));
    Label4.move(1035, 1155, 2535, 195);
    Label4.setAutoSize(true);
    Label4.setCaption(QStringLiteral("AutoSize Images During Slide Show"));

    Frame1[1].move(120, 1620, 4410, 2385);
    Frame1[1].setCaption(QStringLiteral("Startup"));
    Label2.move(1155, 165, 1590, 195);
    Label2.setAutoSize(true);
    Label2.setCaption(QStringLiteral("Initial Startup Directory"));
    Drive1.move(225, 390, 3900, 315);
    Drive1.setAccessibleName(QStringLiteral("Drive"));
    Dir1.move(225, 705, 3900, 1440);
    Dir1.setAccessibleName(QStringLiteral("Initial Startup Directory"));

    cmdok.move(1155, 4050, 1005, 405);
    cmdcancel.move(2535, 4050, 1005, 405);

    Slider1.onChange = [this] { Slider1_Click(); };
    Drive1.onChange = [this] { Drive1_Change(); };
    Dir1.onChange = [this] { Dir1_Change(); };
    cmdok.onClick = [this] { cmdok_Click(); };
    cmdcancel.onClick = [this] { cmdcancel_Click(); };
}

void frmpreferences::Form_Load()
{
    // A value another writer stored beyond 0 to 10 seconds puts the slider at the nearer end.
    Slider1.setValue(roundedSeconds(preferences.ShowTimeMs));
    PendingShowTimeMs = static_cast<std::int16_t>(Slider1.value() * 1000);
    Check1.setValue(preferences.AutoSizeImages ? 1 : 0);
    showInterval();
    // An empty or vanished folder (a medium unplugged today) leaves the list where it was. The
    // stored folder stays the pending one until the user moves the drive or folder list, so Ok
    // after changing only the interval keeps it.
    const bool shown = skipOnFailure([&] { Dir1.setPath(preferences.StartFolder); });
    if (!shown || preferences.StartFolder.isEmpty())
        PendingStartFolder = preferences.StartFolder;
    Drive1.setDrive(Dir1.path());
}

void frmpreferences::showInterval()
{
    Label1.setCaption(QStringLiteral("Show Each Image For ") + QString::number(Slider1.value())
                      + QStringLiteral(" Seconds"));
}

// Raised for the mouse and the keyboard alike.
void frmpreferences::Slider1_Click()
{
    PendingShowTimeMs = static_cast<std::int16_t>(Slider1.value() * 1000);
    showInterval();
}

void frmpreferences::Drive1_Change()
{
    platform::followDrive(Dir1, Drive1);
}

void frmpreferences::Dir1_Change()
{
    PendingStartFolder = Dir1.path();
}

void frmpreferences::cmdok_Click()
{
    preferences.StartFolder = PendingStartFolder;
    preferences.ShowTimeMs = PendingShowTimeMs;
    preferences.AutoSizeImages = Check1.value() != 0;
    unload();
}

void frmpreferences::cmdcancel_Click()
{
    unload();
}

} // namespace prefs
