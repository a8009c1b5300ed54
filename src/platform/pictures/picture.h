#pragma once
// A picture read from a file: its natural size from the header, its pixels decoded at the size
// they are drawn.

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>

namespace platform {

class Picture {
public:
    Picture();
    bool isEmpty() const;
    // In twips; (0, 0) for the empty picture.
    QSizeF naturalSize() const;
    // Pixels to draw the picture into `devicePixels`; null when the content can't be decoded.
    QImage pixels(QSize devicePixels) const;

    struct Data;
    explicit Picture(std::shared_ptr<Data>);

private:
    std::shared_ptr<Data> m_data;
};

Picture loadPicture(const QString& path);
Picture loadPicture(const QString& path, QSize devicePixels);

} // namespace platform
