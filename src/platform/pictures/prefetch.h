#pragma once
// Loading pictures on worker threads ahead of the one being shown: every picture is asked for at
// once, and taken back on the GUI thread in the order it was asked for.

#include "platform/pictures/picture.h"

#include <QByteArray>
#include <QSize>
#include <memory>
#include <vector>

namespace platform {

class PicturePrefetch {
public:
    // Pictures are decoded for drawing at most at `decodeSize` device pixels, and now at `shownSize`
    // (an embedded preview that shows that serves; see loadPicture).
    PicturePrefetch(QSize decodeSize, QSize shownSize);
    // Pictures not taken are dropped; a load still running finishes on its worker and is thrown away.
    ~PicturePrefetch();
    PicturePrefetch(const PicturePrefetch&) = delete;
    PicturePrefetch& operator=(const PicturePrefetch&) = delete;

    // Starts loading the picture in the file `nativePath` names on a worker; gives its number,
    // counted from 0.
    int request(const QByteArray& nativePath);
    int count() const { return static_cast<int>(m_jobs.size()); }
    // Whether picture n has been loaded (or has failed) and can be taken without waiting.
    bool ready(int n) const;
    // The picture n, waiting for it while the event loop runs; throws the load's Failure.
    Picture take(int n);

private:
    struct Job;
    QSize m_decodeSize;
    QSize m_shownSize;
    std::vector<std::shared_ptr<Job>> m_jobs;
};

} // namespace platform
