// Memory queues: ordered lists of fixed-length entries held in memory, read and written through
// one buffer variable. List boxes show a queue; forms keep save copies in one. Every operation
// sets the platform error register: 0, or 8 when memory (or the test limit) is exhausted, in
// which case the queue is left as it was.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text/fields.h"

namespace gw {

class MemoryQueue {
 public:
  // buffer: the queue's buffer variable; every entry is buffer.size() bytes. fields describe
  // the entry for QueueAddSorted (field numbers from 1); may be empty.
  explicit MemoryQueue(std::span<unsigned char> buffer, FieldList fields = {});
  template <class T>
  explicit MemoryQueue(T& buffer, FieldList fields = {})
      : MemoryQueue(std::span<unsigned char>(reinterpret_cast<unsigned char*>(&buffer), sizeof(T)),
                    fields) {}

  void QueueAppend();                                   // buffer becomes the last entry
  void QueueInsertAt(std::size_t n);                    // buffer becomes entry n (from 1)
  // In the order of the sort fields (field numbers from 1, negative descending); equal entries
  // keep their arrival order. Adding entries that arrive in order costs O(1) each.
  void QueueAddSorted(std::initializer_list<int> sortFields);
  void QueueGet(std::size_t n);                         // entry n into the buffer
  void QueuePut();                                      // buffer over the entry last read
  std::size_t QueueCount() const;
  void QueueSort();                                     // by the whole entry's bytes
  void QueueFree();                                     // remove all entries
  // Room for this many entries in all, so that adding them allocates nothing more (a queue
  // filled to a known size then holds no slack); 8 when memory is short, the queue unchanged.
  void QueueReserve(std::size_t entries);

  // Read access for list boxes: entry i from 0.
  std::string_view Entry(std::size_t i) const;
  std::size_t EntrySize() const { return buffer_.size(); }
  // The buffer variable, for code that fills a queue on the program's behalf (the list engine).
  std::span<unsigned char> Buffer() const { return buffer_; }

  // Test seam: at most this many entries may be held (the next add fails with 8).
  void SetEntryLimit(std::size_t limit) { limit_ = limit; }

 private:
  std::span<unsigned char> buffer_;
  FieldList fields_;
  std::vector<unsigned char> entries_;
  std::size_t count_ = 0;
  std::size_t lastRead_ = 0;  // from 1; 0: none
  std::size_t limit_ = static_cast<std::size_t>(-1);
};

}  // namespace gw
