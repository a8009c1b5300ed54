#include "platform/ui/printing.h"

#include "platform/failure.h"
#include "platform/ui/picturecontrols.h"
#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>
#include <memory>

namespace platform {

namespace {

PrintDestination destination;

QString tr(const char* text)
{
    return QCoreApplication::translate("Printing", text);
}

Failure noPrinter()
{
    return Failure(tr("No default printer is set up on this computer."));
}

std::unique_ptr<QPrinter> openPrinter()
{
    switch (destination.kind) {
    case PrintDestination::Kind::NoPrinter:
        throw noPrinter();
    case PrintDestination::Kind::PdfFile: {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(destination.pdfFile);
        return printer;
    }
    case PrintDestination::Kind::DefaultPrinter:
        break;
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw noPrinter();
    auto printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    // Without a printer behind it, a QPrinter quietly turns into a PDF writer with no file.
    if (!printer->isValid() || printer->outputFormat() != QPrinter::NativeFormat)
        throw Failure(tr("The default printer %1 can't be used.").arg(info.printerName()));
    return printer;
}

} // namespace

void setPrintDestination(const PrintDestination& where)
{
    destination = where;
}

void printClientArea(const Window& window)
{
    // The pictures as they show once decoded; one that takes longer is printed as it shows by then.
    waitUntilPicturesShown(window, 20000);
    const QPixmap shot = window.client()->grab();
    if (shot.isNull())
        throw Failure(tr("The window could not be copied for printing."));
    std::unique_ptr<QPrinter> printer = openPrinter();
    printer->setDocName(window.caption());

    QPainter painter;
    if (!painter.begin(printer.get()))
        throw Failure(tr("The printer did not start the print job."));
    // A logical pixel is 1/96 inch on the screen, and so on paper.
    const qreal scale = printer->resolution() / 96.0;
    painter.scale(scale, scale);
    painter.drawPixmap(QPointF(0, 0), shot);
    if (!painter.end())
        throw Failure(tr("The print job could not be finished."));
    if (printer->printerState() == QPrinter::Aborted)
        throw Failure(tr("The print job was cancelled."));
    if (printer->printerState() == QPrinter::Error)
        throw Failure(tr("The printer reported an error."));
}

} // namespace platform
