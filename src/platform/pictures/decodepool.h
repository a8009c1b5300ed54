#pragma once
// The worker threads that decode pictures: one for each core, each at the workers' lower priority
// (platform/system/workers.h), so a page of pictures takes every core and the window still answers
// at once.

#include "platform/system/workers.h"

namespace platform {

WorkerPool& decodingPool();
// The workers that decode what a picture control shows now (the viewer's picture): apart, so that a
// page of thumbnails waiting for the budget can't hold them up.
WorkerPool& drawingPool();

// Once per process, in the background: starts the decoding workers, has each take the working
// memory its first loads would otherwise fault in, and loads what the first reading of a JPEG's header
// would otherwise load while a page waits for it (Qt's JPEG reader, for the EXIF orientation, loaded
// under a lock that every worker would queue behind). Returns at once.
void prepareDecoding();

} // namespace platform
