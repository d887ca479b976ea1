// A buffer for read(2) and write(2) to land in or leave from, starting on a
// page boundary. The kernel copies between the page cache and user memory
// with "rep movsb", which on many x86-64 processors runs up to ten times
// slower when the two addresses differ by 1 to 31 bytes modulo the page
// size: just what a buffer from malloc gives, which for a large block maps
// fresh pages and hands out the address 16 bytes past their start. With
// the buffer on a page and reads of whole pages, the copies line up.
//
// The block is a page larger than asked for and the buffer starts at its
// first page boundary, rather than coming from an aligned allocation.
// glibc serves a large block with fresh pages from mmap until one such
// block has been freed, and from then on from its heap, where the pages
// stay; but it learns the size to switch at from the freed block, which
// for an aligned allocation is a page smaller than what the next one asks
// for, so every aligned buffer of 128 KB would be fresh pages, zeroed and
// faulted in one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace cgdata::posix {

inline constexpr std::size_t kPageAlignment = 4096;

class PageBuffer {
 public:
  // Uninitialised, as every byte is read into before it is looked at.
  explicit PageBuffer(std::size_t size)
      : block_(new char[size + kPageAlignment]),
        data_(block_.get() + (-reinterpret_cast<std::uintptr_t>(block_.get()) & (kPageAlignment - 1))),
        size_(size) {}

  char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<char[]> block_;
  char* data_;
  std::size_t size_;
};

}  // namespace cgdata::posix
