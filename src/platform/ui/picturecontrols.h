#pragma once
// The picture controls: Image, which shows a picture of the folder decoded on workers, and
// PictureBox, which shows a picture of the program's own.

#include "platform/pictures/picture.h"
#include "platform/ui/widgetcontrol.h"
#include "platform/ui/window.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// image control: shows a picture, at its natural size or stretched to the control.
class Image : public WidgetControl {
public:
    Image(Parent parent, QString name, std::optional<int> index = std::nullopt);
    ~Image() override;
    std::unique_ptr<Image> copy(int index) const;

    const Picture& picture() const { return m_picture; }
    // With stretch off the control takes the picture's natural size.
    void setPicture(Picture);
    bool stretch() const { return m_stretch; }
    // Switching stretch off gives the control its picture's natural size; on keeps the size it has.
    void setStretch(bool);
    bool border() const { return m_border; }
    void setBorder(bool);
    // A focusable image takes the keyboard focus: the arrow keys move it to the nearest focusable
    // image beside it, Enter is a press of the primary button and Space a click. A group of them
    // is one stop of the Tab chain.
    void setFocusable(bool);
    // The largest size in device pixels the picture is drawn at right now.
    QSize drawnDevicePixels() const;
    // A size in twips as device pixels on this control's screen.
    QSize devicePixelsFor(double widthTwips, double heightTwips) const;
    // Whether the control shows all it will of its picture: the pixels for what shows of it are there,
    // or they could not be decoded, or there is no picture. Pixels are decoded on a worker (or by the
    // metafile helper) and shown when they are ready; painting never decodes.
    bool pictureShown() const;

    // Events carry the element's index (0 outside an array).
    std::function<void(int index)> onClick;
    std::function<void(int index, int button, int shift, double x, double y)> onMouseDown;

    // For the control's widget: the part of the picture that shows now, the pixels there are to draw
    // it, and asking for better ones.
    QRectF shownArea(QSize drawn) const;
    PicturePart pixelsFor(QSize drawn, QRectF area) const;
    void requestPixels(QSize drawn, QRectF area);

private:
    struct Decode {
        quint64 generation = 0;
        quint64 request = 0;
        QSize drawn;
        QRectF area;
        bool failed = false;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    void pixelsArrived(quint64 request, const PicturePart& part);
    void cancelDecode();

    Picture m_picture;
    bool m_stretch = false;
    bool m_border = false;
    // Each picture put in the control has its number; a decode for an older one is dropped.
    quint64 m_generation = 0;
    quint64 m_requests = 0;
    std::optional<Decode> m_decode;
    // What was decoded for this control. Copies of a picture share the pixels kept with it, which
    // another control showing the picture at another size or part may replace at any time; without
    // pixels of its own, each would decode again after the other, for ever.
    PicturePart m_pixels;
};

// Waits, the window repainting but taking no input, until every picture control of `window` shows
// its picture, at most `timeoutMs`; whether they all do.
bool waitUntilPicturesShown(const Window& window, int timeoutMs);

// A picture of the program's own (its icon, its logo) from a file or a resource, drawn sharp at
// the screen's density.
class PictureBox : public WidgetControl {
public:
    PictureBox(Parent parent, QString name);
    // Reads the picture and gives the control its natural size, left and top unchanged. Throws
    // Failure when the file can't be read as a picture.
    void setPicture(const QString& path);
    bool isEmpty() const;
    void setBorder(bool);
};

} // namespace platform
