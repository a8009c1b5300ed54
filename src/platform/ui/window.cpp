#include "platform/ui/window.h"

#include "platform/failure.h"
#include "platform/pictures/decodepool.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/twips.h"
#include "platform/ui/x11.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The frame of the desktop the program's sizes were made for, which every outer size and place it
// reads or writes counts: a 19-pixel title bar with a border of 4 above it and below the window, and
// of 3 at the sides, inside which the viewer's margins of 100 and 720 twips keep its picture whole.
// The inner area is what is left of the outer size, whatever the window manager draws around it:
// its own frame, larger or smaller, goes round that same inner area.
const QMargins OriginalFrame(3, 23, 3, 4);

std::vector<Window*>& loadedList()
{
    static std::vector<Window*> windows;
    return windows;
}

Window* lastActivated = nullptr;
std::function<void()> lastUnloadHandler;

} // namespace

namespace detail {

class FormWidget : public QWidget {
public:
    explicit FormWidget(Window& owner) : m_window(owner) { qApp->installEventFilter(this); }
    ~FormWidget() override { qApp->removeEventFilter(this); }

    QEventLoop* modalLoop = nullptr;
    // The window on the window system, made without making this widget native.
    void createWindow() { create(); }

protected:
    void closeEvent(QCloseEvent* event) override
    {
        // Closing is the window's unload: it hides the widget itself when it is done.
        event->ignore();
        m_window.deliverClose();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        m_window.layoutClient();
        m_window.deliverResize();
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            m_window.deliverActivate();
        return QWidget::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (!m_window.keyPreview() && !event->text().isEmpty())
            m_window.deliverKey(event->text().at(0).unicode());
        QWidget::keyPressEvent(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_window.keyPreview())
            return false;
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || target->window() != this)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().isEmpty())
            return false;
        // The window sees every typed character before the control that has the focus.
        return m_window.deliverKey(key->text().at(0).unicode());
    }

private:
    Window& m_window;
};

} // namespace detail

namespace {

// A screen reader announces the main window as a frame and a window with an owner as a dialog; a
// plain widget would be a "filler".
QAccessibleInterface* windowAccessible(const QString&, QObject* object)
{
    auto* form = dynamic_cast<detail::FormWidget*>(object);
    if (!form)
        return nullptr;
    return new QAccessibleWidget(form, form->parentWidget() ? QAccessible::Dialog : QAccessible::Window);
}

// A window with an owner needs a title bar and a close box under every window manager, and neither
// minimise nor maximise where the manager lets a program say so; its type ahead of the dialog type
// decides. As measured: a dialog alone gets both buttons back from openbox and a minimise from kwin;
// a utility keeps a close box and no minimise everywhere else, and the viewer's border resizable, but
// openbox still offers both; only a menu, torn off the main window, makes openbox leave them out,
// and the same type takes fluxbox's close box away and icewm's resizable border. So a menu under
// openbox and a utility under the rest.
void markOwned(detail::FormWidget* widget, bool offTaskList)
{
    // Made here rather than through winId(), which would make the window native and with it every
    // child of its owner: the main window's controls would become windows of their own. The type
    // reaches the window system only once there is a window there.
    widget->createWindow();
    if (!widget->testAttribute(Qt::WA_X11NetWmWindowTypeMenu)
        && !widget->testAttribute(Qt::WA_X11NetWmWindowTypeUtility)) {
        const bool openbox = x11::windowManagerName() == QLatin1String("Openbox");
        widget->setAttribute(openbox ? Qt::WA_X11NetWmWindowTypeMenu : Qt::WA_X11NetWmWindowTypeUtility);
    }
    if (offTaskList)
        x11::keepOffTaskList(widget->windowHandle());
}

} // namespace

Window::Window(QString name, Window* owner)
    : m_name(std::move(name)), m_owner(owner), m_widget(new detail::FormWidget(*this))
{
    static const bool accessible = [] {
        QAccessible::installFactory(windowAccessible);
        return true;
    }();
    (void)accessible;
    m_widget->setObjectName(m_name);
    m_widget->setAttribute(Qt::WA_DeleteOnClose, false);
    if (owner) {
        m_widget->setParent(owner->widget(), Qt::Window);
    }
    m_client = new QWidget(m_widget);
    m_client->setObjectName(m_name + QStringLiteral("_client"));
    m_client->setAutoFillBackground(true);
    setBorderStyle(BorderStyle::Sizable);
    setCaption(m_name);
}

Window::~Window()
{
    std::erase(loadedList(), this);
    if (lastActivated == this)
        lastActivated = nullptr;
    // Controls are members of the derived window and are gone by now; the widgets they made are
    // children of ours and go with it.
    m_controls.clear();
    delete m_widget.data();
}

QWidget* Window::widget() const
{
    return m_widget.data();
}
QWidget* Window::client() const
{
    return m_client;
}

QMenuBar* Window::menuBar()
{
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(m_widget);
        m_menuBar->setNativeMenuBar(false);
        m_menuBar->show();
        layoutClient();
    }
    return m_menuBar;
}

void Window::layoutClient()
{
    const int menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    if (m_menuBar)
        m_menuBar->setGeometry(0, 0, m_widget->width(), menuHeight);
    m_client->setGeometry(0, menuHeight, m_widget->width(), std::max(0, m_widget->height() - menuHeight));
}

QRect Window::wantedGeometry() const
{
    return m_pendingGeometry ? *m_pendingGeometry : m_widget->geometry();
}

double Window::left() const
{
    return pixelsToTwips(wantedGeometry().x() - OriginalFrame.left());
}

double Window::top() const
{
    return pixelsToTwips(wantedGeometry().y() - OriginalFrame.top());
}

double Window::width() const
{
    return pixelsToTwips(wantedGeometry().width() + OriginalFrame.left() + OriginalFrame.right());
}

double Window::height() const
{
    return pixelsToTwips(wantedGeometry().height() + OriginalFrame.top() + OriginalFrame.bottom());
}

static void checkFinite(double value)
{
    if (!std::isfinite(value) || std::abs(value) > 1e9)
        throw Failure(QCoreApplication::translate("Window", "%1 is no usable window size or place").arg(value));
}

// Places the inner area: the window manager keeps it there and draws its frame around it.
void Window::placeInner(QPoint corner)
{
    setGeometryOnce(QRect(corner, wantedGeometry().size()));
}

// A hidden window takes it at once; a shown one at the next frame, the writes until then gathered, and
// a read meanwhile gives what it will take.
void Window::setGeometryOnce(const QRect& inner)
{
    if (!m_widget->isVisible() && !m_pendingGeometry) {
        m_pendingGeometry = inner;
        applyGeometry();
        return;
    }
    m_pendingGeometry = inner;
    if (!m_geometryTimer) {
        m_geometryTimer = std::make_unique<QTimer>();
        m_geometryTimer->setSingleShot(true);
        m_geometryTimer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_geometryTimer.get(), &QTimer::timeout, m_widget, [this] { applyGeometry(); });
    }
    if (m_geometryTimer->isActive())
        return;
    const QScreen* screen = m_widget->screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    const qint64 frame = qint64(std::ceil(1000.0 / rate));
    const qint64 since = m_lastGeometry.isValid() ? m_lastGeometry.elapsed() : frame;
    m_geometryTimer->start(int(std::clamp<qint64>(frame - since, 0, frame)));
}

void Window::applyGeometry()
{
    if (!m_pendingGeometry || !m_widget)
        return;
    const QRect inner = *m_pendingGeometry;
    m_pendingGeometry.reset();
    if (m_geometryTimer)
        m_geometryTimer->stop();
    m_lastGeometry.start();
    if (m_border == BorderStyle::FixedDialog)
        m_widget->setFixedSize(inner.size());
    if (m_widget->geometry() != inner)
        m_widget->setGeometry(inner);
    layoutClient();
}

void Window::setLeft(double value)
{
    checkFinite(value);
    m_placed = true;
    placeInner(QPoint(twipsToPixels(value) + OriginalFrame.left(), wantedGeometry().y()));
}

void Window::setTop(double value)
{
    checkFinite(value);
    m_placed = true;
    placeInner(QPoint(wantedGeometry().x(), twipsToPixels(value) + OriginalFrame.top()));
}

void Window::setWidth(double value)
{
    checkFinite(value);
    const int inner = std::max(1, twipsToPixels(value) - OriginalFrame.left() - OriginalFrame.right());
    QRect wanted = wantedGeometry();
    wanted.setWidth(inner);
    setGeometryOnce(wanted);
}

void Window::setHeight(double value)
{
    checkFinite(value);
    const int inner = std::max(1, twipsToPixels(value) - OriginalFrame.top() - OriginalFrame.bottom());
    QRect wanted = wantedGeometry();
    wanted.setHeight(inner);
    setGeometryOnce(wanted);
}

double Window::scaleWidth() const
{
    return pixelsToTwips(wantedGeometry().width());
}

double Window::scaleHeight() const
{
    const int menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    return pixelsToTwips(std::max(0, wantedGeometry().height() - menuHeight));
}

void Window::setInnerSize(double width, double height)
{
    const int menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    setGeometryOnce(QRect(wantedGeometry().topLeft(), QSize(twipsToPixels(width), twipsToPixels(height) + menuHeight)));
}

bool Window::visible() const
{
    return m_widget->isVisible();
}

void Window::setVisible(bool on)
{
    if (on == m_widget->isVisible())
        return;
    if (on)
        show();
    else
        m_widget->hide();
}

std::vector<Control*> Window::controls() const
{
    return m_controls;
}

void Window::registerControl(Control* control)
{
    m_controls.push_back(control);
}
void Window::unregisterControl(Control* control)
{
    std::erase(m_controls, control);
}

QString Window::caption() const
{
    return m_widget->windowTitle();
}
void Window::setCaption(const QString& text)
{
    m_widget->setWindowTitle(text);
}

void Window::setBorderStyle(BorderStyle style)
{
    m_border = style;
    Qt::WindowFlags flags = (m_owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (!m_owner)
        flags |= Qt::WindowMinMaxButtonsHint;
    const bool shown = m_widget->isVisible();
    m_widget->setWindowFlags(flags);
    if (style == BorderStyle::FixedDialog)
        m_widget->setFixedSize(m_widget->size());
    if (shown)
        m_widget->show();
}

void Window::setBackground(const QColor& colour)
{
    QPalette palette = m_client->palette();
    palette.setColor(QPalette::Window, colour);
    m_client->setPalette(palette);
}

void Window::setIcon(const QIcon& icon)
{
    m_widget->setWindowIcon(icon);
}

void Window::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    loadedList().push_back(this);
    deliver([this] { Form_Load(); });
}

void Window::show()
{
    load();
    if (!m_loaded)
        return;
    if (!m_placed && !m_widget->isVisible())
        placeAtStart();
    if (m_owner && !m_widget->isVisible())
        markOwned(m_widget, m_border == BorderStyle::FixedDialog);
    m_widget->show();
    bringToFront();
    // The first page a person asks for shouldn't wait for the workers to start.
    prepareDecoding();
}

void Window::placeAtStart()
{
    // Centred over the owner, or on the screen for the main window.
    const QRect area = m_owner ? m_owner->wantedGeometry().marginsAdded(OriginalFrame)
                               : QGuiApplication::primaryScreen()->availableGeometry();
    const QSize outer = wantedGeometry().size().grownBy(OriginalFrame);
    const QPoint corner(area.center().x() - outer.width() / 2, area.center().y() - outer.height() / 2);
    placeInner(corner + QPoint(OriginalFrame.left(), OriginalFrame.top()));
}

void Window::showModal()
{
    load();
    if (!m_loaded)
        return;
    m_widget->setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_widget->modalLoop = &loop;
    ++m_modalShows;
    if (m_loaded && !programEnded())
        loop.exec();
    --m_modalShows;
    if (m_widget)
        m_widget->modalLoop = nullptr;
    if (!m_loaded && m_modalShows == 0)
        notifyClosed();
}

void Window::notifyClosed()
{
    if (m_closedHandler)
        m_closedHandler();
}

void Window::bringToFront()
{
    m_widget->show();
    // The offscreen platform has no stacking order and says so at every raise.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        m_widget->raise();
    m_widget->activateWindow();
}

void Window::forgetAll()
{
    const std::vector<Window*> windows = loadedList();
    loadedList().clear();
    for (Window* window : windows) {
        window->m_loaded = false;
        window->m_widget->hide();
        if (window->m_widget->modalLoop)
            window->m_widget->modalLoop->quit();
    }
}

void Window::unload()
{
    if (!m_loaded || m_unloading)
        return;
    m_unloading = true;
    deliver([this] { Form_Unload(); });
    m_unloading = false;
    m_loaded = false;
    std::erase(loadedList(), this);
    m_widget->hide();
    if (m_widget->modalLoop)
        m_widget->modalLoop->quit();
    if (loadedList().empty() && lastUnloadHandler)
        lastUnloadHandler();
    if (m_modalShows == 0)
        notifyClosed();
}

void Window::setLastUnloadHandler(std::function<void()> handler)
{
    lastUnloadHandler = std::move(handler);
}

void Window::deliverClose()
{
    unload();
}

void Window::deliverActivate()
{
    // Activation is reported when the user moves between the program's own windows, not each
    // time the program regains the focus from another one.
    if (lastActivated == this)
        return;
    lastActivated = this;
    deliver([this] { Form_Activate(); });
}

void Window::deliverResize()
{
    if (m_loaded)
        deliver([this] { Form_Resize(); });
}

bool Window::deliverKey(int keyAscii)
{
    int key = keyAscii;
    deliver([&] { Form_KeyPress(key); });
    return key == 0;
}

std::vector<Window*> Window::loadedWindows()
{
    return loadedList();
}

QColor menuColor()
{
    return QApplication::palette("QMenu").color(QPalette::Window);
}

} // namespace platform
