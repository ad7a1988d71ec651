// The worst-case buffer that holds memory only while it is in use.
#include "ZeroedPages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// How many of the buffer's pages the system holds for the program now.
size_t ResidentPages(const platform::ZeroedPages& buffer) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((buffer.Size() + page - 1) / page);
    if (mincore(const_cast<uint8_t*>(buffer.Data()), buffer.Size(), resident.data()) != 0) return 0;
    return static_cast<size_t>(
        std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
}

bool AllZero(const platform::ZeroedPages& buffer) {
    return std::all_of(buffer.Data(), buffer.Data() + buffer.Size(),
                       [](uint8_t b) { return b == 0; });
}

TEST(ZeroedPagesTest, ReadsZeroUntilWrittenAndAgainAfterReleaseWithoutHoldingPages) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (const size_t size : {size_t{1}, page, 532 * size_t{1024}}) {
        platform::ZeroedPages buffer(size);
        ASSERT_EQ(buffer.Size(), size);
        ASSERT_NE(buffer.Data(), nullptr);
        uint8_t* const address = buffer.Data();
        EXPECT_TRUE(AllZero(buffer)) << size;

        std::memset(buffer.Data(), 0xA5, buffer.Size());
        EXPECT_EQ(ResidentPages(buffer), (size + page - 1) / page) << size;

        buffer.Release();
        EXPECT_EQ(ResidentPages(buffer), 0u) << size;
        EXPECT_EQ(buffer.Data(), address) << size;
        EXPECT_TRUE(AllZero(buffer)) << size;

        // Usable again after a release.
        buffer.Data()[size - 1] = 7;
        EXPECT_EQ(buffer.Data()[size - 1], 7) << size;
    }
}

// Populated ahead of its writer, the buffer holds all its pages at once and
// still reads zero; written and released, it holds none again.
TEST(ZeroedPagesTest, PopulatedPagesReadZeroAndAreGivenBack) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    for (const size_t size : {size_t{1}, page + 1, 532 * size_t{1024}}) {
        platform::ZeroedPages buffer(size);
        // A kernel without the call leaves the pages to their first touch.
        if (buffer.Populate(buffer.Size())) {
            EXPECT_EQ(ResidentPages(buffer), (size + page - 1) / page) << size;
        }
        EXPECT_TRUE(AllZero(buffer)) << size;
        std::memset(buffer.Data(), 0x5A, buffer.Size());
        buffer.Populate(buffer.Size());  // again, on written pages: their bytes stay
        EXPECT_TRUE(std::all_of(buffer.Data(), buffer.Data() + size, [](uint8_t b) {
            return b == 0x5A;
        })) << size;
        buffer.Release();
        EXPECT_EQ(ResidentPages(buffer), 0u) << size;
        EXPECT_TRUE(AllZero(buffer)) << size;
    }
}

// Only the whole pages inside the range are made present, with their bytes as
// they were: the pages it shares at either end belong to other memory too.
TEST(ZeroedPagesTest, PopulateForWriteTakesTheWholePagesInsideTheRange) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    struct Case {
        size_t from, to;            // the range, in bytes from the mapping's start
        size_t firstPage, endPage;  // the pages it should make present
    } cases[] = {
        {0, 4 * page, 0, 4},           // whole pages
        {100, 3 * page + 100, 1, 3},   // both ends inside a page
        {page, 2 * page - 1, 0, 0},    // less than one whole page
        {page + 1, 2 * page + 1, 0, 0},
    };
    for (const Case& c : cases) {
        platform::ZeroedPages mapping(4 * page);
        ASSERT_NE(mapping.Data(), nullptr);
        mapping.Data()[c.from] = 0x42;  // a page that was written keeps its bytes
        const bool made = platform::PopulateForWrite(mapping.Data() + c.from, c.to - c.from);
        if (c.endPage == c.firstPage) {
            EXPECT_FALSE(made) << c.from;
        }
        if (!made) continue;  // a kernel without the call
        std::vector<unsigned char> resident(4);
        ASSERT_EQ(mincore(mapping.Data(), 4 * page, resident.data()), 0);
        for (size_t i = 0; i < 4; ++i) {
            const bool written = i == c.from / page;
            const bool inside = i >= c.firstPage && i < c.endPage;
            EXPECT_EQ((resident[i] & 1) != 0, inside || written) << c.from << " page " << i;
        }
        EXPECT_EQ(mapping.Data()[c.from], 0x42);
        EXPECT_EQ(static_cast<size_t>(std::count(mapping.Data(), mapping.Data() + 4 * page, 0)),
                  4 * page - 1);
    }
    EXPECT_FALSE(platform::PopulateForWrite(nullptr, 4 * page));
}

// Populating the front of the buffer makes just those pages present; the
// rest still come on first touch, and a release gives every page back.
TEST(ZeroedPagesTest, PopulatingAPrefixHoldsOnlyItsPages) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t size = 532 * size_t{1024};
    const size_t all = (size + page - 1) / page;
    struct Case {
        size_t bytes;
        size_t pages;
    } cases[] = {
        {0, 0},
        {1, 1},
        {page, 1},
        {page + 1, 2},
        {532 * size_t{256}, (532 * 256 + page - 1) / page},
        {size - 1, all},
        {size, all},
        {size * 4, all},
    };
    for (const Case& c : cases) {
        platform::ZeroedPages buffer(size);
        if (!buffer.Populate(c.bytes)) continue;  // a kernel without the call
        EXPECT_EQ(ResidentPages(buffer), c.pages) << c.bytes;
        EXPECT_TRUE(AllZero(buffer)) << c.bytes;
        std::memset(buffer.Data(), 0x3C, buffer.Size());
        EXPECT_EQ(ResidentPages(buffer), all) << c.bytes;
        buffer.Release();
        EXPECT_EQ(ResidentPages(buffer), 0u) << c.bytes;
        EXPECT_TRUE(AllZero(buffer)) << c.bytes;
    }
}

TEST(ZeroedPagesTest, AnEmptyBufferHoldsNothing) {
    platform::ZeroedPages buffer(0);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Data(), nullptr);
    EXPECT_FALSE(buffer.Populate(buffer.Size()));
    buffer.Release();
}

}  // namespace
