// A fixed-size byte buffer taken straight from the system's zeroed pages and
// able to give them back while keeping its address. A buffer sized for the
// worst case (the search answers) costs memory only while it is written and
// read; between uses it reads as zero bytes without holding any memory.
//
// Contract: Data() stays the same address for the buffer's life; bytes read
// zero until written and again after Release(). Not thread-safe: one user at
// a time, as with any buffer. A buffer whose pages the system refused holds
// no bytes (Size() 0, Data() nullptr).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Makes the whole pages within [data, data + size) present and writable in one
// call, ahead of a writer about to fill them: each page would otherwise cost a
// trap of its own on its first write. The bytes stay as they are. The part of
// a page at either end that the range shares with other memory is left alone.
// Answers false where nothing was made present: a range holding no whole page,
// or a system without the call (the pages then come on first touch).
bool PopulateForWrite(void* data, size_t size);

class ZeroedPages {
public:
    explicit ZeroedPages(size_t size);
    ~ZeroedPages();
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

    // Makes the pages of the first `bytes` bytes (the whole buffer when
    // larger) present and writable in one call, ahead of a writer that fills
    // them: each page would otherwise cost a trap of its own on its first
    // write. Pages beyond still come on their first touch. The bytes still
    // read zero; the pages count against the program's memory until
    // Release(). A system that cannot do it leaves the pages to come on first
    // touch, as before, and answers false; so does a buffer without pages.
    bool Populate(size_t bytes);

    // Every byte reads zero again and the pages written since the last call
    // no longer count against the program's memory.
    void Release();

private:
    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    size_t m_mapped = 0;
};

}  // namespace platform
