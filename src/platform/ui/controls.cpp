/*
 * Builds the form controls on Qt widgets. A widget control keeps its place in twips, hands it to
 * its widget as pixels, and stays registered with its Window from constructor to destructor. What
 * the user does travels from a Qt signal or an overridden event through a lambda to the control's
 * handler, mostly by way of deliver(). Image decoding and long folder reads run on worker threads;
 * their results return through the event loop with a number by which an outdated one is dropped.
 * Apart from that worker code, everything here belongs to the GUI thread.
 */
#include "platform/ui/controls.h"

#include "platform/failure.h"
#include "platform/pictures/decodepool.h"
#include "platform/system/folders.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/twips.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStorageInfo>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <limits>
#include <memory>

namespace platform {

namespace {

// Lives on the GUI thread for the whole program: decodes finished on workers are delivered through it.
QObject& decodeDelivery()
{
    // Created by the first call and not deleted, so a worker that finishes late still has a
    // receiver. Image's constructor makes that first call, which ties the object to the GUI
    // thread.
    static QObject* delivery = new QObject;
    return *delivery;
}

// Told each time a decode has been delivered, for those who wait for pictures to show.
std::vector<std::function<void()>>& decodeListeners()
{
    // Used as a stack: waitUntilPicturesShown pushes its listener and pops the last one, so nested
    // waits have to end in reverse order.
    static std::vector<std::function<void()>> listeners;
    return listeners;
}

// Refuses NaN, infinities and anything beyond 1e8 in either direction before it can reach a
// conversion to whole pixels; 1e8 itself passes.
void checkGeometry(double value)
{
    if (!std::isfinite(value) || std::abs(value) > 1e8)
        throw Failure(QCoreApplication::translate("Control", "%1 is no usable place or size").arg(value));
}

// Draws a picture at its natural size or stretched to the box, and reports the mouse and the keys.
class ImageWidget : public QWidget {
public:
    explicit ImageWidget(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }
    // Set by Image's constructor and cleared by its destructor; painting and the delivery of a
    // decode both test it for null.
    Image* control = nullptr;
    // The button is 1 for left, 2 for right and 4 for any other; the position is in the widget's
    // own logical pixels.
    std::function<void(int button, int shift, QPointF at)> pressed;
    std::function<void()> clicked;

    // The keyboard's press: the primary button, at the image's centre.
    void pressPrimary(Qt::KeyboardModifiers modifiers)
    {
        // Enter and the screen reader's press action both come through here, so they raise the
        // mouse-down handler and not the click.
        if (pressed)
            pressed(1, shiftState(modifiers), QRectF(rect()).center());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!control)
            return;
        QPainter painter(this);
        const Picture& picture = control->picture();
        if (!picture.isEmpty()) {
            // Only pixels already decoded are drawn; what is missing is asked of a worker, and the
            // control paints again when it has come.
            const QSize drawn = control->drawnDevicePixels();
            const QRectF area = control->shownArea(drawn);
            // One copy serves the whole paint, so the image and the area it stands for stay a
            // pair.
            const PicturePart kept = picture.kept();
            if (!kept.isNull()) {
                // The kept area is given in fractions of the whole drawn picture. With 400 device
                // pixels drawn at ratio 2, a left of 0.5 and a width of 0.5 become x 100 and width
                // 100 in logical pixels.
                const qreal ratio = devicePixelRatioF();
                const QRectF target(kept.area.left() * drawn.width() / ratio, kept.area.top() * drawn.height() / ratio,
                                    kept.area.width() * drawn.width() / ratio, kept.area.height() * drawn.height() / ratio);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(target, kept.image);
            }
            // What is kept has been drawn even if it falls short, so something shows while the
            // rest is decoded. Each paint may ask again, because requestPixels ignores a repeated
            // request.
            if (!kept.covers(drawn, area))
                control->requestPixels(drawn, area);
        }
        if (control->border()) {
            painter.setPen(QPen(palette().color(QPalette::Dark), 1));
            // An outline reaches one pixel beyond the rectangle's size, so it is drawn one
            // smaller: in a widget 100 wide the right edge falls on column 99, the last one.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            // The pen is two wide and centred on the outline. Inset by one, it covers 0 to 2 on
            // the left and 98 to 100 on the right of a widget 100 wide, so nothing is cut off.
            painter.drawRect(rect().adjusted(1, 1, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const int button = event->button() == Qt::LeftButton ? 1 : event->button() == Qt::RightButton ? 2 : 4;
        // Remembered so that a release counts as a click only when the press began on this image.
        m_pressedInside = true;
        if (pressed)
            pressed(button, shiftState(event->modifiers()), event->position());
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            pressPrimary(event->modifiers());
            return;
        case Qt::Key_Space:
            // Space clicks, while Enter above only reports a press; a handler that opens something
            // has to be attached with that difference in mind.
            if (clicked)
                clicked();
            return;
        // An arrow key is used up here even when no image lies in that direction, so it does not
        // go on to the parent widget.
        case Qt::Key_Left: moveFocus(-1, 0); return;
        case Qt::Key_Right: moveFocus(1, 0); return;
        case Qt::Key_Up: moveFocus(0, -1); return;
        case Qt::Key_Down: moveFocus(0, 1); return;
        default:
            QWidget::keyPressEvent(event);
        }
    }
    // Tab leaves the group of images instead of stepping through every one of them.
    bool focusNextPrevChild(bool next) override
    {
        // The focus chain is a ring, so the walk ends when it returns to this image. Sibling
        // images, other windows and widgets that take no Tab are passed over on the way.
        for (QWidget* other = step(this, next); other != this; other = step(other, next)) {
            if (other->window() == window() && !isSibling(other) && takesTabFocus(other)) {
                other->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        return false;
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt keeps sending the mouse to the widget that was pressed, so the release may lie
        // outside it; dragging off the image before letting go cancels the click.
        const bool inside = m_pressedInside && rect().contains(event->position().toPoint());
        m_pressedInside = false;
        if (inside && clicked)
            clicked();
    }

private:
    static int shiftState(Qt::KeyboardModifiers modifiers)
    {
        // The values are bits that add up: Shift with Alt gives 1 + 4 = 5.
        int shift = 0;
        if (modifiers & Qt::ShiftModifier) shift |= 1;
        if (modifiers & Qt::ControlModifier) shift |= 2;
        if (modifiers & Qt::AltModifier) shift |= 4;
        return shift;
    }
    static QWidget* step(QWidget* from, bool next) { return next ? from->nextInFocusChain() : from->previousInFocusChain(); }
    static bool takesTabFocus(const QWidget* other)
    {
        // isVisibleTo looks at the parents up to the window as well, so a widget inside a hidden
        // frame is passed over.
        return (other->focusPolicy() & Qt::TabFocus) && other->isEnabled() && other->isVisibleTo(other->window())
               && !other->focusProxy();
    }
    bool isSibling(const QWidget* other) const
    {
        // Only images in the same parent count; a button beside them still receives Tab.
        return other->parentWidget() == parentWidget() && dynamic_cast<const ImageWidget*>(other);
    }
    // Gives the focus to the nearest focusable image beside this one in the direction (dx, dy).
    void moveFocus(int dx, int dy)
    {
        if (!parentWidget())
            return;
        const QPoint from = geometry().center();
        QWidget* best = nullptr;
        long long bestDistance = 0;
        for (QObject* object : parentWidget()->children()) {
            auto* other = dynamic_cast<ImageWidget*>(object);
            // Hidden and unfocusable images are no targets, so the arrows jump across them.
            if (!other || other == this || other->isHidden() || other->focusPolicy() == Qt::NoFocus)
                continue;
            const QPoint delta = other->geometry().center() - from;
            // Along the direction, and not further off to the side than ahead.
            const int ahead = delta.x() * dx + delta.y() * dy;
            // For the Right key, an image 100 to the right and 40 lower has ahead 100 and aside 40
            // and is considered; one 50 to the right and 80 lower is not, since 80 exceeds 50.
            const int aside = dx != 0 ? delta.y() : delta.x();
            if (ahead <= 0 || std::abs(aside) > ahead)
                continue;
            // Sideways offset weighs four times, which favours images in the same row or column.
            // One straight ahead at 100 scores 10000 and beats one at 80 ahead and 40 aside, which
            // scores 6400 + 6400 = 12800. The long long factors keep the squares from overflowing
            // int.
            const long long distance = 1LL * ahead * ahead + 4LL * aside * aside;
            // On a tie the image that comes first among the parent's children stays chosen.
            if (!best || distance < bestDistance) {
                best = other;
                bestDistance = distance;
            }
        }
        if (best)
            best->setFocus(Qt::OtherFocusReason);
    }

    bool m_pressedInside = false;
};

// A thumbnail for a screen reader: a graphic named after what it shows, pressed like Enter.
class ImageAccessible : public QAccessibleWidget {
public:
    explicit ImageAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Press is offered only for an image that can take the focus and is enabled, so a purely
        // decorative picture does not present itself as something to press.
        if (widget()->focusPolicy() != Qt::NoFocus && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override
    {
        // The cast holds because accessibleFactory creates this interface for an ImageWidget
        // alone.
        if (action == pressAction())
            static_cast<ImageWidget*>(widget())->pressPrimary(Qt::NoModifier);
        else
            QAccessibleWidget::doAction(action);
    }
};

// The drive list's combo box, told apart from others for its accessible interface.
class DriveCombo : public QComboBox {};

// A drive list for a screen reader: a combo box named for what it chooses ("Drive"), its value the
// drive chosen. The platform's own combo box is named by its current text on this desktop.
class DriveListAccessible : public QAccessibleWidget {
public:
    explicit DriveListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {}
    QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
    QString text(QAccessible::Text which) const override
    {
        if (which == QAccessible::Value)
            return combo()->currentText();
        // A name given with setAccessibleName wins; without one, the current text stands in so
        // that the list is not left nameless.
        if (which == QAccessible::Name && !widget()->accessibleName().isEmpty())
            return widget()->accessibleName();
        if (which == QAccessible::Name)
            return combo()->currentText();
        return QAccessibleWidget::text(which);
    }
    // The drop-down list of drives.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        // The popup's view keeps its own interface from Qt; only index 0 exists, and any other
        // gives null.
        return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == combo()->view() ? 0 : -1;
    }
    // A point is not resolved to a child, so hit testing stays with the combo box itself.
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        // Both actions do the same: they open the list when it is closed and close it when it is
        // open.
        if (action != showMenuAction() && action != pressAction())
            return;
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

// Tells the widgets apart by dynamic_cast and ignores the class name: neither class declares
// Q_OBJECT, so Qt passes the name of a base class. A null result leaves the object to Qt's other
// factories.
QAccessibleInterface* accessibleFactory(const QString&, QObject* object)
{
    if (auto* view = dynamic_cast<ImageWidget*>(object))
        return new ImageAccessible(view);
    if (auto* drives = dynamic_cast<DriveCombo*>(object))
        return new DriveListAccessible(drives);
    return nullptr;
}

void installAccessibleFactory()
{
    // The initialiser of a static runs once, so the factory is installed a single time however
    // many images and drive lists call this.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)installed;
}

// A label that reports a click when a mouse button is released over it. Any button counts, and the
// base class handles the event first.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (clicked && rect().contains(event->position().toPoint()))
            clicked();
    }
};

// Shows a picture file stretched to the widget's size and keeps the decoded pixels, so that a
// repaint at the same size does not read the file again.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent) : QWidget(parent)
    {
        // Clicks pass through the picture to the widget underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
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
                // The ratio makes Qt draw the pixels at their logical size: 600 pixels at ratio
                // 1.5 cover 400 units, which is the whole widget.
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

// A line edit whose text may shrink to fit its width.
class FitLineEdit : public QLineEdit {
public:
    void setShrinkToFit(bool on)
    {
        // The full font has to be back before it is forgotten below, or the text would stay at its
        // shrunken size.
        if (m_fit && !on)
            setFont(m_fullFont);
        m_fit = on;
        // The line edit keeps a margin of its own beside the text; these cancel it, so the text has
        // all the room inside the frame.
        setTextMargins(on ? QMargins(-OwnMargin, 0, -OwnMargin, 0) : QMargins());
        // The font in force at this moment is the one each fit starts from, so the font has to be
        // set before shrinking is turned on.
        m_fullFont = on ? font() : QFont();
        fit();
    }
    // Starts from the full font every time instead of the one shown, so the text grows again when
    // it is shortened or the box widened.
    void fit()
    {
        if (!m_fit)
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QMargins margins = textMargins();
        // With shrinking on, the text margins are -2 on each side, so subtracting them adds 4 and
        // the line edit's own margins take 4 away: contents 100 wide leave exactly 100 for the
        // text.
        const double room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width()
                            - margins.left() - margins.right() - 2 * OwnMargin;
        QFont shown = m_fullFont;
        int pixels = QFontInfo(m_fullFont).pixelSize();
        // Goes down one pixel size at a time until the text fits or MinimumFitPixels is reached.
        // Text too long even then keeps the minimum size, and a font already that small is left as
        // it is.
        while (pixels > TextBox::MinimumFitPixels && QFontMetricsF(shown).horizontalAdvance(text()) > room) {
            --pixels;
            shown.setPixelSize(pixels);
        }
        // An unchanged font is not set again, which spares the line edit a needless new layout on
        // every keystroke.
        if (shown != font())
            setFont(shown);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLineEdit::resizeEvent(event);
        // A new width changes the room; changes of the text reach fit() through TextBox's
        // connection.
        fit();
    }

private:
    // Has to equal the horizontal margin that QLineEdit adds by itself, because the text margins
    // and the room in fit() are both reckoned from it.
    static constexpr int OwnMargin = 2;
    bool m_fit = false;
    QFont m_fullFont;
};

// Paints one line inside a widget just large enough for it. Line::place sets the fields, with the
// end points relative to the widget's corner.
class LineWidget : public QWidget {
public:
    explicit LineWidget(QWidget* parent) : QWidget(parent)
    {
        // The box around a slanting line may cover other controls, so the mouse has to pass
        // through it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QLineF line;
    QColor color;
    int width = 1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(color, width));
        painter.drawLine(line);
    }
};

} // namespace

// --- Parent, PlainControl, WidgetControl -----------------------------------------------------

Parent::Parent(Frame& frame) : window(frame.window()), widget(frame.widget()) {}
// A child of a container needs both: the window to register with and the container's widget as its
// Qt parent.
Parent::Parent(Toolbar& toolbar) : window(toolbar.window()), widget(toolbar.widget()) {}

// For controls without a widget, such as timers, dialogs and menus: they have a name and a place
// in the window's list, but no position.
PlainControl::PlainControl(Window& window, QString name) : m_window(window), m_name(std::move(name))
{
    m_window.registerControl(this);
}

PlainControl::~PlainControl() { m_window.unregisterControl(this); }

WidgetControl::WidgetControl(Parent parent, QString name, QWidget* widget, std::optional<int> index)
    : m_window(parent.window), m_name(std::move(name)), m_index(index), m_widget(widget)
{
    m_widget->setParent(parent.widget);
    // An element of a control array gets its index in the object name, so the element 3 of "thumb"
    // is found as "thumb_3".
    m_widget->setObjectName(m_index ? QStringLiteral("%1_%2").arg(m_name).arg(*m_index) : m_name);
    // Registered last, when name, index and widget are in place. The derived class is not built
    // yet, so a virtual call made from registerControl reaches WidgetControl's version.
    m_window.registerControl(this);
}

WidgetControl::~WidgetControl()
{
    // Taken off the window's list first, so that nobody finds the control there while its widget
    // is being deleted.
    m_window.unregisterControl(this);
    // The pointer is null when the widget is already gone, and deleting null does nothing.
    delete m_widget.data();
}

// Answers from the twips that were set, not from the widget, so a value reads back without the
// rounding to whole pixels.
std::optional<double> WidgetControl::geometry(Geometry which) const
{
    switch (which) {
    case Geometry::Left: return m_left;
    case Geometry::Top: return m_top;
    case Geometry::Width: return m_width;
    case Geometry::Height: return m_height;
    default: return std::nullopt;
    }
}

void WidgetControl::move(double left, double top, std::optional<double> width, std::optional<double> height)
{
    // Everything is checked before anything is stored, so a refused move leaves the control as it
    // was. Left and top may be negative, width and height may not.
    checkGeometry(left);
    checkGeometry(top);
    if (width && (!std::isfinite(*width) || *width < 0 || *width > 1e8))
        throw Failure(QCoreApplication::translate("Control", "%1 can't be %2 wide").arg(m_name).arg(*width));
    if (height && (!std::isfinite(*height) || *height < 0 || *height > 1e8))
        throw Failure(QCoreApplication::translate("Control", "%1 can't be %2 high").arg(m_name).arg(*height));
    m_left = left;
    m_top = top;
    // A size that is not given keeps its present value.
    if (width) m_width = *width;
    if (height) m_height = *height;
    place();
}

// The single step from twips to pixels for widget controls; the stored twips are not changed by
// the rounding.
void WidgetControl::place()
{
    if (m_widget)
        m_widget->setGeometry(twipsToPixels(m_left), twipsToPixels(m_top), twipsToPixels(m_width),
                              twipsToPixels(m_height));
}

// Tells the control's own setting: a control inside a hidden frame still answers true. enabled()
// differs, as Qt also reports a widget as disabled when its parent is.
bool WidgetControl::visible() const { return m_widget && !m_widget->isHidden(); }
void WidgetControl::setVisible(bool on) { if (m_widget) m_widget->setVisible(on); }
bool WidgetControl::enabled() const { return m_widget && m_widget->isEnabled(); }
void WidgetControl::setEnabled(bool on) { if (m_widget) m_widget->setEnabled(on); }
QString WidgetControl::toolTipText() const { return m_widget ? m_widget->toolTip() : QString(); }

void WidgetControl::setToolTipText(const QString& text)
{
    if (!m_widget)
        return;
    m_widget->setToolTip(text);
}

void WidgetControl::setAccessibleName(const QString& text)
{
    if (m_widget)
        m_widget->setAccessibleName(text);
}

void WidgetControl::setBackColor(const QColor& colour)
{
    if (!m_widget)
        return;
    // Starts from the widget's present palette, so other colours set earlier survive.
    QPalette palette = m_widget->palette();
    // Which role a widget paints its background with depends on its kind: plain widgets use
    // Window, entry fields and lists use Base. Both are set, and the automatic fill makes widgets
    // show it that paint no background themselves.
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    m_widget->setPalette(palette);
    m_widget->setAutoFillBackground(true);
}

void WidgetControl::setFont(const QFont& font)
{
    if (m_widget)
        m_widget->setFont(font);
}

// --- Image -----------------------------------------------------------------------------------

Image::Image(Parent parent, QString name, std::optional<int> index)
    : WidgetControl(parent, std::move(name), new ImageWidget(nullptr), index)
{
    installAccessibleFactory();
    auto* view = static_cast<ImageWidget*>(widget());
    view->control = this;
    (void)decodeDelivery();
    // The position is multiplied by the twips of a single pixel, so fractions of a pixel are kept.
    // An image outside a control array reports index 0.
    view->pressed = [this](int button, int shift, QPointF at) {
        if (onMouseDown)
            deliver([&] { onMouseDown(this->index().value_or(0), button, shift, pixelsToTwips(1) * at.x(),
                                      pixelsToTwips(1) * at.y()); });
    };
    view->clicked = [this] {
        if (onClick)
            deliver([&] { onClick(this->index().value_or(0)); });
    };
}

Image::~Image()
{
    // This body runs before WidgetControl's destructor deletes the widget. Clearing the back
    // pointer stops a paint or a delivery already queued from reaching an image that is being
    // taken apart.
    cancelDecode();
    static_cast<ImageWidget*>(widget())->control = nullptr;
}

// Makes a further element of a control array, owned by the caller. Place, stretch, border, focus
// policy and handlers are taken over; the picture, the tool tip and the accessible name are not,
// and the element starts hidden.
std::unique_ptr<Image> Image::copy(int index) const
{
    auto element = std::make_unique<Image>(Parent(window()), name(), index);
    // The constructor puts the widget directly on the window; it has to go into the same container
    // as the original, because its position is relative to that.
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
    // Leaves out what containers clip away or other widgets cover, so a large picture in a
    // scrolled view needs only its visible part decoded.
    const QRect visible = widget()->visibleRegion().boundingRect();
    // Rounds outwards so that device pixels only partly visible are included. QRect's right edge
    // is inclusive, hence the +1 and -1: at ratio 1.5 a visible 1 to 10 becomes floor(1.5) = 1 to
    // ceil(16.5) - 1 = 16.
    const QRect device(QPoint(int(std::floor(visible.left() * ratio)), int(std::floor(visible.top() * ratio))),
                       QPoint(int(std::ceil((visible.right() + 1) * ratio)) - 1, int(std::ceil((visible.bottom() + 1) * ratio)) - 1));
    return Picture::areaToDecode(drawn, visible.isEmpty() ? QRect() : device);
}

void Image::requestPixels(QSize drawn, QRectF area)
{
    // Already asked for (or found undecodable) for this picture at this size.
    if (m_decode && m_decode->generation == m_generation && m_decode->drawn == drawn && m_decode->area == area)
        return;
    // An image has one request at a time; one for another size, area or picture replaces it.
    cancelDecode();
    Decode decode;
    decode.generation = m_generation;
    decode.drawn = drawn;
    decode.area = area;
    decode.cancelled = std::make_shared<std::atomic<bool>>(false);
    // The generation changes only with the picture, so two requests for different sizes share it.
    // This number tells them apart when a result arrives.
    decode.request = ++m_requests;
    m_decode = decode;
    // The image may be destroyed while the worker runs. The QPointer then turns null, and it is
    // read only in the delivery on the GUI thread; the worker merely carries the shared handle to
    // it.
    auto view = std::make_shared<QPointer<QWidget>>(widget());
    QObject* delivery = &decodeDelivery();
    // The lambda holds its own Picture and the flag, so it needs nothing from the control itself.
    drawingPool().start([picture = m_picture, drawn, area, view, delivery, request = decode.request,
                          cancelled = decode.cancelled] {
        lowerWorkerPriority();
        // The flag is looked at once, before decoding: a request cancelled while waiting in the
        // pool costs nothing, one already begun runs to its end.
        const bool decoded = !*cancelled && !picture.decode(drawn, area).isNull();
        // Queued, so that the control and the listeners are touched on the GUI thread and not on
        // the worker.
        QMetaObject::invokeMethod(delivery, [view, request, decoded] {
            if (QWidget* widget = view->data())
                if (Image* control = static_cast<ImageWidget*>(widget)->control)
                    control->pixelsArrived(request, decoded);
            // Listeners are told even when the result was dropped or failed, since they look for
            // themselves. They run from a copy, so one may change the list meanwhile.
            for (const auto& listener : std::vector(decodeListeners()))
                listener();
        }, Qt::QueuedConnection);
    });
}

void Image::pixelsArrived(quint64 request, bool decoded)
{
    // A decode for a picture that is no longer shown, or for another size of it, is dropped.
    if (!m_decode || m_decode->request != request || m_decode->generation != m_generation)
        return;
    // On success the record goes, and the repaint finds the pixels or asks for what is still
    // missing. On failure it stays, so that requestPixels recognises the same wish and the repaint
    // does not start an endless round of decodes.
    if (decoded)
        m_decode.reset();
    else
        m_decode->failed = true; // not asked for again at this size
    widget()->update();
}

void Image::cancelDecode()
{
    // The worker shares this flag. Forgetting the record as well makes a late result match nothing
    // in pixelsArrived.
    if (m_decode && m_decode->cancelled)
        *m_decode->cancelled = true;
    m_decode.reset();
}

// True when there is nothing more to wait for: no picture, pixels that cover the visible area, or
// a decode that failed for exactly this size and area. Without the last case a damaged file would
// use up the whole waiting time.
bool Image::pictureShown() const
{
    if (m_picture.isEmpty())
        return true;
    const QSize drawn = drawnDevicePixels();
    const QRectF area = shownArea(drawn);
    if (m_picture.kept().covers(drawn, area))
        return true;
    return m_decode && m_decode->generation == m_generation && m_decode->drawn == drawn && m_decode->area == area
        && m_decode->failed;
}

// Runs the event loop until each visible image of the window is shown or the time is up, and tells
// which it was. A timeout of 0 only looks once; -1 sets no limit.
bool waitUntilPicturesShown(const Window& window, int timeoutMs)
{
    auto allShown = [&window] {
        for (Control* control : window.controls())
            if (auto* image = dynamic_cast<Image*>(control); image && image->widget()->isVisible() && !image->pictureShown())
                return false;
        return true;
    };
    const QDeadlineTimer deadline(timeoutMs);
    while (!allShown() && !deadline.hasExpired()) {
        // Paints ask for what is missing; each delivery wakes this loop to look again.
        QEventLoop loop;
        // The listener refers to this round's loop, so it has to be popped again below before the
        // loop goes out of scope.
        decodeListeners().push_back([&loop] { loop.quit(); });
        // Ends the round at the deadline if no delivery comes. The minimum of 1 also covers the -1
        // that an unlimited deadline reports as its remaining time.
        QTimer::singleShot(int(std::max<qint64>(1, deadline.remainingTime())), &loop, &QEventLoop::quit);
        // Decodes are started by painting alone, so a repaint is requested to have missing pixels
        // asked for.
        for (Control* control : window.controls())
            if (auto* image = dynamic_cast<Image*>(control))
                image->widget()->update();
        // Mouse and keyboard events stay queued until the wait is over, so the user can't change
        // the form in the middle of it.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        decodeListeners().pop_back();
    }
    // Looked at afresh, since the last picture may have come in the round in which the time ran
    // out.
    return allShown();
}

void Image::setPicture(Picture picture)
{
    m_picture = std::move(picture);
    // Any decode still under way now belongs to an older generation and is dropped on arrival.
    ++m_generation;
    cancelDecode();
    // Without stretch the control takes the picture's natural size; an empty picture leaves the
    // size as it was.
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

// On means focus by Tab as well as by click. It also decides whether the arrow keys stop here and
// whether a screen reader is offered the press action.
void Image::setFocusable(bool on) { widget()->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus); }

void Image::setBorder(bool on)
{
    m_border = on;
    widget()->update();
}

QSize Image::drawnDevicePixels() const
{
    // A stretched or empty image fills its box; otherwise the natural size counts, whatever box a
    // later move has given the control.
    const QSizeF twips = m_stretch || m_picture.isEmpty() ? QSizeF(width(), height()) : m_picture.naturalSize();
    return devicePixelsFor(twips.width(), twips.height());
}

QSize Image::devicePixelsFor(double widthTwips, double heightTwips) const
{
    const qreal ratio = widget()->devicePixelRatioF();
    // Rounded up and at least 1, so the size is never empty: 10 logical pixels at ratio 1.25 give
    // 12.5 and so 13, and a width of 0 gives 1.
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
    // The size is asked for without decoding the pixels, and before anything is changed: a file
    // that is refused leaves the present picture in place.
    const QSize natural = reader.size();
    if (!reader.canRead() || !natural.isValid())
        throw Failure(QCoreApplication::translate("Control", "%1 can't be read as a picture: %2")
                          .arg(path, reader.errorString()));
    auto* view = static_cast<PictureWidget*>(widget());
    view->path = path;
    // The box takes the picture's own size, one file pixel to one logical pixel; a later move
    // stretches the picture.
    move(left(), top(), pixelsToTwips(natural.width()), pixelsToTwips(natural.height()));
    view->update();
}

bool PictureBox::isEmpty() const { return static_cast<PictureWidget*>(widget())->path.isEmpty(); }

void PictureBox::setBorder(bool on)
{
    auto* view = static_cast<PictureWidget*>(widget());
    view->border = on;
    view->update();
}

// --- TextBox, Label, Frame, CommandButton, CheckBox, ProgressBar, Slider -------------------------

TextBox::TextBox(Parent parent, QString name) : WidgetControl(parent, std::move(name), new FitLineEdit)
{
    // textChanged comes for setText as well as for typing, so code that changes the text also
    // raises onChange. The font is fitted first, so the handler finds the box in its final look.
    QObject::connect(edit(), &QLineEdit::textChanged, edit(), [this] {
        static_cast<FitLineEdit*>(edit())->fit();
        if (onChange)
            deliver(onChange);
    });
}

void TextBox::setShrinkToFit(bool on) { static_cast<FitLineEdit*>(edit())->setShrinkToFit(on); }

QLineEdit* TextBox::edit() const { return static_cast<QLineEdit*>(widget()); }
QString TextBox::text() const { return edit()->text(); }
void TextBox::setText(const QString& text) { edit()->setText(text); }
void TextBox::setAlignment(Qt::Alignment alignment) { edit()->setAlignment(alignment); }

Label::Label(Parent parent, QString name, std::optional<int> index)
    : WidgetControl(parent, std::move(name), new ClickLabel, index)
{
    static_cast<ClickLabel*>(widget())->clicked = [this] {
        if (onClick)
            deliver(onClick);
    };
}

QLabel* Label::label() const { return static_cast<QLabel*>(widget()); }
QString Label::caption() const { return label()->text(); }

void Label::setCaption(const QString& text)
{
    label()->setText(text);
    // The size depends on the text, so the fit has to follow the change.
    fitToText();
}

// Does not fit the label again. The next fit uses the alignment set by then, so alignment belongs
// before the caption when the label sizes itself.
void Label::setAlignment(Qt::Alignment alignment) { label()->setAlignment(alignment); }
void Label::setWordWrap(bool on)
{
    label()->setWordWrap(on);
    fitToText();
}

void Label::setAutoSize(bool on)
{
    m_autoSize = on;
    fitToText();
}

// With word wrap the width stays and the height follows the text. Without it the label takes the
// text's size, and the alignment decides which edge stays where it is.
void Label::fitToText()
{
    if (!m_autoSize)
        return;
    if (label()->wordWrap()) {
        const int pixels = std::max(1, twipsToPixels(width()));
        const int height = label()->heightForWidth(pixels);
        // A label without text has no height for a width: it takes one line's.
        move(left(), top(), width(), pixelsToTwips(height >= 0 ? height : label()->sizeHint().height()));
        return;
    }
    const QSize hint = label()->sizeHint();
    if (label()->alignment() & Qt::AlignRight) {
        // Keeps the right edge: left 1000 and width 500 end at 1500, so a text 300 wide moves left
        // to 1200.
        const double right = left() + width();
        move(right - pixelsToTwips(hint.width()), top(), pixelsToTwips(hint.width()), pixelsToTwips(hint.height()));
    } else if (label()->alignment() & Qt::AlignHCenter) {
        // Keeps the middle: left 1000 and width 500 have their centre at 1250, so a text 300 wide
        // starts at 1100.
        const double centre = left() + width() / 2;
        move(centre - pixelsToTwips(hint.width()) / 2, top(), pixelsToTwips(hint.width()), pixelsToTwips(hint.height()));
    } else {
        move(left(), top(), pixelsToTwips(hint.width()), pixelsToTwips(hint.height()));
    }
}

void Label::setForeColor(const QColor& colour)
{
    QPalette palette = label()->palette();
    palette.setColor(QPalette::WindowText, colour);
    label()->setPalette(palette);
}

Frame::Frame(Parent parent, QString name, std::optional<int> index)
    : WidgetControl(parent, std::move(name), new QGroupBox, index)
{
}

void Frame::setCaption(const QString& text) { static_cast<QGroupBox*>(widget())->setTitle(text); }

CommandButton::CommandButton(Parent parent, QString name, const QString& caption)
    : WidgetControl(parent, std::move(name), new QPushButton(caption))
{
    auto* button = static_cast<QPushButton*>(widget());
    // In a dialog a push button is otherwise an automatic default, and Enter could press it
    // without its having been chosen.
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        if (onClick)
            deliver(onClick);
    });
}

QString CommandButton::caption() const { return static_cast<QPushButton*>(widget())->text(); }

CheckBox::CheckBox(Parent parent, QString name) : WidgetControl(parent, std::move(name), new QCheckBox) {}
int CheckBox::value() const { return static_cast<QCheckBox*>(widget())->isChecked() ? 1 : 0; }
// Any value but 0 checks the box and reads back as 1.
void CheckBox::setValue(int value) { static_cast<QCheckBox*>(widget())->setChecked(value != 0); }

ProgressBar::ProgressBar(Parent parent, QString name) : WidgetControl(parent, std::move(name), new QProgressBar)
{
    auto* bar = static_cast<QProgressBar*>(widget());
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
}

int ProgressBar::value() const { return static_cast<QProgressBar*>(widget())->value(); }

void ProgressBar::setValue(int value)
{
    // QProgressBar would silently ignore a value outside its range; here the caller is told. The
    // limits have to match the range set in the constructor.
    if (value < 0 || value > 100)
        throw Failure(QCoreApplication::translate("Control", "%1 is outside the progress range").arg(value));
    static_cast<QProgressBar*>(widget())->setValue(value);
}

Slider::Slider(Parent parent, QString name, int minimum, int maximum)
    : WidgetControl(parent, std::move(name), new QSlider(Qt::Horizontal))
{
    auto* slider = static_cast<QSlider*>(widget());
    slider->setRange(minimum, maximum);
    // A click beside the handle or a page key moves one tick, not Qt's larger default step.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setFocusPolicy(Qt::StrongFocus);
    // actionTriggered is the user's doing (mouse or keyboard); setValue from code raises nothing.
    QObject::connect(slider, &QSlider::actionTriggered, slider, [this, slider] {
        // Qt raises actionTriggered before the slider's value has taken over the new position.
        // Waiting for the next turn of the event loop lets the handler read the new value from
        // value().
        QTimer::singleShot(0, slider, [this] {
            if (onChange)
                deliver(onChange);
        });
    });
}

int Slider::value() const { return static_cast<QSlider*>(widget())->value(); }
void Slider::setValue(int value) { static_cast<QSlider*>(widget())->setValue(value); }

// --- Toolbar ---------------------------------------------------------------------------------

Toolbar::Toolbar(Parent parent, QString name) : WidgetControl(parent, std::move(name), new QFrame)
{
    static_cast<QFrame*>(widget())->setFrameShape(QFrame::NoFrame);
}

void Toolbar::addButton(const QString& key, const QString& toolTipText, const QIcon& icon, const QString& shortcut)
{
    auto* tool = new QToolButton(widget());
    tool->setObjectName(key);
    tool->setIcon(icon);
    tool->setIconSize(QSize(16, 16));
    tool->setToolTip(toolTipText);
    // The button shows only an icon, so a screen reader needs the text given here.
    tool->setAccessibleName(toolTipText);
    tool->setAutoRaise(m_flat);
    tool->setFocusPolicy(Qt::StrongFocus);
    if (!shortcut.isEmpty())
        tool->setShortcut(QKeySequence(shortcut));
    const int size = 23;
    // Buttons stand side by side in the order they are added, reckoned before this one is stored:
    // the third has two before it and starts at 2 * 23 + 2 = 48 pixels.
    tool->setGeometry(static_cast<int>(m_buttons.size()) * size + 2, 3, size, 22);
    // A child added to a parent already on screen stays hidden until it is shown explicitly.
    tool->show();
    Button button{key, toolTipText};
    m_buttons.emplace_back(button, tool);
    // The lambda keeps its own copy of the button's data, so it doesn't depend on the entries of
    // m_buttons, which move when the vector grows.
    QObject::connect(tool, &QToolButton::clicked, tool, [this, button] {
        if (onButtonClick)
            deliver([&] { onButtonClick(button); });
    });
}

void Toolbar::toggleFlat()
{
    // The flag is kept for buttons added later; the existing ones are switched one by one.
    m_flat = !m_flat;
    for (auto& [button, tool] : m_buttons)
        tool->setAutoRaise(m_flat);
    widget()->update();
}

void Toolbar::setButtonEnabled(const QString& key, bool on)
{
    // A key that no button has is ignored.
    if (QToolButton* tool = button(key))
        tool->setEnabled(on);
}

// The first button with the key wins, and null means there is none. The tool buttons belong to the
// toolbar's widget.
QToolButton* Toolbar::button(const QString& key) const
{
    for (const auto& [button, tool] : m_buttons)
        if (button.key == key)
            return tool;
    return nullptr;
}

// --- DriveList -------------------------------------------------------------------------------

namespace {

struct Drive {
    QString root;
    QString label;
};

// Decides whether a mounted volume is offered as a drive. The order of the tests matters:
// /run/media has to be accepted before the general refusal of /run.
bool isPickable(const QStorageInfo& volume)
{
    static const QStringList virtualTypes = {
        "proc", "sysfs", "cgroup", "cgroup2", "devtmpfs", "devpts", "tmpfs", "securityfs", "pstore",
        "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "bpf", "autofs", "binfmt_misc",
        "efivarfs", "overlay", "squashfs", "nsfs", "ramfs", "rpc_pipefs", "fuse.portal", "fuse.gvfsd-fuse"};
    if (!volume.isValid() || virtualTypes.contains(QString::fromLatin1(volume.fileSystemType())))
        return false;
    const QString root = volume.rootPath();
    if (root == QLatin1String("/"))
        return true;
    if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/mnt/"))
        || root.startsWith(QLatin1String("/run/media/")))
        return true;
    if (root.startsWith(QLatin1String("/boot")) || root.startsWith(QLatin1String("/proc"))
        || root.startsWith(QLatin1String("/sys")) || root.startsWith(QLatin1String("/dev"))
        || root.startsWith(QLatin1String("/run")) || root.startsWith(QLatin1String("/snap")))
        return false;
    // Elsewhere only volumes on a device node count: a partition mounted at /data is offered, a
    // network share mounted there is not.
    return volume.device().startsWith("/dev/");
}

std::vector<Drive> pickableDrives()
{
    std::vector<Drive> drives;
    // The first entry for a root stays, so "/" and the home folder keep the labels given here even
    // when they turn up again among the mounted volumes.
    auto addDrive = [&](const QString& root, const QString& label) {
        for (const Drive& drive : drives)
            if (drive.root == root)
                return;
        drives.push_back({root, label});
    };
    addDrive(QStringLiteral("/"), QStringLiteral("/"));
    const QString home = QDir::homePath();
    if (home != QLatin1String("/"))
        addDrive(home, QCoreApplication::translate("DriveList", "Home (%1)").arg(home));
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!isPickable(volume))
            continue;
        const QString name = volume.displayName();
        // A volume without a name of its own shows its path once; a named one reads like "Backup
        // (/media/backup)".
        addDrive(volume.rootPath(), name == volume.rootPath() ? name : QStringLiteral("%1 (%2)").arg(name, volume.rootPath()));
    }
    return drives;
}

bool lies(const QString& path, const QString& root)
{
    // Compares whole path components: /media/usb2 does not lie in /media/usb. "/" needs a test of
    // its own, because a second slash appended to it would match no ordinary path.
    return root == QLatin1String("/") || path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

DriveList::DriveList(Parent parent, QString name) : WidgetControl(parent, std::move(name), new DriveCombo)
{
    installAccessibleFactory();
    for (const Drive& drive : pickableDrives())
        combo()->addItem(drive.label, drive.root);
    // Chosen before the signal is connected, so building the list raises no onChange.
    setDrive(QDir::currentPath());
    QObject::connect(combo(), &QComboBox::currentIndexChanged, combo(), [this] {
        if (!m_quiet && onChange)
            deliver(onChange);
    });
}

QComboBox* DriveList::combo() const { return static_cast<QComboBox*>(widget()); }
QString DriveList::drive() const { return combo()->currentData().toString(); }

void DriveList::setDrive(const QString& path)
{
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < combo()->count(); ++i) {
        const QString root = combo()->itemData(i).toString();
        // The longest matching root wins: /media/usb/photos lies in "/" with length 1 and in
        // /media/usb with length 10, so the second is chosen.
        if (lies(path, root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    // currentIndexChanged is raised inside setCurrentIndex, so the flag around the call keeps a
    // choice made by code from reaching onChange.
    m_quiet = true;
    if (best >= 0)
        combo()->setCurrentIndex(best);
    m_quiet = false;
}

// --- DirList ---------------------------------------------------------------------------------

namespace {
// One thread for the folder lists' reads, apart from the decoding workers, so that a page being
// decoded never holds a folder list back.
QThreadPool& folderReading()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool;
        // With one thread the reads follow one another instead of competing for the disk.
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *pool;
}
} // namespace

DirList::DirList(Parent parent, QString name)
    : WidgetControl(parent, std::move(name), new QListWidget), m_path(QDir::cleanPath(QDir::currentPath()))
{
    list()->setUniformItemSizes(true);
    fill();
    QObject::connect(list(), &QListWidget::itemActivated, list(), [this](QListWidgetItem* item) {
        // Copied before setPath runs, because fill() clears the list and deletes the item.
        const QString target = item->data(Qt::UserRole).toString();
        deliver([&] { setPath(target); });
    });
}

QListWidget* DirList::list() const { return static_cast<QListWidget*>(widget()); }

void DirList::setPath(const QString& path)
{
    // An empty path keeps the present folder and still raises onChange.
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        if (!info.isDir())
            throw Failure(QCoreApplication::translate("DirList", "%1: no such folder").arg(path));
        // For a folder the execute permission is the right to enter it. Both checks come before
        // m_path changes, so a refused path leaves the list as it was.
        if (!info.isExecutable())
            throw Failure(QCoreApplication::translate("DirList", "%1: the folder can't be opened").arg(path));
        m_path = QDir::cleanPath(info.absoluteFilePath());
        fill();
    }
    // Raised for calls from code too, and even when the path is the one already shown.
    if (onChange)
        onChange();
}

// Rebuilds the list in two steps: the ancestors at once, the subfolders later. m_path has to be
// clean and absolute for the walk up to the root.
void DirList::fill()
{
    QListWidget* view = list();
    view->clear();
    const QIcon open = view->style()->standardIcon(QStyle::SP_DirOpenIcon);
    // The ancestors from the root down to the folder itself, then its subfolders.
    QStringList chain;
    // Each folder goes in front of the one before: /srv/photos gives "/", "/srv", "/srv/photos".
    // The second test ends the loop at a path that is its own parent.
    for (QString folder = m_path;; folder = QFileInfo(folder).path()) {
        chain.prepend(folder);
        if (folder == QLatin1String("/") || QFileInfo(folder).path() == folder)
            break;
    }
    int depth = 0;
    for (const QString& folder : chain) {
        const QString label = folder == QLatin1String("/") ? folder : QFileInfo(folder).fileName();
        auto* item = new QListWidgetItem(open, QString(depth * 2, QLatin1Char(' ')) + label, view);
        // The label is only an indented name, so the full path is stored beside it for a later
        // activation.
        item->setData(Qt::UserRole, folder);
        ++depth;
    }
    // The last row so far is the folder itself, before any subfolder is added.
    view->setCurrentRow(view->count() - 1);
    // The subfolders follow at the next turn of the event loop, so the Change that a new path raises
    // doesn't wait for them. A folder of many thousand files is read past its first entries on a
    // worker once the event loop waits again: after a scan of that folder, not beside it, where two
    // reads of one folder slow each other down.
    const QString shown = m_path;
    // Numbers this filling. The delayed steps below compare it with m_fills and give up if another
    // fill has started meanwhile, so subfolders of an earlier folder don't land in the new list.
    const unsigned fill = ++m_fills;
    QTimer::singleShot(0, view, [this, view, shown, depth, fill] {
        if (fill != m_fills)
            return;
        // Shared by the quick and the slow way; it checks the number itself, as either may call it
        // after a newer fill.
        auto list = [this, view, shown, depth, fill](const QStringList& children) {
            if (fill != m_fills)
                return;
            const QIcon closedIcon = view->style()->standardIcon(QStyle::SP_DirClosedIcon);
            for (const QString& child : children) {
                // depth now counts the whole chain, so subfolders stand one step further in: with
                // the three folders of /srv/photos the folder has 4 spaces and its children 6.
                auto* item = new QListWidgetItem(closedIcon, QString(depth * 2, QLatin1Char(' ')) + child, view);
                item->setData(Qt::UserRole, QDir(shown).filePath(child));
            }
        };
        constexpr long long AtOnce = 10000;
        auto reading = std::make_shared<SubfolderReading>(shown);
        // A folder read to its end within the first 10000 entries is listed straight away, without
        // a worker.
        if (reading->read(AtOnce))
            return list(reading->names());
        // The lambda has to disconnect itself, but its connection is known only after connect
        // returns; the shared handle is filled in then.
        auto idle = std::make_shared<QMetaObject::Connection>();
        *idle
            = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, view,
                               [this, view, reading, list, idle, fill] {
                                   // aboutToBlock comes each time the event loop goes to sleep;
                                   // the rest of the folder is to be read once.
                                   QObject::disconnect(*idle);
                                   if (fill != m_fills)
                                       return;
                                   // A child of the list widget, so it goes with the widget if the
                                   // read has not finished by then.
                                   auto* rest = new QFutureWatcher<void>(view);
                                   QObject::connect(rest, &QFutureWatcher<void>::finished, view, [rest, reading, list] {
                                       rest->deleteLater();
                                       list(reading->names());
                                   });
                                   // Set after finished is connected, so a very quick read can't
                                   // be missed. The worker shares ownership of the reading, and
                                   // the GUI thread takes the names only once it has finished.
                                   rest->setFuture(QtConcurrent::run(&folderReading(), [reading] {
                                       reading->read(std::numeric_limits<long long>::max());
                                   }));
                               });
    });
}

void followDrive(DirList& folders, DriveList& drives)
{
    // setPath refuses a folder before changing anything, so path() is still the old one and the
    // drive list goes back to it. setDrive is quiet, so this does not raise the drive list's
    // onChange again.
    try {
        folders.setPath(drives.drive());
    } catch (const Failure&) {
        drives.setDrive(folders.path());
    }
}

// --- Timer, CommonDialog, ImageList ----------------------------------------------------------

Timer::Timer(Window& window, QString name) : PlainControl(window, std::move(name)), m_timer(std::make_unique<QTimer>())
{
    // A new timer runs at once, once a second, until setInterval says otherwise.
    m_timer->setInterval(1000);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] {
        if (onTimer)
            deliver(onTimer);
    });
    m_timer->start();
}

// Defined where QTimer is a complete type, which the unique_ptr needs to delete it.
Timer::~Timer() = default;

// 0 stands for a stopped timer, matching setInterval, where 0 or less stops it.
int Timer::interval() const { return m_timer->isActive() ? m_timer->interval() : 0; }

void Timer::setInterval(int milliseconds)
{
    if (milliseconds <= 0) {
        m_timer->stop();
        return;
    }
    // Starting a running timer begins its interval anew, even when the length is the same.
    m_timer->start(milliseconds);
}

CommonDialog::CommonDialog(Window& window, QString name) : PlainControl(window, std::move(name)) {}

// fileName serves both ways: it is proposed when the dialog opens and replaced on acceptance.
// After a cancel it still holds the old name.
void CommonDialog::showSave()
{
    QFileDialog dialog(QApplication::activeWindow(), dialogTitle, initDir);
    dialog.setObjectName(QStringLiteral("SaveAsDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // The dialog doesn't ask before an existing file is chosen, so that question is left to the
    // caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!fileName.isEmpty())
        dialog.selectFile(fileName);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        fileName = dialog.selectedFiles().constFirst();
}

QIcon ImageList::icon(const QString& key) const
{
    for (const auto& [name, icon] : m_icons)
        if (name == key)
            return icon;
    // An unknown key gives an empty icon; with a repeated key the first entry counts.
    return {};
}

// --- Fonts -----------------------------------------------------------------------------------

QFont designFont(const QString& family, double points, bool bold)
{
    // The substitutions apply to the whole program and are entered once, before the first font is
    // made here.
    static const bool substitutesKnown = [] {
        // Look-alikes with the same letter widths, so texts fit the boxes they were designed for.
        QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                                             QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
        return true;
    }();
    (void)substitutesKnown;
    QFont font(family);
    // Guides Qt's choice when neither the family nor a substitute is installed.
    font.setStyleHint(QFont::SansSerif);
    // Takes fractions of a point, such as 8.25; Qt requires a size above 0.
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// --- Line ------------------------------------------------------------------------------------

Line::Line(Parent parent, QString name, std::optional<int> index, double x1, double y1, double x2, double y2)
    : m_window(parent.window), m_name(std::move(name)), m_index(index), m_widget(new LineWidget(parent.widget)),
      m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
    m_widget->setObjectName(m_index ? QStringLiteral("%1_%2").arg(m_name).arg(*m_index) : m_name);
    m_window.registerControl(this);
    // Placed last, as it needs the widget and all four coordinates.
    place();
}

Line::~Line()
{
    m_window.unregisterControl(this);
    delete m_widget.data();
}

std::optional<double> Line::geometry(Geometry which) const
{
    switch (which) {
    case Geometry::X1: return m_x1;
    case Geometry::Y1: return m_y1;
    case Geometry::X2: return m_x2;
    case Geometry::Y2: return m_y2;
    // A line has no box, so Left, Top, Width and Height give nothing.
    default: return std::nullopt;
    }
}

void Line::setGeometry(Geometry which, double value)
{
    checkGeometry(value);
    switch (which) {
    case Geometry::X1: m_x1 = value; break;
    case Geometry::Y1: m_y1 = value; break;
    case Geometry::X2: m_x2 = value; break;
    case Geometry::Y2: m_y2 = value; break;
    // The base version throws, so a box property neither changes the line nor reaches place().
    default: Control::setGeometry(which, value);
    }
    place();
}

void Line::setColor(const QColor& colour)
{
    m_color = colour;
    place();
}

void Line::setLineWidth(int pixels)
{
    m_lineWidth = pixels;
    place();
}

// Fits the widget around the line and passes on colour and width; each setter ends here, so the
// widget follows the fields.
void Line::place()
{
    auto* view = static_cast<LineWidget*>(m_widget.data());
    if (!view)
        return;
    const QPointF a(m_x1 / TwipsPerPixel, m_y1 / TwipsPerPixel);
    const QPointF b(m_x2 / TwipsPerPixel, m_y2 / TwipsPerPixel);
    // A horizontal or vertical line has a box without height or width, and a thick pen reaches
    // beyond the end points. At width 1 the pad is 2: a line from (10, 20) to (50, 20) gets a
    // widget at (8, 18), 44 wide and 4 high.
    const int pad = m_lineWidth + 1;
    const QRect box = QRectF(a, b).normalized().toAlignedRect().adjusted(-pad, -pad, pad, pad);
    view->setGeometry(box);
    // The widget paints in its own coordinates, so its corner is subtracted: the line in that
    // example runs from (2, 2) to (42, 2).
    view->line = QLineF(a - box.topLeft(), b - box.topLeft());
    view->color = m_color;
    view->width = m_lineWidth;
    view->update();
}

// --- Menus -----------------------------------------------------------------------------------

Menu::Menu(Window& window, QString name, const QString& caption)
    : PlainControl(window, std::move(name)), m_menu(window.menuBar()->addMenu(caption))
{
    // The parameter has been moved from by now, so the name is read back from the base class.
    m_menu->setObjectName(this->name());
}

MenuItem::MenuItem(Menu& menu, QString name, const QString& caption)
    : PlainControl(menu.window(), std::move(name))
{
    // A caption of a single hyphen makes a separator, which gets no connection, so its onClick is
    // not raised.
    if (caption == QLatin1String("-")) {
        m_action = menu.menu()->addSeparator();
    } else {
        m_action = menu.menu()->addAction(caption);
        QObject::connect(m_action, &QAction::triggered, m_action, [this] {
            if (onClick)
                deliver(onClick);
        });
    }
    m_action->setObjectName(this->name());
}

} // namespace platform
