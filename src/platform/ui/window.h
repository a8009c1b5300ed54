#pragma once
// A window of the program over a Qt top-level widget: outer size in twips, an inner (client) area
// that holds the controls, the load / activate / resize / key / unload events, modal and modeless
// showing, and the list of loaded windows.

#include "platform/ui/form.h"

#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenuBar;
class QTimer;
class QWidget;

namespace platform {

class WidgetControl;
namespace detail {
class FormWidget;
}

enum class BorderStyle {
    Sizable, // resizable frame, close button only
    FixedDialog, // fixed size, close button only, not in the task bar
};

class Window : public Form {
public:
    // `owner` is the window this one is centred over and stays above; nothing for the main window.
    Window(QString name, Window* owner = nullptr);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Form. The outer size and place are those of the window with the frame of the desktop the
    // program's sizes were made for, the same under every window manager: each one draws its own
    // frame around the inner area that this leaves.
    QString name() const override { return m_name; }
    double left() const override;
    double top() const override;
    double width() const override;
    double height() const override;
    void setLeft(double) override;
    void setTop(double) override;
    void setWidth(double) override;
    void setHeight(double) override;
    double scaleWidth() const override;
    double scaleHeight() const override;
    bool visible() const override;
    void setVisible(bool) override;
    std::vector<Control*> controls() const override;

    QString caption() const;
    void setCaption(const QString&);
    // The inner area's size, as the window's design gives it.
    void setInnerSize(double width, double height);
    void setBorderStyle(BorderStyle);
    void setBackground(const QColor&);
    void setIcon(const QIcon&);
    void setKeyPreview(bool on) { m_keyPreview = on; }
    bool keyPreview() const { return m_keyPreview; }

    // Runs the load handler once; showing loads a window that is not loaded yet.
    void load();
    bool loaded() const { return m_loaded; }
    void show();
    // Shows the window modally and returns when it has been unloaded.
    void showModal();
    // Runs the unload handler and closes the window. Nothing happens for a window not loaded.
    void unload();
    // Brings a shown window to the front.
    void bringToFront();
    // Runs once the window has been unloaded and none of its own code runs any more (a modal show
    // of it has returned), so the handler may arrange for the window to be let go.
    void setClosedHandler(std::function<void()> handler) { m_closedHandler = std::move(handler); }

    QWidget* widget() const;
    QWidget* client() const;
    QMenuBar* menuBar();
    Window* owner() const { return m_owner; }

    // Every loaded window, in the order they were loaded.
    static std::vector<Window*> loadedWindows();
    // Lets every window go without its unload handling: the program is ending at once.
    static void forgetAll();
    // What happens when the last loaded window has been unloaded (the program ends normally).
    static void setLastUnloadHandler(std::function<void()>);

    // Controls register themselves here, in the order they are made.
    void registerControl(Control*);
    void unregisterControl(Control*);

protected:
    virtual void Form_Load() { }
    virtual void Form_Activate() { }
    virtual void Form_Resize() { }
    // A typed character; the handler may change it (0 swallows it).
    virtual void Form_KeyPress(int& /*keyAscii*/) { }
    virtual void Form_Unload() { }

private:
    friend class detail::FormWidget;
    void layoutClient();
    // Where the inner area is to be: what the program last asked for, else where it is.
    QRect wantedGeometry() const;
    void placeInner(QPoint corner);
    void setGeometryOnce(const QRect& inner);
    void applyGeometry();
    void placeAtStart();
    void notifyClosed();
    void deliverClose();
    void deliverActivate();
    void deliverResize();
    bool deliverKey(int keyAscii);

    QString m_name;
    Window* m_owner;
    QPointer<detail::FormWidget> m_widget;
    QPointer<QWidget> m_client;
    QMenuBar* m_menuBar = nullptr;
    std::vector<Control*> m_controls;
    BorderStyle m_border = BorderStyle::Sizable;
    bool m_loaded = false;
    bool m_unloading = false;
    bool m_keyPreview = false;
    bool m_placed = false;
    // A shown window takes the geometry asked for at most once a frame: each change of its size makes
    // the window system a new picture of it (a shared-memory segment under X), and a slide show at a
    // millisecond a step would ask a thousand times a second.
    std::optional<QRect> m_pendingGeometry;
    std::unique_ptr<QTimer> m_geometryTimer;
    QElapsedTimer m_lastGeometry;
    int m_modalShows = 0;
    std::function<void()> m_closedHandler;
};

// The colour the desktop draws its menus in.
QColor menuColor();

} // namespace platform
