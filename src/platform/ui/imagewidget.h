#pragma once
// The widget under an Image control, private to platform/ui: it paints what is decoded of the
// picture, reports the mouse and the keys, and moves the keyboard focus among its sibling images.
// Screen readers see it as a graphic named after what it shows, pressed like Enter.

#include <QPointF>
#include <QWidget>
#include <functional>

namespace platform {

class Image;

class ImageWidget : public QWidget {
public:
    explicit ImageWidget(QWidget* parent);
    Image* control = nullptr;
    std::function<void(int button, int shift, QPointF at)> pressed;
    std::function<void()> clicked;

    // The keyboard's press: the primary button, at the image's centre.
    void pressPrimary(Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab leaves the group of images instead of stepping through every one of them.
    bool focusNextPrevChild(bool next) override;

private:
    bool isSibling(const QWidget* other) const;
    // Gives the focus to the nearest focusable image beside this one in the direction (dx, dy).
    void moveFocus(int dx, int dy);

    bool m_pressedInside = false;
};

} // namespace platform
