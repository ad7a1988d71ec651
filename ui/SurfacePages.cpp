#include "SurfacePages.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include "ZeroedPages.h"

bool SurfacePages::Prepare(const QWidget* window) {
    QBackingStore* store = window ? window->window()->backingStore() : nullptr;
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return false;
    QImage* image = static_cast<QImage*>(device);
    // constBits(): bits() would detach a shared image, a copy of the surface.
    const uchar* bits = image->constBits();
    const size_t bytes = static_cast<size_t>(image->sizeInBytes());
    if (!bits || (bits == m_bits && bytes == m_bytes)) return false;
    m_bits = bits;
    m_bytes = bytes;
    return platform::PopulateForWrite(const_cast<uchar*>(bits), bytes);
}
