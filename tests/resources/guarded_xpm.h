// Copies of XPM arrays laid out so that reading one byte past any string's NUL, or one entry
// past the array's last, touches memory that is not readable and the test dies on the spot.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fennimaw_test {

class GuardedXpm {
 public:
  // `entries` may hold nullptr, which is copied as a null entry.
  explicit GuardedXpm(const std::vector<const char*>& entries) {
    std::vector<const char*> copies;
    for (const char* entry : entries) {
      if (entry == nullptr) {
        copies.push_back(nullptr);
        continue;
      }
      const std::size_t size = std::strlen(entry) + 1;
      char* copy = static_cast<char*>(Place(size));
      std::memcpy(copy, entry, size);
      copies.push_back(copy);
    }
    const std::size_t bytes = copies.size() * sizeof(const char*);
    array_ = static_cast<const char**>(Place(bytes == 0 ? sizeof(const char*) : bytes));
    if (bytes != 0) std::memcpy(array_, copies.data(), bytes);
  }

  // A copy of the first `count` entries of a compiled-in array.
  static GuardedXpm FromArray(const char* const* xpm, std::size_t count) {
    return GuardedXpm(std::vector<const char*>(xpm, xpm + count));
  }

  GuardedXpm(GuardedXpm&& other) noexcept
      : array_(std::exchange(other.array_, nullptr)), maps_(std::move(other.maps_)) {}
  GuardedXpm(const GuardedXpm&) = delete;
  GuardedXpm& operator=(const GuardedXpm&) = delete;
  ~GuardedXpm() {
    for (const auto& [base, length] : maps_) munmap(base, length);
  }

  const char* const* get() const { return array_; }

 private:
  // `size` bytes that end exactly where an unreadable page begins.
  void* Place(std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t data_pages = (size + page - 1) / page;
    const std::size_t length = (data_pages + 1) * page;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    maps_.emplace_back(base, length);
    char* guard = static_cast<char*>(base) + data_pages * page;
    mprotect(guard, page, PROT_NONE);
    return guard - size;
  }

  const char** array_ = nullptr;
  std::vector<std::pair<void*, std::size_t>> maps_;
};

}  // namespace fennimaw_test
