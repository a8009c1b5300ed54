#pragma once
// The worker threads that decode pictures: one for each core, each at a lower priority than the GUI
// thread, so a page of pictures takes every core and the window still answers at once.

class QThreadPool;

namespace platform {

QThreadPool& decodingPool();

// Called at the start of each task on the pool: lowers the calling worker's priority once.
void lowerWorkerPriority();

} // namespace platform
