#include "support/TestAllocator.h"

#include <cstdlib>
#include <new>

namespace TestAllocator {

bool counting = false;
long allocations = 0;
long countdown = 0;
bool fired = false;
bool everyLater = false;

}  // namespace TestAllocator

namespace {

void* Allocate(std::size_t size)
{
    using namespace TestAllocator;
    if (fired && everyLater) throw std::bad_alloc();
    if (countdown > 0 && --countdown == 0) {
        fired = true;
        throw std::bad_alloc();
    }
    if (counting) ++allocations;
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
