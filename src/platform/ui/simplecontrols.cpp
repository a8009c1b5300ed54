/*
 * Puts Qt widgets behind the controls of a window: most hand a new widget to WidgetControl and
 * reach it again through widgetAs. Text and values stay in the Qt widget, and the getters read
 * them from there. What the user does comes in as a Qt signal, or as ClickLabel's callback, and
 * goes through deliver to the control's handler if one is set. Line works differently: it keeps
 * its end points in twips itself, and its setters work out the widget's box again from them.
 */
#include "platform/ui/simplecontrols.h"

#include "platform/failure.h"
#include "platform/ui/eventloop.h"
#include "platform/ui/twips.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

namespace platform {

// Draws the line of a Line control; the box around it takes no input.
class LineWidget : public QWidget {
public:
    // The box of a slanting line can cover other controls; with this attribute mouse events pass
    // through to what lies beneath.
    explicit LineWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // In the widget's own coordinates, not the parent's: Line::place takes the box's corner off
    // both ends.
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

namespace {

// QLabel has no signal for a plain click, so this one reports it through a callback that Label's
// constructor fills in.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> clicked;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        // The release must fall inside the label: dragging off it before letting go makes no
        // click.
        if (clicked && rect().contains(event->position().toPoint()))
            clicked();
    }
};

// A line edit whose text may shrink to fit its width.
class FitLineEdit : public QLineEdit {
public:
    void setShrinkToFit(bool on)
    {
        // Only a box that was shrinking has a full font stored; otherwise m_fullFont is a default
        // QFont and must not be put back.
        if (m_fit && !on)
            setFont(m_fullFont);
        m_fit = on;
        // The line edit keeps a margin of its own beside the text; these cancel it, so the text has
        // all the room inside the frame.
        setTextMargins(on ? QMargins(-OwnMargin, 0, -OwnMargin, 0) : QMargins());
        // The font in use at this moment is what fit() starts from. Switching off clears it, which
        // is why the font is restored first.
        m_fullFont = on ? font() : QFont();
        fit();
    }
    // Starts from the full font each time, not from the one shown, so the text grows back when the
    // box widens or the text gets shorter. It takes off one pixel at a time until the text fits or
    // MinimumFitPixels is reached; text still too long then stays at that size. A 13 pixel font
    // goes through at most six steps, down to 7.
    void fit()
    {
        if (!m_fit)
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QMargins margins = textMargins();
        // The negative margins and the line edit's own cancel out: a contents width of 100 gives
        // 100 + 2 + 2 - 2 * 2 = 100.
        const double room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width() - margins.left()
            - margins.right() - 2 * OwnMargin;
        QFont shown = m_fullFont;
        // QFontInfo gives the size in pixels even for a font set in points, where
        // QFont::pixelSize() would be -1.
        int pixels = QFontInfo(m_fullFont).pixelSize();
        while (pixels > TextBox::MinimumFitPixels && QFontMetricsF(shown).horizontalAdvance(text()) > room) {
            --pixels;
            shown.setPixelSize(pixels);
        }
        if (shown != font())
            setFont(shown);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLineEdit::resizeEvent(event);
        fit();
    }

private:
    static constexpr int OwnMargin = 2;
    bool m_fit = false;
    QFont m_fullFont;
};

} // namespace

// --- TextBox, Label, Frame, CommandButton, CheckBox, ProgressBar, Slider -------------------------

TextBox::TextBox(Parent parent, QString name) : WidgetControl(parent, std::move(name), new FitLineEdit)
{
    FitLineEdit* edit = widgetAs<FitLineEdit>();
    // textChanged comes for setText from code as well as for typing, so onChange runs for both.
    // The font is fitted first, so the handler finds the box in its final look.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this, edit] {
        edit->fit();
        if (onChange)
            deliver(onChange);
    });
}

void TextBox::setShrinkToFit(bool on)
{
    widgetAs<FitLineEdit>()->setShrinkToFit(on);
}
QString TextBox::text() const
{
    return widgetAs<FitLineEdit>()->text();
}
void TextBox::setText(const QString& text)
{
    widgetAs<FitLineEdit>()->setText(text);
}
void TextBox::setAlignment(Qt::Alignment alignment)
{
    widgetAs<FitLineEdit>()->setAlignment(alignment);
}

Label::Label(Parent parent, QString name, std::optional<int> index)
    : WidgetControl(parent, std::move(name), new ClickLabel, index)
{
    // onClick is looked up at the click, so it can be set or replaced after the label is made.
    widgetAs<ClickLabel>()->clicked = [this] {
        if (onClick)
            deliver(onClick);
    };
}

QString Label::caption() const
{
    return widgetAs<QLabel>()->text();
}

void Label::setCaption(const QString& text)
{
    widgetAs<QLabel>()->setText(text);
    fitToText();
}

void Label::setAlignment(Qt::Alignment alignment)
{
    widgetAs<QLabel>()->setAlignment(alignment);
}

void Label::setWordWrap(bool on)
{
    widgetAs<QLabel>()->setWordWrap(on);
    fitToText();
}

// Switching it off leaves the label at the size it was last fitted to.
void Label::setAutoSize(bool on)
{
    m_autoSize = on;
    fitToText();
}

// Without word wrap, the side the text is aligned to stays where it is. A label at left 1000, 600
// wide, whose text needs 900 goes to left 700 when aligned right (its right edge stays at 1600),
// to 850 when centred (its centre stays at 1300), and otherwise stays at 1000. setAlignment
// doesn't come here, so a new alignment counts from the next fit on.
void Label::fitToText()
{
    if (!m_autoSize)
        return;
    const QLabel* label = widgetAs<QLabel>();
    if (label->wordWrap()) {
        // At least one pixel, so that a label of no width still asks for the height of a real one.
        const int pixels = std::max(1, twipsToPixels(width()));
        const int height = label->heightForWidth(pixels);
        // A label without text has no height for a width: it takes one line's.
        move(left(), top(), width(), pixelsToTwips(height >= 0 ? height : label->sizeHint().height()));
        return;
    }
    const QSize hint = label->sizeHint();
    if (label->alignment() & Qt::AlignRight) {
        const double right = left() + width();
        move(right - pixelsToTwips(hint.width()), top(), pixelsToTwips(hint.width()), pixelsToTwips(hint.height()));
    } else if (label->alignment() & Qt::AlignHCenter) {
        const double centre = left() + width() / 2;
        move(centre - pixelsToTwips(hint.width()) / 2, top(), pixelsToTwips(hint.width()),
             pixelsToTwips(hint.height()));
    } else {
        move(left(), top(), pixelsToTwips(hint.width()), pixelsToTwips(hint.height()));
    }
}

void Label::setForeColor(const QColor& colour)
{
    QLabel* label = widgetAs<QLabel>();
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A Line made with this parent registers with the frame's window, but its widget is a child of the
// group box, so Qt places it from the frame's corner.
Parent::Parent(Frame& frame) : window(frame.window()), widget(frame.widget()) { }

Frame::Frame(Parent parent, QString name, std::optional<int> index)
    : WidgetControl(parent, std::move(name), new QGroupBox, index)
{
}

void Frame::setCaption(const QString& text)
{
    widgetAs<QGroupBox>()->setTitle(text);
}

CommandButton::CommandButton(Parent parent, QString name, const QString& caption)
    : WidgetControl(parent, std::move(name), new QPushButton(caption))
{
    QPushButton* button = widgetAs<QPushButton>();
    // Inside a dialog Qt makes push buttons auto-default, and Enter could then press one while the
    // focus is elsewhere.
    button->setAutoDefault(false);
    button->setDefault(false);
    QObject::connect(button, &QPushButton::clicked, button, [this] {
        if (onClick)
            deliver(onClick);
    });
}

QString CommandButton::caption() const
{
    return widgetAs<QPushButton>()->text();
}

CheckBox::CheckBox(Parent parent, QString name) : WidgetControl(parent, std::move(name), new QCheckBox) { }
int CheckBox::value() const
{
    return widgetAs<QCheckBox>()->isChecked() ? 1 : 0;
}
// Any value but 0 checks the box, so 2 reads back as 1.
void CheckBox::setValue(int value)
{
    widgetAs<QCheckBox>()->setChecked(value != 0);
}

ProgressBar::ProgressBar(Parent parent, QString name) : WidgetControl(parent, std::move(name), new QProgressBar)
{
    QProgressBar* bar = widgetAs<QProgressBar>();
    bar->setRange(0, 100);
    // A new QProgressBar has the value -1 until it is given one; from here on value() is within
    // the range.
    bar->setValue(0);
    bar->setTextVisible(false);
}

int ProgressBar::value() const
{
    return widgetAs<QProgressBar>()->value();
}

void ProgressBar::setValue(int value)
{
    // QProgressBar ignores a value outside its range without a word; throwing tells the caller.
    // The limits must match the range set in the constructor.
    if (value < 0 || value > 100)
        throw Failure(QCoreApplication::translate("Control", "%1 is outside the progress range").arg(value));
    widgetAs<QProgressBar>()->setValue(value);
}

Slider::Slider(Parent parent, QString name, int minimum, int maximum)
    : WidgetControl(parent, std::move(name), new QSlider(Qt::Horizontal))
{
    QSlider* slider = widgetAs<QSlider>();
    slider->setRange(minimum, maximum);
    // A click beside the handle or a Page key moves by one step, where Qt's default is ten.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(1);
    slider->setFocusPolicy(Qt::StrongFocus);
    // actionTriggered is the user's doing (mouse or keyboard); setValue from code raises nothing.
    QObject::connect(slider, &QSlider::actionTriggered, slider, [this, slider] {
        // Qt raises actionTriggered before the slider takes its new value. Waiting for the event
        // loop lets onChange read the new one from value(), and with the slider as context the
        // call is dropped if the slider is gone by then.
        QTimer::singleShot(0, slider, [this] {
            if (onChange)
                deliver(onChange);
        });
    });
}

int Slider::value() const
{
    return widgetAs<QSlider>()->value();
}
void Slider::setValue(int value)
{
    widgetAs<QSlider>()->setValue(value);
}

// --- Line ------------------------------------------------------------------------------------

Line::Line(Parent parent, QString name, std::optional<int> index, double x1, double y1, double x2, double y2)
    : m_window(parent.window), m_name(std::move(name)), m_index(index), m_widget(new LineWidget(parent.widget)),
      m_x1(x1), m_y1(y1), m_x2(x2), m_y2(y2)
{
    // An element of a control array carries its index in the object name: "Edge" with index 2
    // becomes "Edge_2".
    m_widget->setObjectName(m_index ? QStringLiteral("%1_%2").arg(m_name).arg(*m_index) : m_name);
    m_window.registerControl(this);
    place();
}

Line::~Line()
{
    m_window.unregisterControl(this);
    // The parent widget may have deleted the view already; the QPointer is then null and the
    // delete does nothing.
    delete m_widget.data();
}

std::optional<double> Line::geometry(Geometry which) const
{
    switch (which) {
    case Geometry::X1:
        return m_x1;
    case Geometry::Y1:
        return m_y1;
    case Geometry::X2:
        return m_x2;
    case Geometry::Y2:
        return m_y2;
    // A line answers only for its end points; what else is asked for has no value here.
    default:
        return std::nullopt;
    }
}

void Line::setGeometry(Geometry which, double value)
{
    checkGeometry(value);
    switch (which) {
    case Geometry::X1:
        m_x1 = value;
        break;
    case Geometry::Y1:
        m_y1 = value;
        break;
    case Geometry::X2:
        m_x2 = value;
        break;
    case Geometry::Y2:
        m_y2 = value;
        break;
    default:
        Control::setGeometry(which, value);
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

// Turns the end points into the widget's box and the line inside it. With ends at pixels (10, 20)
// and (50, 20) and width 1, pad is 2, the box starts at (8, 18) and is 44 by 4, and the line runs
// from (2, 2) to (42, 2). Without the pad a level line's box would have no height and show
// nothing.
void Line::place()
{
    LineWidget* view = m_widget.data();
    if (!view)
        return;
    const QPointF a(m_x1 / TwipsPerPixel, m_y1 / TwipsPerPixel);
    const QPointF b(m_x2 / TwipsPerPixel, m_y2 / TwipsPerPixel);
    const int pad = m_lineWidth + 1;
    // The ends may come in any order: normalized() keeps the box's width and height from being
    // negative.
    const QRect box = QRectF(a, b).normalized().toAlignedRect().adjusted(-pad, -pad, pad, pad);
    view->setGeometry(box);
    view->line = QLineF(a - box.topLeft(), b - box.topLeft());
    view->color = m_color;
    view->width = m_lineWidth;
    view->update();
}

} // namespace platform
