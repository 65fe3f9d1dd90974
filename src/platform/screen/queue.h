// Memory queues: ordered lists of fixed-length entries held in memory, read and written through
// one buffer variable. List boxes show a queue; forms keep save copies in one. Every operation
// sets the platform error register: 0, or 8 when memory (or the test limit) is exhausted, in
// which case the queue is left as it was.
//
// A compact queue (MakeCompact, while empty) keeps each entry without its trailing blanks, so a
// queue of text lines costs each line's own length plus 6 bytes, not the buffer's width: the
// text viewer holds whole files in one. Entry() then returns the entry without those blanks
// and QueueGet pads them back. A compact queue is only appended to, read and freed;
// QueueInsertAt before the end, QueueDelete, QueueAddSorted, QueuePut and QueueSort refuse
// with 33. Its
// byte ceiling counts every byte it holds (blocks and index), so a limit is a real bound on
// its memory, reached as error 8 like an allocation failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text/fields.h"

namespace gw {

// Storage of a queue's entries: past a megabyte each block is mapped from the system and given
// back to it whole when the queue grows past it or is freed, so a list that is read again and
// again keeps no heap of old blocks behind, and the slack of a block's growth costs address
// space only, never resident pages, until entries fill it.
template <class T>
struct EntryAllocator {
  using value_type = T;
  static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;
  EntryAllocator() = default;
  template <class U>
  EntryAllocator(const EntryAllocator<U>&) {}
  T* allocate(std::size_t n);
  void deallocate(T* p, std::size_t n);
  bool operator==(const EntryAllocator&) const { return true; }
};
extern template struct EntryAllocator<unsigned char>;

class MemoryQueue {
 public:
  // buffer: the queue's buffer variable; every entry is buffer.size() bytes. fields describe
  // the entry for QueueAddSorted (field numbers from 1); may be empty.
  explicit MemoryQueue(std::span<unsigned char> buffer, FieldList fields = {});
  template <class T>
  explicit MemoryQueue(T& buffer, FieldList fields = {})
      : MemoryQueue(std::span<unsigned char>(reinterpret_cast<unsigned char*>(&buffer), sizeof(T)),
                    fields) {}

  void QueueAppend();  // buffer becomes the last entry
  // The same, for a caller that knows the buffer holds only blanks past its first `used`
  // bytes (a compact queue then need not look for them).
  void QueueAppendUsed(std::size_t used);
  void QueueInsertAt(std::size_t n);  // buffer becomes entry n (from 1)
  // In the order of the sort fields (field numbers from 1, negative descending); equal entries
  // keep their arrival order. Adding entries that arrive in order costs O(1) each.
  void QueueAddSorted(std::initializer_list<int> sortFields);
  void QueueGet(std::size_t n);     // entry n into the buffer
  void QueueDelete(std::size_t n);  // removes entry n; 33 when none
  void QueuePut();                  // buffer over the entry last read
  std::size_t QueueCount() const;
  void QueueSort();  // by the whole entry's bytes
  void QueueFree();  // remove all entries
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

  // Makes an empty queue compact (see above), holding at most byteLimit bytes in all.
  void MakeCompact(std::size_t byteLimit);
  bool IsCompact() const { return compact_; }
  // The bytes the entries take now (blocks and index of a compact queue).
  std::size_t BytesHeld() const;
  // The length of the longest entry as Entry() returns it (the entry size unless compact).
  std::size_t LongestEntry() const { return compact_ ? longest_ : buffer_.size(); }

 private:
  std::span<unsigned char> buffer_;
  FieldList fields_;
  using Bytes = std::vector<unsigned char, EntryAllocator<unsigned char>>;
  Bytes entries_;
  std::size_t count_ = 0;
  std::size_t lastRead_ = 0;  // from 1; 0: none
  std::size_t limit_ = static_cast<std::size_t>(-1);

  // Compact storage: entries back to back in blocks of kBlockBytes, never across two. A block
  // is mapped with its pages present, so filling it costs one call, not a fault a page. Where
  // the byte ceiling leaves no room for a whole block, the block takes the room there is, so a
  // small ceiling still holds what fits in it.
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  struct BlockFree {
    std::size_t bytes = kBlockBytes;
    void operator()(char* block) const;
  };
  using Block = std::unique_ptr<char[], BlockFree>;
  void appendCompact(std::size_t used);
  bool refuseCompact(const char* operation);
  bool compact_ = false;
  std::size_t byteLimit_ = 0;
  std::vector<Block> blocks_;
  std::size_t blockBytes_ = 0;         // the blocks' bytes together
  std::size_t entryBytes_ = 0;         // the entries' bytes together
  std::size_t blockUsed_ = 0;          // bytes used of the last block
  std::vector<std::uint32_t> starts_;  // block * kBlockBytes + offset
  std::vector<std::uint16_t> lengths_;
  std::size_t longest_ = 0;
};

}  // namespace gw
