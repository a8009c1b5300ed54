#pragma once
// The EMF+ player: the GDI+ drawing records that EMF comment records carry, played onto the EMF
// player's QPainter. Every record is read within its own bytes and the work shares the EMF player's
// budget.

#include "platform/pictures/bytes.h"

#include <QPainter>
#include <QSize>
#include <QTransform>

#include <memory>

namespace platform::pictures::emfplus {

// True when the file holds an EMF+ header and EMF+ records that draw, or hand over to GDI records:
// then the EMF+ records are the picture and the plain ones beside them only a copy for older readers.
bool drawsItself(const Bytes& file);

class Player {
public:
    // `out` maps the reference device's pixels onto the painter's device; `work` counts against `budget`.
    Player(QPainter& painter, QSize target, const QTransform& out, qint64& work, qint64 budget);
    ~Player();
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The EMF+ records of one comment record: its bytes after the "EMF+" identifier.
    void play(const Bytes& records);
    // Whether GDI records draw now: always before an EMF+ header; after it only from an EmfPlusGetDC
    // to the next EMF+ record.
    bool gdiDraws() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::pictures::emfplus
