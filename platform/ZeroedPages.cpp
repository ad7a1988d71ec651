#include "ZeroedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

size_t PageSize() {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : 4096;
}

}  // namespace

bool PopulateForWrite(void* data, size_t size) {
    if (!data) return false;
    const uintptr_t page = PageSize();
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) / page * page;
    if (end <= begin) return false;
#ifdef MADV_POPULATE_WRITE
    // Older kernels answer EINVAL: the first writes then fault the pages in.
    return madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

ZeroedPages::ZeroedPages(size_t size) {
    if (size == 0) return;
    const size_t page = PageSize();
    const size_t mapped = (size + page - 1) / page * page;
    void* data = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) return;
    m_data = static_cast<uint8_t*>(data);
    m_size = size;
    m_mapped = mapped;
}

ZeroedPages::~ZeroedPages() {
    if (m_data) munmap(m_data, m_mapped);
}

bool ZeroedPages::Populate(size_t bytes) {
    if (!m_data) return false;
    const size_t page = PageSize();
    const size_t length = bytes >= m_size ? m_mapped : (bytes + page - 1) / page * page;
    if (length == 0) return true;  // nothing asked for
    return PopulateForWrite(m_data, length);
}

void ZeroedPages::Release() {
    if (!m_data) return;
    // Private anonymous pages dropped this way come back as zero pages on
    // the next touch. Should the system refuse, the bytes are still owed zero.
    if (madvise(m_data, m_mapped, MADV_DONTNEED) != 0) std::memset(m_data, 0, m_size);
}

}  // namespace platform
