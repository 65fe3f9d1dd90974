// Memory queues: entries live back to back in one byte vector, so a queue of n entries costs
// n * EntrySize bytes and appending is amortised O(1). Every add first checks the entry limit
// and catches allocation failure, so a failed add leaves the queue exactly as it was.
//
// Error codes set here besides 8:
//   33  the entry named does not exist (QueueGet, QueueInsertAt past the end + 1), or a sort
//       field is not a field of the entry
//   35  QueuePut with no entry read since the last QueueFree
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <compare>
#include <cstring>
#include <new>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/screen/queue.h"
#include "platform/text/number.h"

namespace gw {
namespace {

std::int64_t loadInteger(const unsigned char* at, FieldType type) {
  switch (type) {
    case FieldType::Byte:
      return at[0];
    case FieldType::Short: {
      Short s;
      std::memcpy(s.b, at, 2);
      return static_cast<std::int16_t>(s);
    }
    case FieldType::Long: {
      Long l;
      std::memcpy(l.b, at, 4);
      return static_cast<std::int32_t>(l);
    }
    default:
      return 0;
  }
}

std::strong_ordering compareField(const unsigned char* a, const unsigned char* b,
                                  const FieldDesc& field) {
  const unsigned char* fa = a + field.offset;
  const unsigned char* fb = b + field.offset;
  switch (field.type) {
    case FieldType::Text:
      return std::memcmp(fa, fb, field.size) <=> 0;
    case FieldType::Byte:
    case FieldType::Short:
    case FieldType::Long:
      return loadInteger(fa, field.type) <=> loadInteger(fb, field.type);
    case FieldType::Packed: {
      // Bytes that are not a packed decimal compare as zero, as the typed form reads them.
      Number x = LoadDecimal({fa, field.size}, field.decimals).value_or(Number());
      Number y = LoadDecimal({fb, field.size}, field.decimals).value_or(Number());
      return x <=> y;
    }
  }
  return std::strong_ordering::equal;
}

struct SortKey {
  const FieldDesc* field;
  bool descending;
};

std::strong_ordering compareEntries(const unsigned char* a, const unsigned char* b,
                                    const std::vector<SortKey>& keys) {
  for (const SortKey& k : keys) {
    auto c = compareField(a, b, *k.field);
    if (c != 0) return k.descending ? 0 <=> c : c;
  }
  return std::strong_ordering::equal;
}

}  // namespace

template <class T>
T* EntryAllocator<T>::allocate(std::size_t n) {
  if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
  const std::size_t bytes = n * sizeof(T);
  if (bytes < kMappedFrom) return static_cast<T*>(::operator new(bytes));
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return static_cast<T*>(p);
}

template <class T>
void EntryAllocator<T>::deallocate(T* p, std::size_t n) {
  const std::size_t bytes = n * sizeof(T);
  if (bytes < kMappedFrom) {
    ::operator delete(p);
  } else {
    ::munmap(p, bytes);
  }
}

template struct EntryAllocator<unsigned char>;

MemoryQueue::MemoryQueue(std::span<unsigned char> buffer, FieldList fields)
    : buffer_(buffer), fields_(fields) {}

std::size_t MemoryQueue::QueueCount() const {
  return count_;
}

std::string_view MemoryQueue::Entry(std::size_t i) const {
  if (i >= count_) return {};
  if (compact_) {
    const std::uint32_t at = starts_[i];
    return {blocks_[at / kBlockBytes].get() + at % kBlockBytes, lengths_[i]};
  }
  return {reinterpret_cast<const char*>(entries_.data()) + i * buffer_.size(), buffer_.size()};
}

void MemoryQueue::QueueAppend() {
  QueueInsertAt(count_ + 1);
}

void MemoryQueue::QueueAppendUsed(std::size_t used) {
  if (!compact_) return QueueInsertAt(count_ + 1);
  appendCompact(std::min(used, buffer_.size()));
}

void MemoryQueue::QueueInsertAt(std::size_t n) {
  if (compact_ && n == count_ + 1) return appendCompact(buffer_.size());
  if (compact_ && n != 0 && n <= count_) {
    refuseCompact("inserted into");
    return;
  }
  if (n == 0 || n > count_ + 1) {
    SetError(kErrNoRecord, "Cannot add queue entry " + std::to_string(n) + ": the queue holds " +
                               std::to_string(count_));
    return;
  }
  if (count_ >= limit_) {
    SetError(kErrMemory);
    return;
  }
  const std::size_t size = buffer_.size();
  try {
    // Inserting at the end keeps the amortised growth of the vector; in the middle it shifts
    // the entries after n. Both give the strong guarantee for plain bytes.
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>((n - 1) * size), buffer_.begin(),
                    buffer_.end());
  } catch (const std::bad_alloc&) {
    SetError(kErrMemory);
    return;
  } catch (const std::length_error&) {
    SetError(kErrMemory);
    return;
  }
  ++count_;
  // The entry last read keeps being the one QueuePut writes, wherever it moved.
  if (lastRead_ >= n) ++lastRead_;
  ClearError();
}

void MemoryQueue::QueueAddSorted(std::initializer_list<int> sortFields) {
  if (refuseCompact("sorted into")) return;
  std::vector<SortKey> keys;
  keys.reserve(sortFields.size());
  for (int f : sortFields) {
    std::size_t index = static_cast<std::size_t>(f < 0 ? -static_cast<long>(f) : f);
    if (index == 0 || index > fields_.size() ||
        std::size_t{fields_[index - 1].offset} + fields_[index - 1].size > buffer_.size()) {
      SetError(kErrNoRecord, "Sort field " + std::to_string(f) + " is not a field of the queue");
      return;
    }
    keys.push_back({&fields_[index - 1], f < 0});
  }
  const std::size_t size = buffer_.size();
  const unsigned char* item = buffer_.data();
  auto entryAt = [&](std::size_t i) { return entries_.data() + i * size; };

  // Entries that arrive in order go to the end after one comparison; an equal entry goes after
  // its equals so that arrival order is kept.
  if (count_ == 0 || compareEntries(item, entryAt(count_ - 1), keys) >= 0) {
    QueueInsertAt(count_ + 1);
    return;
  }
  std::size_t lo = 0;
  std::size_t hi = count_ - 1;  // the last entry is known to sort after the item
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (compareEntries(item, entryAt(mid), keys) < 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  QueueInsertAt(lo + 1);
}

void MemoryQueue::QueueGet(std::size_t n) {
  if (n == 0 || n > count_) {
    SetError(kErrNoRecord, "Queue entry " + std::to_string(n) +
                               " does not exist: the queue holds " + std::to_string(count_));
    return;
  }
  const std::size_t size = buffer_.size();
  if (compact_) {
    std::string_view e = Entry(n - 1);
    std::memcpy(buffer_.data(), e.data(), e.size());
    std::memset(buffer_.data() + e.size(), ' ', size - e.size());
  } else if (size != 0) {
    std::memcpy(buffer_.data(), entries_.data() + (n - 1) * size, size);
  }
  lastRead_ = n;
  ClearError();
}

void MemoryQueue::QueueDelete(std::size_t n) {
  if (refuseCompact("deleted from")) return;
  if (n == 0 || n > count_) {
    SetError(kErrNoRecord, "Queue entry " + std::to_string(n) +
                               " does not exist: the queue holds " + std::to_string(count_));
    return;
  }
  const std::size_t size = buffer_.size();
  const auto at = entries_.begin() + static_cast<std::ptrdiff_t>((n - 1) * size);
  entries_.erase(at, at + static_cast<std::ptrdiff_t>(size));
  --count_;
  // The entry last read keeps being the one QueuePut writes; deleted, there is none.
  if (lastRead_ == n) {
    lastRead_ = 0;
  } else if (lastRead_ > n) {
    --lastRead_;
  }
  ClearError();
}

void MemoryQueue::QueuePut() {
  if (refuseCompact("changed")) return;
  if (lastRead_ == 0 || lastRead_ > count_) {
    SetError(kErrNoCurrent, "No queue entry has been read to write back");
    return;
  }
  const std::size_t size = buffer_.size();
  if (size != 0) std::memcpy(entries_.data() + (lastRead_ - 1) * size, buffer_.data(), size);
  ClearError();
}

void MemoryQueue::QueueSort() {
  if (refuseCompact("sorted")) return;
  const std::size_t size = buffer_.size();
  try {
    std::vector<std::size_t> order(count_);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return std::memcmp(entries_.data() + a * size, entries_.data() + b * size, size) < 0;
    });
    Bytes sorted(entries_.size());
    std::size_t newLastRead = lastRead_;
    for (std::size_t i = 0; i < count_; ++i) {
      if (size != 0) std::memcpy(sorted.data() + i * size, entries_.data() + order[i] * size, size);
      if (order[i] + 1 == lastRead_) newLastRead = i + 1;
    }
    entries_.swap(sorted);
    lastRead_ = newLastRead;
  } catch (const std::bad_alloc&) {
    SetError(kErrMemory);
    return;
  }
  ClearError();
}

void MemoryQueue::QueueReserve(std::size_t entries) {
  const std::size_t size = buffer_.size();
  if (compact_) return ClearError();  // the blocks come as the entries do
  try {
    if (size != 0 && entries > entries_.max_size() / size) throw std::length_error("reserve");
    entries_.reserve(entries * size);
  } catch (const std::bad_alloc&) {
    SetError(kErrMemory);
    return;
  } catch (const std::length_error&) {
    SetError(kErrMemory);
    return;
  }
  ClearError();
}

void MemoryQueue::QueueFree() {
  // Releases the memory too, not only the entries: the viewer frees a large file's lines.
  Bytes().swap(entries_);
  std::vector<Block>().swap(blocks_);
  blockBytes_ = 0;
  entryBytes_ = 0;
  std::vector<std::uint32_t>().swap(starts_);
  std::vector<std::uint16_t>().swap(lengths_);
  blockUsed_ = 0;
  longest_ = 0;
  count_ = 0;
  lastRead_ = 0;
  ClearError();
}

void MemoryQueue::BlockFree::operator()(char* block) const {
  ::munmap(block, bytes);
}

void MemoryQueue::MakeCompact(std::size_t byteLimit) {
  if (count_ != 0 || buffer_.size() > kBlockBytes || buffer_.size() > 0xFFFF) {
    SetError(kErrNoRecord, "Only an empty queue of short entries can be made compact");
    return;
  }
  compact_ = true;
  byteLimit_ = byteLimit;
  ClearError();
}

std::size_t MemoryQueue::BytesHeld() const {
  if (!compact_) return entries_.capacity();
  return blockBytes_ + blocks_.capacity() * sizeof(blocks_[0]) +
         starts_.capacity() * sizeof(starts_[0]) + lengths_.capacity() * sizeof(lengths_[0]);
}

bool MemoryQueue::refuseCompact(const char* operation) {
  if (!compact_) return false;
  SetError(kErrNoRecord, std::string("A compact queue cannot be ") + operation);
  return true;
}

void MemoryQueue::appendCompact(std::size_t used) {
  // Trailing blanks by eight at a time: a text line is mostly blanks past its end.
  std::size_t length = used;
  constexpr std::uint64_t kBlanks = 0x2020202020202020ull;
  while (length >= 8) {
    std::uint64_t word;
    std::memcpy(&word, buffer_.data() + length - 8, 8);
    if (word != kBlanks) break;
    length -= 8;
  }
  while (length > 0 && buffer_[length - 1] == ' ') --length;
  if (count_ >= limit_) return SetError(kErrMemory);
  const bool newBlock = blocks_.empty() || blockUsed_ + length > blocks_.back().get_deleter().bytes;
  // What this entry may add: the index growing as vectors do (to twice its size), and a block.
  std::size_t growth = 0;
  if (starts_.size() == starts_.capacity())
    growth += std::max<std::size_t>(starts_.capacity(), 16) * (sizeof(starts_[0]) + sizeof(lengths_[0]));
  std::size_t blockSize = kBlockBytes;
  if (newBlock) {
    growth += blocks_.size() == blocks_.capacity() ? sizeof(Block) : 0;
    std::size_t room = byteLimit_ - std::min(byteLimit_, BytesHeld() + growth);
    if (room < kBlockBytes) {
      // A block that takes the last of the room leaves the index its share: entries of the
      // average length so far, each with its index bytes, twice over for the vectors' growth.
      constexpr std::size_t kIndexBytes = 2 * (sizeof(starts_[0]) + sizeof(lengths_[0]));
      constexpr std::size_t kFewestBytes = 32;  // before the first entry: a short line's
      const std::size_t average =
          std::max(kFewestBytes, count_ == 0 ? length : entryBytes_ / count_);
      room = room / (average + kIndexBytes) * average;
    }
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    blockSize = std::min(kBlockBytes, room / page * page);
    if (blockSize < std::max<std::size_t>(length, 1)) return SetError(kErrMemory);
    growth += blockSize;
  }
  constexpr std::size_t kMaxBlocks = (std::size_t{1} << 32) / kBlockBytes;
  if (BytesHeld() + growth > byteLimit_ || (newBlock && blocks_.size() >= kMaxBlocks))
    return SetError(kErrMemory);
  try {
    if (starts_.size() == starts_.capacity()) {
      // Grown together, so a failure between the two cannot leave them of different lengths.
      const std::size_t room = std::max<std::size_t>(starts_.capacity() * 2, 16);
      starts_.reserve(room);
      lengths_.reserve(room);
    }
    if (newBlock) {
      blocks_.reserve(blocks_.size() + 1);
      void* block = ::mmap(nullptr, blockSize, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
      if (block == MAP_FAILED) throw std::bad_alloc();
      blocks_.emplace_back(static_cast<char*>(block), BlockFree{blockSize});
      blockBytes_ += blockSize;
      blockUsed_ = 0;
    }
  } catch (const std::bad_alloc&) {
    return SetError(kErrMemory);
  }
  char* at = blocks_.back().get() + blockUsed_;
  if (length != 0) std::memcpy(at, buffer_.data(), length);
  starts_.push_back(static_cast<std::uint32_t>((blocks_.size() - 1) * kBlockBytes + blockUsed_));
  lengths_.push_back(static_cast<std::uint16_t>(length));
  blockUsed_ += length;
  entryBytes_ += length;
  longest_ = std::max(longest_, length);
  ++count_;
  ClearError();
}

}  // namespace gw
