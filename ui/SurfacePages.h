// The pages of a window's surface, made present before its paint fills them.
//
// A top-level window paints into an image its backing store allocates afresh
// whenever the window's size changes: a few megabytes whose every page would
// cost a trap of its own on the paint's first write to it. Prepare() asks the
// system for all of them in one call instead.
//
// Contract: call Prepare() from the window's paintEvent before anything is
// drawn, on a window that paints every pixel itself (Qt::WA_OpaquePaintEvent):
// otherwise Qt's background fill has touched the pages already and the call
// buys nothing. It changes no pixel. A surface that is no image in memory
// (another platform's), or a system without the call, is left alone. Each
// surface is prepared once; a new one (after a resize) again.
#pragma once

#include <cstddef>

class QWidget;

class SurfacePages {
public:
    // Answers whether this call made a new surface's pages present.
    bool Prepare(const QWidget* window);

private:
    const void* m_bits = nullptr;
    size_t m_bytes = 0;
};
