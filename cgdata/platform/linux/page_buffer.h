// A buffer for read(2) and write(2) to land in or leave from, starting on a
// page boundary. The kernel copies between the page cache and user memory
// with "rep movsb", which on many x86-64 processors runs up to ten times
// slower when the two addresses differ by 1 to 31 bytes modulo the page
// size: just what a buffer from malloc gives, which for a large block maps
// fresh pages and hands out the address 16 bytes past their start. With
// the buffer on a page and reads of whole pages, the copies line up.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace cgdata::posix {

inline constexpr std::size_t kPageAlignment = 4096;

class PageBuffer {
 public:
  // Uninitialised, as every byte is read into before it is looked at.
  explicit PageBuffer(std::size_t size)
      : data_(static_cast<char*>(::operator new[](size, std::align_val_t{kPageAlignment}))), size_(size) {}

  char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* p) const { ::operator delete[](p, std::align_val_t{kPageAlignment}); }
  };
  std::unique_ptr<char[], Free> data_;
  std::size_t size_;
};

}  // namespace cgdata::posix
