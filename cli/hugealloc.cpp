// Large buffers (the files the tool reads whole, the patched result) backed by
// huge pages. A 4 MiB buffer touched page by page costs a thousand page
// faults, more than reading, patching and writing it; with huge pages it
// costs two. Linked into the tool only: its tests keep the usual allocator.
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a buffer rarely spans a whole huge page.
constexpr std::size_t kLarge = std::size_t{1} << 20;

void* Allocate(std::size_t size) noexcept {
    if (size >= kLarge) {
        // Only whole huge pages are asked for: a rounded-up tail would count
        // against the memory the tool uses.
        const std::size_t whole = size / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, (size + kHugePage - 1) / kHugePage * kHugePage);
        if (p) {
            ::madvise(p, whole, MADV_HUGEPAGE); // a hint; without it pages are small
        }
        return p;
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

// Everything here is freed with free(), which takes aligned_alloc's blocks too.
void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) {
        return p;
    }
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete[](void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
