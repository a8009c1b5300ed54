#include "platform/pictures/picture.h"

#include "platform/failure.h"

#include <QFileInfo>
#include <QImageReader>
#include <mutex>

namespace platform {

struct Picture::Data {
    QString path;
    QSizeF natural;
    mutable std::mutex lock;
    mutable QImage decoded;
};

Picture::Picture() = default;
Picture::Picture(std::shared_ptr<Data> data) : m_data(std::move(data)) {}
bool Picture::isEmpty() const { return !m_data; }
QSizeF Picture::naturalSize() const { return m_data ? m_data->natural : QSizeF(0, 0); }

QImage Picture::pixels(QSize devicePixels) const
{
    if (!m_data)
        return {};
    std::lock_guard guard(m_data->lock);
    if (m_data->decoded.isNull() || m_data->decoded.width() < devicePixels.width()
        || m_data->decoded.height() < devicePixels.height()) {
        QImageReader reader(m_data->path);
        reader.setAutoTransform(true);
        m_data->decoded = reader.read();
    }
    return m_data->decoded;
}

Picture loadPicture(const QString& path)
{
    QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        throw Failure(QStringLiteral("%1: no such picture file").arg(path));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid())
        throw Failure(QStringLiteral("%1: not a picture").arg(path));
    auto data = std::make_shared<Picture::Data>();
    data->path = path;
    data->natural = QSizeF(size.width() * 15.0, size.height() * 15.0);
    return Picture(data);
}

Picture loadPicture(const QString& path, QSize devicePixels)
{
    Picture picture = loadPicture(path);
    if (picture.pixels(devicePixels).isNull())
        throw Failure(QStringLiteral("%1: the picture is damaged").arg(path));
    return picture;
}

} // namespace platform
