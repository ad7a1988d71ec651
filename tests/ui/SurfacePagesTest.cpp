// The window surface whose pages are made present before the paint fills it.
#include "SurfacePages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <vector>

namespace {

// Whether every whole page of the window's surface is present.
bool SurfaceResident(const QWidget* window) {
    const auto* image = static_cast<const QImage*>(window->backingStore()->paintDevice());
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<uintptr_t>(image->constBits());
    const uintptr_t begin = (start + page - 1) / page * page;
    const uintptr_t end = (start + static_cast<uintptr_t>(image->sizeInBytes())) / page * page;
    std::vector<unsigned char> resident((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) return false;
    for (unsigned char r : resident)
        if (!(r & 1)) return false;
    return true;
}

class OpaqueWindow : public QWidget {
public:
    OpaqueWindow() { setAttribute(Qt::WA_OpaquePaintEvent); }
    std::vector<bool> prepared;  // one per paint
    bool residentBeforeDrawing = false;

protected:
    void paintEvent(QPaintEvent*) override {
        prepared.push_back(m_surface.Prepare(this));
        residentBeforeDrawing = SurfaceResident(this);
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }

private:
    SurfacePages m_surface;
};

void WaitForPaints(const OpaqueWindow& window, size_t count) {
    for (int i = 0; i < 100 && window.prepared.size() < count; ++i) QTest::qWait(10);
}

// A new surface is made present before the first stroke, once: a repaint of
// the same surface asks nothing more, a resized window's new one again.
TEST(SurfacePages, EachNewSurfaceIsMadePresentOnceBeforeItIsPainted) {
    OpaqueWindow window;
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    WaitForPaints(window, 1);
    ASSERT_EQ(window.prepared.size(), 1u);
    if (!window.prepared[0]) GTEST_SKIP() << "the system makes no pages present ahead";
    EXPECT_TRUE(window.residentBeforeDrawing);

    window.update();
    WaitForPaints(window, 2);
    ASSERT_EQ(window.prepared.size(), 2u);
    EXPECT_FALSE(window.prepared[1]);

    window.resize(1200, 700);
    WaitForPaints(window, 3);
    ASSERT_EQ(window.prepared.size(), 3u);
    EXPECT_TRUE(window.prepared[2]);
    EXPECT_TRUE(window.residentBeforeDrawing);
}

// Nothing to prepare where there is no surface: a window never shown, or none.
TEST(SurfacePages, NoSurfaceIsLeftAlone) {
    SurfacePages surface;
    QWidget hidden;
    EXPECT_FALSE(surface.Prepare(&hidden));
    EXPECT_FALSE(surface.Prepare(nullptr));
}

}  // namespace
