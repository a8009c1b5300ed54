/*
 * Shows pictures in two kinds of control: one that decodes in the background and one that reads a
 * file as it paints. In the first, a paint requests missing pixels, a worker decodes them, and the
 * result is queued back to the GUI thread, stored and painted. A generation number for the picture
 * and a number for each request tell late results from current ones. Listeners, told after each
 * delivery, let a caller wait until a window's pictures are shown.
 */
#include "platform/ui/picturecontrols.h"

#include "platform/failure.h"
#include "platform/pictures/decodepool.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/imagewidget.h"
#include "platform/ui/twips.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Lives on the GUI thread for the whole program: decodes finished on workers are delivered through it.
QObject& decodeDelivery()
{
    // Belongs to the thread that calls this first, which is why the Image constructor does so
    // before a worker can need it. It is never deleted, so a decode that ends late still has an
    // object to post to.
    static QObject* delivery = new QObject;
    return *delivery;
}

// Told each time a decode has been delivered, for those who wait for pictures to show.
std::vector<std::function<void()>>& decodeListeners()
{
    static std::vector<std::function<void()>> listeners;
    return listeners;
}

// Draws a picture of the program's own at the device's pixels.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    QString path;
    bool border = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!path.isEmpty()) {
            // Rendered at the device's pixels, so a vector picture stays sharp on a dense screen.
            const QSize device = (QSizeF(size()) * devicePixelRatioF()).toSize();
            if (m_pixels.size() != device) {
                QImageReader reader(path);
                reader.setScaledSize(device);
                m_pixels = reader.read();
                // Makes the image count in logical pixels when drawn: 200 device pixels at ratio 2
                // cover 100. Without it the picture would come out twice as large there.
                m_pixels.setDevicePixelRatio(devicePixelRatioF());
            }
            if (!m_pixels.isNull())
                painter.drawImage(QPointF(0, 0), m_pixels);
        }
        if (border) {
            painter.setPen(palette().color(QPalette::Dark));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }

private:
    QImage m_pixels;
};

} // namespace

// --- Image -----------------------------------------------------------------------------------

Image::Image(Parent parent, QString name, std::optional<int> index)
    : WidgetControl(parent, std::move(name), new ImageWidget(nullptr), index)
{
    ImageWidget* view = widgetAs<ImageWidget>();
    view->control = this;
    (void)decodeDelivery();
    view->pressed = [this](int button, int shift, QPointF at) {
        if (onMouseDown)
            deliver([&] {
                // Scaling the twips of one pixel keeps the fraction of a position between pixels.
                // A control without an index reports 0.
                onMouseDown(this->index().value_or(0), button, shift, pixelsToTwips(1) * at.x(),
                            pixelsToTwips(1) * at.y());
            });
    };
    view->clicked = [this] {
        if (onClick)
            deliver([&] { onClick(this->index().value_or(0)); });
    };
}

Image::~Image()
{
    cancelDecode();
    // A delivery already queued may still find the widget, so it must see that the control is
    // gone. The QPointer in the request covers the other case, a widget that was destroyed.
    widgetAs<ImageWidget>()->control = nullptr;
}

std::unique_ptr<Image> Image::copy(int index) const
{
    // The new element has this one's place, look, focus policy and handlers but no picture, and
    // starts hidden. It is put under the same parent widget before it is moved, because its
    // position is relative to that parent.
    auto element = std::make_unique<Image>(Parent(window()), name(), index);
    element->widget()->setParent(widget()->parentWidget());
    element->setVisible(false);
    element->move(left(), top(), width(), height());
    element->m_stretch = m_stretch;
    element->setBorder(m_border);
    element->widget()->setFocusPolicy(widget()->focusPolicy());
    element->onClick = onClick;
    element->onMouseDown = onMouseDown;
    return element;
}

QRectF Image::shownArea(QSize drawn) const
{
    const qreal ratio = widget()->devicePixelRatioF();
    const QRect visible = widget()->visibleRegion().boundingRect();
    // Rounds outwards, so a partly visible device pixel is included. QRect's right and bottom are
    // the last pixels inside, hence the +1 before scaling and the -1 after: at ratio 1.5, visible
    // pixels 3 to 9 become device pixels 4 to 14.
    const QRect device(
        QPoint(int(std::floor(visible.left() * ratio)), int(std::floor(visible.top() * ratio))),
        QPoint(int(std::ceil((visible.right() + 1) * ratio)) - 1, int(std::ceil((visible.bottom() + 1) * ratio)) - 1));
    return Picture::areaToDecode(drawn, visible.isEmpty() ? QRect() : device);
}

void Image::requestPixels(QSize drawn, QRectF area)
{
    // Already asked for (or found undecodable) for this picture at this size.
    if (m_decode && m_decode->generation == m_generation && m_decode->drawn == drawn && m_decode->area == area)
        return;
    // At most one decode is current per control; scrolling or resizing replaces it instead of
    // adding to it.
    cancelDecode();
    Decode decode;
    decode.generation = m_generation;
    decode.drawn = drawn;
    decode.area = area;
    decode.cancelled = std::make_shared<std::atomic<bool>>(false);
    decode.request = ++m_requests;
    m_decode = decode;
    // The worker passes on only the shared pointer. The QPointer inside is read in the queued
    // call, on the GUI thread, where widgets are destroyed.
    auto view = std::make_shared<QPointer<ImageWidget>>(widgetAs<ImageWidget>());
    QObject* delivery = &decodeDelivery();
    const auto arrived = [view, delivery, request = decode.request](const PicturePart& part) {
        QMetaObject::invokeMethod(
            delivery,
            [view, request, part] {
                if (ImageWidget* shown = view->data())
                    if (Image* control = shown->control)
                        control->pixelsArrived(request, part);
                // Walks a copy, because a listener may lead to a change of the list while it is
                // being walked.
                for (const auto& listener : std::vector(decodeListeners()))
                    listener();
            },
            Qt::QueuedConnection);
    };
    // A decode no worker can be started for arrives as one that failed.
    if (!drawingPool().start([picture = m_picture, drawn, area, arrived, cancelled = decode.cancelled] {
            // The flag is read when the worker gets to the job, so decodes given up while waiting
            // in the queue cost almost nothing. They still report back, and the request number
            // gets them dropped.
            arrived(*cancelled ? PicturePart() : picture.decode(drawn, area));
        }))
        arrived(PicturePart());
}

void Image::pixelsArrived(quint64 request, const PicturePart& part)
{
    // A decode for a picture that is no longer shown, or for another size of it, is dropped.
    if (!m_decode || m_decode->request != request || m_decode->generation != m_generation)
        return;
    if (!part.isNull()) {
        m_pixels = part;
        m_decode.reset();
    } else {
        // The failed request is kept rather than reset: it matches the next paint's request and so
        // stops an endless round of decoding and painting.
        m_decode->failed = true; // not asked for again at this size
    }
    widget()->update();
}

PicturePart Image::pixelsFor(QSize drawn, QRectF area) const
{
    if (m_pixels.covers(drawn, area))
        return m_pixels;
    // What the picture came with (a page's thumbnails are decoded as they load), or what another
    // control had decoded of it.
    PicturePart kept = m_picture.kept();
    if (kept.covers(drawn, area) || m_pixels.isNull())
        return kept;
    return m_pixels;
}

void Image::cancelDecode()
{
    // The worker shares the flag, so it can still read it after the request is dropped here.
    if (m_decode && m_decode->cancelled)
        *m_decode->cancelled = true;
    m_decode.reset();
}

bool Image::pictureShown() const
{
    if (m_picture.isEmpty())
        return true;
    const QSize drawn = drawnDevicePixels();
    const QRectF area = shownArea(drawn);
    if (pixelsFor(drawn, area).covers(drawn, area))
        return true;
    // A decode that failed for just this picture, size and area counts as shown, since waiting
    // longer would bring nothing.
    return m_decode && m_decode->generation == m_generation && m_decode->drawn == drawn && m_decode->area == area
        && m_decode->failed;
}

bool waitUntilPicturesShown(const Window& window, int timeoutMs)
{
    auto allShown = [&window] {
        for (Control* control : window.controls())
            if (auto* image = dynamic_cast<Image*>(control);
                image && image->widget()->isVisible() && !image->pictureShown())
                return false;
        return true;
    };
    const QDeadlineTimer deadline(timeoutMs);
    while (!allShown() && !deadline.hasExpired()) {
        // Paints ask for what is missing; each delivery wakes this loop to look again.
        QEventLoop loop;
        // The listener refers to this round's loop and must be removed before the loop goes out of
        // scope. Taking the last one is right because a wait started inside this one ends first
        // and removes its own.
        decodeListeners().push_back([&loop] { loop.quit(); });
        // Ends the round at the deadline even if no decode arrives. At least 1 ms, as the time may
        // have run out since the loop's condition was checked.
        QTimer::singleShot(int(std::max<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
        for (Control* control : window.controls())
            if (auto* image = dynamic_cast<Image*>(control))
                image->widget()->update();
        // User input is held back, so no click or key press can start a command in the middle of
        // the wait.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        decodeListeners().pop_back();
    }
    return allShown();
}

void Image::setPicture(Picture picture)
{
    m_picture = std::move(picture);
    m_pixels = {};
    // From here on, a result for the previous picture no longer matches and is dropped on arrival.
    // The old pixels are cleared as well, or they could pass as covering the new picture.
    ++m_generation;
    cancelDecode();
    // With stretch on, the control keeps its size and the picture is fitted to it. An empty
    // picture leaves the size alone too.
    if (!m_stretch && !m_picture.isEmpty()) {
        const QSizeF natural = m_picture.naturalSize();
        move(left(), top(), natural.width(), natural.height());
    }
    widget()->update();
}

void Image::setStretch(bool on)
{
    m_stretch = on;
    // Stretch off means the natural size, for a picture already shown as much as for a new one.
    if (!m_stretch && !m_picture.isEmpty()) {
        const QSizeF natural = m_picture.naturalSize();
        move(left(), top(), natural.width(), natural.height());
    }
    widget()->update();
}

void Image::setFocusable(bool on)
{
    // StrongFocus accepts both Tab and a mouse click. NoFocus also takes the image out of the
    // arrow keys' reach and removes its press action for screen readers.
    widget()->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

void Image::setBorder(bool on)
{
    m_border = on;
    widget()->update();
}

QSize Image::drawnDevicePixels() const
{
    // Without stretch the picture's natural size counts, even if the control has since been given
    // another size.
    const QSizeF twips = m_stretch || m_picture.isEmpty() ? QSizeF(width(), height()) : m_picture.naturalSize();
    return devicePixelsFor(twips.width(), twips.height());
}

QSize Image::devicePixelsFor(double widthTwips, double heightTwips) const
{
    const qreal ratio = widget()->devicePixelRatioF();
    // Rounded up and never below 1, so a tiny or collapsed control still asks for a valid image. A
    // width of 100.5 pixels at ratio 1.5 is 150.75 and gives 151.
    return QSize(std::max(1, int(std::ceil(widthTwips / TwipsPerPixel * ratio))),
                 std::max(1, int(std::ceil(heightTwips / TwipsPerPixel * ratio))));
}

// --- PictureBox ------------------------------------------------------------------------------

PictureBox::PictureBox(Parent parent, QString name) : WidgetControl(parent, std::move(name), new PictureWidget(nullptr))
{
}

void PictureBox::setPicture(const QString& path)
{
    QImageReader reader(path);
    const QSize natural = reader.size();
    // Checked before anything is changed, so after a failure the box still has its former picture
    // and size. The pixels themselves are read later, when the widget paints.
    if (!reader.canRead() || !natural.isValid())
        throw Failure(QCoreApplication::translate("Control", "%1 can't be read as a picture: %2")
                          .arg(path, reader.errorString()));
    PictureWidget* view = widgetAs<PictureWidget>();
    view->path = path;
    // The box takes the picture's natural size, one image pixel to one logical pixel, and keeps
    // its top left corner.
    move(left(), top(), pixelsToTwips(natural.width()), pixelsToTwips(natural.height()));
    view->update();
}

bool PictureBox::isEmpty() const
{
    return widgetAs<PictureWidget>()->path.isEmpty();
}

void PictureBox::setBorder(bool on)
{
    PictureWidget* view = widgetAs<PictureWidget>();
    view->border = on;
    view->update();
}

} // namespace platform
