#pragma once
// Printing a window on the default printer.

#include <QString>

namespace platform {

class Window;

// Prints an image of the window's client area, as it is displayed right now, on the default
// printer: at its size on the screen, from the top-left corner of the page's printable area.
// Throws Failure when there is no default printer, or the job doesn't start or doesn't finish.
void printClientArea(const Window& window);

// Where print jobs go. The system's default printer unless a test says otherwise: a PDF file that
// stands in for the printer, or no printer installed at all.
struct PrintDestination {
    enum class Kind { DefaultPrinter, PdfFile, NoPrinter };
    Kind kind = Kind::DefaultPrinter;
    QString pdfFile;

    static PrintDestination defaultPrinter() { return {}; }
    static PrintDestination pdf(const QString& path) { return {Kind::PdfFile, path}; }
    static PrintDestination noPrinter() { return {Kind::NoPrinter, {}}; }
};
void setPrintDestination(const PrintDestination&);

} // namespace platform
