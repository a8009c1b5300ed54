#pragma once
// The controls a window is made of, measured in twips relative to their container. Each is a
// standard Qt widget underneath, so screen readers see its text, tooltip and role.

#include "platform/failure.h"
#include "platform/pictures/picture.h"
#include "platform/ui/control.h"
#include "platform/ui/window.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <atomic>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace platform {

class Frame;
class Toolbar;

// Where a control lives: its window, and the widget of the container it is placed in.
struct Parent {
    Parent(Window& window) : window(window), widget(window.client()) {}
    Parent(Frame& frame);
    Parent(Toolbar& toolbar);
    Window& window;
    QWidget* widget;
};

// A control without a place on its form (a timer, a menu item, a dialog component).
class PlainControl : public Control {
public:
    PlainControl(Window& window, QString name);
    ~PlainControl() override;
    QString name() const override { return m_name; }
    Window& window() const { return m_window; }

private:
    Window& m_window;
    QString m_name;
};

// A control that is a widget with a box on its container.
class WidgetControl : public Control {
public:
    WidgetControl(Parent parent, QString name, QWidget* widget, std::optional<int> index = std::nullopt);
    ~WidgetControl() override;

    QString name() const override { return m_name; }
    std::optional<int> index() const override { return m_index; }
    std::optional<double> geometry(Geometry) const override;
    void move(double left, double top, std::optional<double> width = std::nullopt,
              std::optional<double> height = std::nullopt) override;

    double left() const { return m_left; }
    double top() const { return m_top; }
    double width() const { return m_width; }
    double height() const { return m_height; }
    void setLeft(double value) { move(value, m_top); }
    void setTop(double value) { move(m_left, value); }
    virtual void setWidth(double value) { move(m_left, m_top, value); }
    virtual void setHeight(double value) { move(m_left, m_top, m_width, value); }

    // The control's own visibility, whatever its window's.
    bool visible() const;
    void setVisible(bool);
    bool enabled() const;
    void setEnabled(bool);
    QString toolTipText() const;
    void setToolTipText(const QString&);
    void setAccessibleName(const QString&);
    void setBackColor(const QColor&);
    void setFont(const QFont&);

    QWidget* widget() const { return m_widget; }
    Window& window() const { return m_window; }

protected:
    void place();

private:
    Window& m_window;
    QString m_name;
    std::optional<int> m_index;
    QPointer<QWidget> m_widget;
    double m_left = 0, m_top = 0, m_width = 0, m_height = 0;
};

// A group of controls of one kind that share a name, told apart by their index.
template <typename T>
class ControlArray {
public:
    ControlArray() = default;
    T& operator[](int k) { return *m_elements.at(static_cast<std::size_t>(k)); }
    const T& operator[](int k) const { return *m_elements.at(static_cast<std::size_t>(k)); }
    int count() const { return static_cast<int>(m_elements.size()); }
    void add(std::unique_ptr<T> element) { m_elements.push_back(std::move(element)); }
    // Makes element k as a hidden copy of element 0.
    void load(int k)
    {
        if (k != count())
            throw Failure(QStringLiteral("%1(%2) can't be made now").arg((*this)[0].name()).arg(k));
        add((*this)[0].copy(k));
    }

private:
    std::vector<std::unique_ptr<T>> m_elements;
};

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

    // For the control's widget: the part of the picture that shows now, and asking for its pixels.
    QRectF shownArea(QSize drawn) const;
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
    void pixelsArrived(quint64 request, bool decoded);
    void cancelDecode();

    Picture m_picture;
    bool m_stretch = false;
    bool m_border = false;
    // Each picture put in the control has its number; a decode for an older one is dropped.
    quint64 m_generation = 0;
    quint64 m_requests = 0;
    std::optional<Decode> m_decode;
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

class TextBox : public WidgetControl {
public:
    TextBox(Parent parent, QString name);
    QString text() const;
    void setText(const QString&);
    void setAlignment(Qt::Alignment);
    // The text takes the box's whole width, and a font only as much smaller than the box's own as it
    // must be to fit, never below MinimumFitPixels; it grows back as the box widens.
    void setShrinkToFit(bool);
    static constexpr int MinimumFitPixels = 7;
    std::function<void()> onChange;

private:
    QLineEdit* edit() const;
};

class Label : public WidgetControl {
public:
    Label(Parent parent, QString name, std::optional<int> index = std::nullopt);
    QString caption() const;
    void setCaption(const QString&);
    void setAlignment(Qt::Alignment);
    // Sized to its text: the box follows the caption. A label that wraps its words keeps its width
    // and takes the height its text needs.
    void setAutoSize(bool);
    void setForeColor(const QColor&);
    void setWordWrap(bool);
    std::function<void()> onClick;

private:
    QLabel* label() const;
    void fitToText();
    bool m_autoSize = false;
};

class Frame : public WidgetControl {
public:
    Frame(Parent parent, QString name, std::optional<int> index = std::nullopt);
    void setCaption(const QString&);
};

class CommandButton : public WidgetControl {
public:
    CommandButton(Parent parent, QString name, const QString& caption);
    QString caption() const;
    std::function<void()> onClick;
};

class CheckBox : public WidgetControl {
public:
    CheckBox(Parent parent, QString name);
    // 0 unchecked, 1 checked.
    int value() const;
    void setValue(int);
};

class ProgressBar : public WidgetControl {
public:
    ProgressBar(Parent parent, QString name);
    int value() const;
    // 0 to 100.
    void setValue(int);
};

class Slider : public WidgetControl {
public:
    Slider(Parent parent, QString name, int minimum, int maximum);
    int value() const;
    // Takes the nearest end for a value outside the range.
    void setValue(int);
    // The user moved the slider, with the mouse or the keyboard.
    std::function<void()> onChange;
};

class Toolbar : public WidgetControl {
public:
    struct Button {
        QString key;
        QString toolTipText;
    };
    Toolbar(Parent parent, QString name);
    void addButton(const QString& key, const QString& toolTipText, const QIcon& icon, const QString& shortcut = {});
    // Toggles the flat look: flat buttons are drawn without raised edges until the mouse is over them.
    void toggleFlat();
    bool flat() const { return m_flat; }
    void setButtonEnabled(const QString& key, bool);
    QToolButton* button(const QString& key) const;
    std::function<void(const Button&)> onButtonClick;

private:
    std::vector<std::pair<Button, QToolButton*>> m_buttons;
    bool m_flat = false;
};

// The mounted file systems a person would pick from: the root, home and removable media.
class DriveList : public WidgetControl {
public:
    DriveList(Parent parent, QString name);
    // The chosen drive's root folder.
    QString drive() const;
    // Chooses the drive that holds `path`; raises no Change.
    void setDrive(const QString& path);
    std::function<void()> onChange;

private:
    QComboBox* combo() const;
    bool m_quiet = false;
};

// The ancestors of a folder and its subfolders, like a classic directory list.
class DirList : public WidgetControl {
public:
    DirList(Parent parent, QString name);
    // No trailing "/" unless it is the root.
    QString path() const { return m_path; }
    // Raises Change at once, on every assignment. The empty text keeps the folder shown; a
    // folder that doesn't exist throws Failure and leaves the list as it was.
    void setPath(const QString&);
    std::function<void()> onChange;

private:
    void fill();
    QListWidget* list() const;
    QString m_path;
    unsigned m_fills = 0;
};

// A drive list's Change: the folder list moves to the chosen drive. A drive that can't be opened
// leaves the folder list where it was and puts the drive list back on the folder's drive.
void followDrive(DirList& folders, DriveList& drives);

class Timer : public PlainControl {
public:
    Timer(Window& window, QString name);
    ~Timer() override;
    int interval() const;
    // 0 stops the timer.
    void setInterval(int milliseconds);
    std::function<void()> onTimer;

private:
    std::unique_ptr<QTimer> m_timer;
};

// Save As dialog.
class CommonDialog : public PlainControl {
public:
    CommonDialog(Window& window, QString name);
    QString dialogTitle;
    QString fileName;
    QString initDir;
    // Runs the dialog modally; Cancel leaves fileName as it was.
    void showSave();
};

class ImageList : public PlainControl {
public:
    using PlainControl::PlainControl;
    void add(const QString& key, const QIcon& icon) { m_icons.emplace_back(key, icon); }
    QIcon icon(const QString& key) const;

private:
    std::vector<std::pair<QString, QIcon>> m_icons;
};

// A font that a window's design names, in points. A family the machine lacks falls back to one of
// the same metrics where one is installed, else to the desktop's sans-serif font.
QFont designFont(const QString& family, double points, bool bold = false);

// A line given by its two end points.
class Line : public Control {
public:
    Line(Parent parent, QString name, std::optional<int> index, double x1, double y1, double x2, double y2);
    ~Line() override;
    QString name() const override { return m_name; }
    std::optional<int> index() const override { return m_index; }
    bool isLine() const override { return true; }
    std::optional<double> geometry(Geometry) const override;
    void setGeometry(Geometry, double) override;
    void setColor(const QColor&);
    void setLineWidth(int pixels);

private:
    void place();
    Window& m_window;
    QString m_name;
    std::optional<int> m_index;
    QPointer<QWidget> m_widget;
    double m_x1, m_y1, m_x2, m_y2;
    QColor m_color = Qt::black;
    int m_lineWidth = 1;
};

// A menu of the menu bar, or an item of a menu. Menu items have no geometry.
class Menu : public PlainControl {
public:
    Menu(Window& window, QString name, const QString& caption);
    QMenu* menu() const { return m_menu; }

private:
    QMenu* m_menu;
};

class MenuItem : public PlainControl {
public:
    // A caption of "-" makes a separator.
    MenuItem(Menu& menu, QString name, const QString& caption);
    QAction* action() const { return m_action; }
    std::function<void()> onClick;

private:
    QAction* m_action;
};

} // namespace platform
