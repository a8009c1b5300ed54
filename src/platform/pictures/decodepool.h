#pragma once
// The worker threads that decode pictures: one for each core, each at a lower priority than the GUI
// thread, so a page of pictures takes every core and the window still answers at once.

class QThreadPool;

namespace platform {

QThreadPool& decodingPool();
// The workers that decode what a picture control shows now (the viewer's picture): apart, so that a
// page of thumbnails waiting for the budget can't hold them up.
QThreadPool& drawingPool();

// Called at the start of each task on the pool: lowers the calling worker's priority once.
void lowerWorkerPriority();

// Once per process, in the background: starts the decoding workers and loads what the first reading
// of a JPEG's header would otherwise load while a page waits for it (Qt's JPEG reader, for the EXIF
// orientation, loaded under a lock that every worker would queue behind). Returns at once.
void prepareDecoding();

} // namespace platform
