#include "platform/ui/window.h"

#include "platform/failure.h"
#include "platform/pictures/decodepool.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The frame a window manager typically draws, used until the real one is known (before the
// first show, or with no window manager at all).
const QMargins EstimatedFrame(4, 26, 4, 4);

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
    explicit FormWidget(Window& owner) : m_window(owner)
    {
        qApp->installEventFilter(this);
    }
    ~FormWidget() override { qApp->removeEventFilter(this); }

    QEventLoop* modalLoop = nullptr;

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
        m_window.frameChanged();
        m_window.deliverResize();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        m_window.frameChanged();
    }
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            m_window.deliverActivate();
        if (event->type() == QEvent::Show)
            m_window.frameChanged();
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
        // A window manager puts its frame around a window before it maps it, and the window may
        // neither move nor resize after that: its first expose is where the frame is known.
        if (event->type() == QEvent::Expose && watched == windowHandle()) {
            m_window.frameChanged();
            return false;
        }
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

// Window managers that honour the Motif hints leave a dialog only the buttons its flags ask for.
// Openbox lets no such hint take minimise or maximise away; it does so for a window whose type says
// it is torn off its main window, which a window with an owner is, and which otherwise stays
// decorated as before. The dialog type follows, for the rest.
void markTornOff(QWidget* widget)
{
    if (widget->testAttribute(Qt::WA_X11NetWmWindowTypeMenu))
        return;
    // The type reaches the window system only once it has a window there.
    widget->winId();
    widget->setAttribute(Qt::WA_X11NetWmWindowTypeMenu);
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

QWidget* Window::widget() const { return m_widget.data(); }
QWidget* Window::client() const { return m_client; }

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

QMargins Window::frameMargins() const
{
    const QWindow* handle = m_widget->windowHandle();
    if (handle && m_widget->isVisible()) {
        const QMargins real = handle->frameMargins();
        if (!real.isNull())
            return real;
    }
    return EstimatedFrame;
}

static bool realFrameKnown(const QWidget* widget)
{
    const QWindow* handle = widget->windowHandle();
    return handle && widget->isVisible() && !handle->frameMargins().isNull();
}

double Window::left() const
{
    if (realFrameKnown(m_widget.data()))
        return pixelsToTwips(m_widget->frameGeometry().x());
    return pixelsToTwips(m_widget->geometry().x() - EstimatedFrame.left());
}

double Window::top() const
{
    if (realFrameKnown(m_widget.data()))
        return pixelsToTwips(m_widget->frameGeometry().y());
    return pixelsToTwips(m_widget->geometry().y() - EstimatedFrame.top());
}

double Window::width() const
{
    const QMargins frame = frameMargins();
    return pixelsToTwips(m_widget->width() + frame.left() + frame.right());
}

double Window::height() const
{
    const QMargins frame = frameMargins();
    return pixelsToTwips(m_widget->height() + frame.top() + frame.bottom());
}

static void checkFinite(double value)
{
    if (!std::isfinite(value) || std::abs(value) > 1e9)
        throw Failure(QCoreApplication::translate("Window", "%1 is no usable window size or place").arg(value));
}

void Window::setLeft(double value)
{
    checkFinite(value);
    m_wanted.left = value;
    m_placed = true;
    const int x = twipsToPixels(value);
    if (realFrameKnown(m_widget.data()))
        m_widget->move(x, m_widget->frameGeometry().y());
    else
        m_widget->move(x + EstimatedFrame.left(), m_widget->geometry().y());
}

void Window::setTop(double value)
{
    checkFinite(value);
    m_wanted.top = value;
    m_placed = true;
    const int y = twipsToPixels(value);
    if (realFrameKnown(m_widget.data()))
        m_widget->move(m_widget->frameGeometry().x(), y);
    else
        m_widget->move(m_widget->geometry().x(), y + EstimatedFrame.top());
}

void Window::setWidth(double value)
{
    checkFinite(value);
    m_wanted.width = value;
    const QMargins frame = frameMargins();
    const int inner = std::max(1, twipsToPixels(value) - frame.left() - frame.right());
    if (m_border == BorderStyle::FixedDialog)
        m_widget->setFixedWidth(inner);
    else
        m_widget->resize(inner, m_widget->height());
    layoutClient();
}

void Window::setHeight(double value)
{
    checkFinite(value);
    m_wanted.height = value;
    const QMargins frame = frameMargins();
    const int inner = std::max(1, twipsToPixels(value) - frame.top() - frame.bottom());
    if (m_border == BorderStyle::FixedDialog)
        m_widget->setFixedHeight(inner);
    else
        m_widget->resize(m_widget->width(), inner);
    layoutClient();
}

double Window::scaleWidth() const { return pixelsToTwips(m_widget->width()); }

double Window::scaleHeight() const
{
    const int menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    return pixelsToTwips(std::max(0, m_widget->height() - menuHeight));
}

void Window::setInnerSize(double width, double height)
{
    const int menuHeight = m_menuBar ? m_menuBar->sizeHint().height() : 0;
    const QSize size(twipsToPixels(width), twipsToPixels(height) + menuHeight);
    if (m_border == BorderStyle::FixedDialog)
        m_widget->setFixedSize(size);
    else
        m_widget->resize(size);
    layoutClient();
}

bool Window::visible() const { return m_widget->isVisible(); }

void Window::setVisible(bool on)
{
    if (on == m_widget->isVisible())
        return;
    if (on)
        show();
    else
        m_widget->hide();
}

std::vector<Control*> Window::controls() const { return m_controls; }

void Window::registerControl(Control* control) { m_controls.push_back(control); }
void Window::unregisterControl(Control* control) { std::erase(m_controls, control); }

QString Window::caption() const { return m_widget->windowTitle(); }
void Window::setCaption(const QString& text) { m_widget->setWindowTitle(text); }

void Window::setBorderStyle(BorderStyle style)
{
    m_border = style;
    Qt::WindowFlags flags = (m_owner ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint
                            | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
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

void Window::setIcon(const QIcon& icon) { m_widget->setWindowIcon(icon); }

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
    if (m_owner)
        markTornOff(m_widget);
    m_widget->show();
    bringToFront();
    // The first page a person asks for shouldn't wait for the workers to start.
    prepareDecoding();
}

void Window::placeAtStart()
{
    // Centred over the owner, or on the screen for the main window.
    const QRect area = m_owner ? m_owner->widget()->frameGeometry()
                               : QGuiApplication::primaryScreen()->availableGeometry();
    const QMargins frame = frameMargins();
    const QSize outer = m_widget->size().grownBy(frame);
    const QPoint corner(area.center().x() - outer.width() / 2, area.center().y() - outer.height() / 2);
    // Once the frame is real, moving a shown window places its frame; before, the estimate stands in.
    if (realFrameKnown(m_widget.data()))
        m_widget->move(corner);
    else
        m_widget->move(corner + QPoint(frame.left(), frame.top()));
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

void Window::setLastUnloadHandler(std::function<void()> handler) { lastUnloadHandler = std::move(handler); }

void Window::deliverClose() { unload(); }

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

void Window::frameChanged()
{
    if (!realFrameKnown(m_widget.data()))
        return;
    const QMargins real = m_widget->windowHandle()->frameMargins();
    if (real == m_knownFrame)
        return;
    const bool firstFrame = m_knownFrame.isNull();
    m_knownFrame = real;
    applyWantedGeometry();
    // The start-up placement was measured with the estimate: centre again with the real frame.
    if (firstFrame && !m_placed)
        placeAtStart();
}

void Window::applyWantedGeometry()
{
    // The window manager has just told us its frame: give the window the outer geometry the
    // program asked for, now measured with the real frame.
    const Wanted wanted = m_wanted;
    if (wanted.height) skipOnFailure([&] { setHeight(*wanted.height); });
    if (wanted.width) skipOnFailure([&] { setWidth(*wanted.width); });
    if (wanted.top) skipOnFailure([&] { setTop(*wanted.top); });
    if (wanted.left) skipOnFailure([&] { setLeft(*wanted.left); });
}

std::vector<Window*> Window::loadedWindows() { return loadedList(); }

QColor menuColor() { return QApplication::palette("QMenu").color(QPalette::Window); }

} // namespace platform
