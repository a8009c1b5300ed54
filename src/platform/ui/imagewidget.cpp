/*
 * Paints an image control from pixels that are already decoded and turns mouse, keyboard and
 * screen reader input into the two callbacks, pressed and clicked. Painting asks the control for
 * the visible part, draws what there is and requests the rest, which leads to another paint when
 * it arrives. Arrow keys move the focus among images with the same parent, while Tab looks for a
 * widget outside that group. The control behind the widget can be gone, so painting checks for it
 * first.
 */
#include "platform/ui/imagewidget.h"

#include "platform/ui/picturecontrols.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cstdlib>

namespace platform {

namespace {

// Packs the modifiers into bits that add up: Shift 1, Ctrl 2, Alt 4, so Shift with Alt gives 5.
int shiftState(Qt::KeyboardModifiers modifiers)
{
    int shift = 0;
    if (modifiers & Qt::ShiftModifier)
        shift |= 1;
    if (modifiers & Qt::ControlModifier)
        shift |= 2;
    if (modifiers & Qt::AltModifier)
        shift |= 4;
    return shift;
}

QWidget* step(QWidget* from, bool next)
{
    return next ? from->nextInFocusChain() : from->previousInFocusChain();
}

// A widget with a focus proxy is passed over, since focusing it would send the focus on to another
// widget.
bool takesTabFocus(const QWidget* other)
{
    return (other->focusPolicy() & Qt::TabFocus) && other->isEnabled() && other->isVisibleTo(other->window())
        && !other->focusProxy();
}

// A thumbnail for a screen reader: a graphic named after what it shows, pressed like Enter.
class ImageAccessible : public QAccessibleWidget {
public:
    explicit ImageAccessible(ImageWidget* image) : QAccessibleWidget(image, QAccessible::Graphic) { }
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is offered only while the image can take the focus and is enabled, so a
        // purely decorative image isn't announced as something to press.
        if (widget()->focusPolicy() != Qt::NoFocus && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override
    {
        if (action == pressAction())
            image()->pressPrimary(Qt::NoModifier);
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // Made only for an image widget (see the factory).
    ImageWidget* image() const { return static_cast<ImageWidget*>(widget()); }
};

QAccessibleInterface* imageAccessibleFactory(const QString&, QObject* object)
{
    // Null tells Qt that this factory has no interface for the object, so that it goes on to its
    // other factories.
    if (auto* image = dynamic_cast<ImageWidget*>(object))
        return new ImageAccessible(image);
    return nullptr;
}

// Once per program, before the first image widget could be asked for its interface.
void installImageAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(imageAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

ImageWidget::ImageWidget(QWidget* parent) : QWidget(parent)
{
    installImageAccessibility();
    setFocusPolicy(Qt::NoFocus);
}

void ImageWidget::pressPrimary(Qt::KeyboardModifiers modifiers)
{
    // The centre is in the widget's own logical pixels, the same units a mouse press reports.
    if (pressed)
        pressed(1, shiftState(modifiers), QRectF(rect()).center());
}

void ImageWidget::paintEvent(QPaintEvent*)
{
    if (!control)
        return;
    QPainter painter(this);
    const Picture& picture = control->picture();
    if (!picture.isEmpty()) {
        // Only pixels already decoded are drawn; what is missing is asked of a worker, and the
        // control paints again when it has come.
        const QSize drawn = control->drawnDevicePixels();
        // The area is in fractions of the whole drawn picture, not in pixels, so it can be
        // compared across decodes of different sizes.
        const QRectF area = control->shownArea(drawn);
        const PicturePart shown = control->pixelsFor(drawn, area);
        if (!shown.isNull()) {
            const qreal ratio = devicePixelRatioF();
            // Fractions become device pixels and then the painter's logical ones: a left edge of
            // 0.5 in a picture drawn 400 device pixels wide, at ratio 2, lands at 0.5 * 400 / 2 =
            // 100.
            const QRectF target(shown.area.left() * drawn.width() / ratio, shown.area.top() * drawn.height() / ratio,
                                shown.area.width() * drawn.width() / ratio,
                                shown.area.height() * drawn.height() / ratio);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, shown.image);
        }
        // Also reached when something was drawn: a coarser or partial image stands in until the
        // right pixels come. Asking again on every paint is cheap, because the control ignores a
        // request it already has.
        if (!shown.covers(drawn, area))
            control->requestPixels(drawn, area);
    }
    if (control->border()) {
        painter.setPen(QPen(palette().color(QPalette::Dark), 1));
        // One pixel less on the right and bottom, because drawRect with a 1-pixel pen reaches one
        // pixel beyond the rectangle's size.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void ImageWidget::mousePressEvent(QMouseEvent* event)
{
    const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 4;
    m_pressedInside = true;
    if (pressed)
        pressed(button, shiftState(event->modifiers()), event->position());
}

void ImageWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a press that began here and a release still within the bounds; dragging off
    // the image before letting go cancels it.
    const bool inside = m_pressedInside && rect().contains(event->position().toPoint());
    m_pressedInside = false;
    if (inside && clicked)
        clicked();
}

void ImageWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pressPrimary(event->modifiers());
        return;
    case Qt::Key_Space:
        if (clicked)
            clicked();
        return;
    case Qt::Key_Left:
        moveFocus(-1, 0);
        return;
    case Qt::Key_Right:
        moveFocus(1, 0);
        return;
    case Qt::Key_Up:
        moveFocus(0, -1);
        return;
    case Qt::Key_Down:
        moveFocus(0, 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool ImageWidget::focusNextPrevChild(bool next)
{
    // Walks the focus chain, which is a ring, until it comes back to this widget. Sibling images
    // are skipped, so one Tab leaves a whole page of thumbnails. False means that nothing else in
    // the window can take the focus.
    for (QWidget* other = step(this, next); other != this; other = step(other, next)) {
        if (other->window() == window() && !isSibling(other) && takesTabFocus(other)) {
            other->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool ImageWidget::isSibling(const QWidget* other) const
{
    return other->parentWidget() == parentWidget() && dynamic_cast<const ImageWidget*>(other);
}

void ImageWidget::moveFocus(int dx, int dy)
{
    if (!parentWidget())
        return;
    const QPoint from = geometry().center();
    QWidget* best = nullptr;
    long long bestDistance = 0;
    for (QObject* object : parentWidget()->children()) {
        auto* other = dynamic_cast<ImageWidget*>(object);
        if (!other || other == this || other->isHidden() || other->focusPolicy() == Qt::NoFocus)
            continue;
        // Centres are compared. Going right, an image 40 ahead and 60 aside is refused because it
        // lies more to the side than ahead.
        const QPoint delta = other->geometry().center() - from;
        // Along the direction, and not further off to the side than ahead.
        const int ahead = delta.x() * dx + delta.y() * dy;
        const int aside = dx != 0 ? delta.y() : delta.x();
        if (ahead <= 0 || std::abs(aside) > ahead)
            continue;
        // Being off to the side costs four times as much as being ahead. Going right, an image 100
        // ahead in the same row scores 10000 and beats one 80 ahead and 40 aside, with 6400 + 6400
        // = 12800. On a tie the earlier child stays.
        const long long distance = 1LL * ahead * ahead + 4LL * aside * aside;
        if (!best || distance < bestDistance) {
            best = other;
            bestDistance = distance;
        }
    }
    if (best)
        best->setFocus(Qt::OtherFocusReason);
}

} // namespace platform
