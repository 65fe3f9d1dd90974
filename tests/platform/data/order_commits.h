// Files shaped like the shop's ORDERS, ITEM and PRODUCT, a worker that commits orders with
// their lines and their stock bookings over all three until it is killed, and the check that
// every commit happened whole or not at all.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "fixture.h"
#include "platform/data/sqlite_station.h"

namespace gw::datatest {

struct OrderRecord {
  Long NUMBER;
  Long LINES;  // how many ITEM records carry this NUMBER
};
struct ItemRecord {
  Long ORDER;
  Short SEQ;
  Long PRODUCT;
  Short QTY;
};
struct ProductRecord {
  Long NUMBER;
  Long STOCK;  // kStock less every ITEM's QTY of this product
};

inline constexpr FieldDesc kOrderFields[] = {
    {"ORD:NUMBER", 0, FieldType::Long, 4, 0},
    {"ORD:LINES", 4, FieldType::Long, 4, 0},
};
inline constexpr FieldDesc kItemFields[] = {
    {"ITM:ORDER", 0, FieldType::Long, 4, 0},
    {"ITM:SEQ", 4, FieldType::Short, 2, 0},
    {"ITM:PRODUCT", 6, FieldType::Long, 4, 0},
    {"ITM:QTY", 10, FieldType::Short, 2, 0},
};
inline constexpr FieldDesc kProductFields[] = {
    {"PRO:NUMBER", 0, FieldType::Long, 4, 0},
    {"PRO:STOCK", 4, FieldType::Long, 4, 0},
};
inline constexpr std::uint16_t kFirstField[] = {0};
inline constexpr std::uint16_t kOrderSeq[] = {0, 1};
inline constexpr KeyDesc kOrderKeys[] = {{"ORD:NUMBERKEY", 6, kFirstField}};
inline constexpr KeyDesc kItemKeys[] = {{"ITM:ORDERKEY", 6, kOrderSeq}};
inline constexpr KeyDesc kProductKeys[] = {{"PRO:NUMBERKEY", 6, kFirstField}};

inline constexpr int kProducts = 4;
inline constexpr int kStock = 100000;

template <class Record>
struct ShopFile {
  ShopFile(std::string_view name, FieldList fields, std::span<const KeyDesc> keys)
      : decl{name, sizeof(Record), fields, keys,
             std::span<unsigned char>(reinterpret_cast<unsigned char*>(&rec), sizeof rec)} {}
  ShopFile(const ShopFile&) = delete;
  ShopFile& operator=(const ShopFile&) = delete;
  Record rec{};
  FileDecl decl;
};

struct OrderFiles {
  explicit OrderFiles(const std::filesystem::path& dir) : station(dir) {
    station.SetLockWait(std::chrono::milliseconds(2000));
  }
  // Empty when all three open, or what went wrong.
  std::string open() {
    for (const FileDecl* d : {&orders.decl, &items.decl, &products.decl}) {
      station.OpenFile(*d, kOpenShared);
      if (station.ErrorCode() != 0) {
        return "open " + std::string(d->name) + ": " + std::to_string(station.ErrorCode()) + " " +
               station.Error().text;
      }
    }
    return {};
  }
  SqliteStation station;
  ShopFile<OrderRecord> orders{"ORDERS", kOrderFields, kOrderKeys};
  ShopFile<ItemRecord> items{"ITEM", kItemFields, kItemKeys};
  ShopFile<ProductRecord> products{"PRODUCT", kProductFields, kProductKeys};
};

// The three files with eight orders of three lines each.
inline void MakeOrderFiles(const std::filesystem::path& dir) {
  OrderFiles f(dir);
  for (const FileDecl* d : {&f.orders.decl, &f.items.decl, &f.products.decl})
    f.station.CreateFile(*d);
  ASSERT_EQ("", f.open());
  std::map<int, int> booked;
  for (std::int32_t order = 1; order <= 8; ++order) {
    for (std::int16_t seq = 0; seq < 3; ++seq) {
      f.items.rec = {};
      f.items.rec.ORDER = order;
      f.items.rec.SEQ = seq;
      f.items.rec.PRODUCT = 1 + (order + seq) % kProducts;
      f.items.rec.QTY = 2;
      booked[f.items.rec.PRODUCT] += 2;
      f.station.AddRecord(f.items.decl);
    }
    f.orders.rec.NUMBER = order;
    f.orders.rec.LINES = 3;
    f.station.AddRecord(f.orders.decl);
    ASSERT_EQ(0, f.station.ErrorCode());
  }
  for (std::int32_t p = 1; p <= kProducts; ++p) {
    f.products.rec.NUMBER = p;
    f.products.rec.STOCK = kStock - booked[p];
    f.station.AddRecord(f.products.decl);
    ASSERT_EQ(0, f.station.ErrorCode());
  }
}

// Until killed: adds an order with its lines, booking each line's quantity off its product's
// stock, or deletes an order with its lines, giving the stock back; each in one transaction
// over the three files. Writes a byte to `ready` after its first commit.
[[noreturn]] inline void CommitOrders(const std::filesystem::path& dir, unsigned seed, int ready) {
  OrderFiles f(dir);
  if (!f.open().empty()) std::_Exit(3);
  Station& s = f.station;
  std::mt19937 random(seed);
  bool failed = false;
  auto wrote = [&] { failed = failed || s.ErrorCode() != 0; };
  auto book = [&](std::int32_t product, int quantity) {
    f.products.rec.NUMBER = product;
    s.GetByKey(f.products.decl, kProductKeys[0]);
    f.products.rec.STOCK = f.products.rec.STOCK - quantity;
    s.PutRecord(f.products.decl);
    wrote();
  };
  for (;;) {
    std::vector<std::int32_t> numbers;
    s.SetKeyOrder(f.orders.decl, kOrderKeys[0]);
    for (s.NextRecord(f.orders.decl); s.ErrorCode() == 0; s.NextRecord(f.orders.decl))
      numbers.push_back(f.orders.rec.NUMBER);
    s.BeginTransaction(2, {&f.orders.decl, &f.items.decl, &f.products.decl});
    if (s.ErrorCode() != 0) std::_Exit(4);
    if (numbers.size() > 4 && random() % 3 == 0) {
      const std::int32_t gone = numbers[random() % numbers.size()];
      f.items.rec.ORDER = gone;
      ClearVariable(f.items.rec.SEQ, ClearMode::Lowest);
      s.SetKeyValue(f.items.decl, kItemKeys[0]);
      for (s.NextRecord(f.items.decl); s.ErrorCode() == 0 && f.items.rec.ORDER == gone;
           s.NextRecord(f.items.decl)) {
        const std::int32_t product = f.items.rec.PRODUCT;
        const int quantity = f.items.rec.QTY;
        s.DeleteRecord(f.items.decl);
        wrote();
        book(product, -quantity);
      }
      f.orders.rec.NUMBER = gone;
      s.GetByKey(f.orders.decl, kOrderKeys[0]);
      s.DeleteRecord(f.orders.decl);
      wrote();
    } else {
      const std::int32_t fresh = numbers.empty() ? 1 : numbers.back() + 1;
      const int count = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < count; ++i) {
        f.items.rec.ORDER = fresh;
        f.items.rec.SEQ = static_cast<std::int16_t>(i);
        f.items.rec.PRODUCT = 1 + static_cast<std::int32_t>(random() % kProducts);
        f.items.rec.QTY = static_cast<std::int16_t>(1 + random() % 9);
        const std::int32_t product = f.items.rec.PRODUCT;
        const int quantity = f.items.rec.QTY;
        s.AddRecord(f.items.decl);
        wrote();
        book(product, quantity);
      }
      f.orders.rec.NUMBER = fresh;
      f.orders.rec.LINES = count;
      s.AddRecord(f.orders.decl);
      wrote();
    }
    CommitOrEnd(s, failed, ready);
  }
}

// Starts CommitOrders in a child and kills it somewhere among its commits after the first.
// Empty when the child was killed, or why not.
inline std::string KillCommitsMidway(const std::filesystem::path& dir, unsigned seed,
                                     std::mt19937& random) {
  return KillAfterReady([&](int ready) { CommitOrders(dir, seed, ready); },
                        std::chrono::microseconds(1000 + random() % 20000));
}

// What a station on `dir` sees, checked: every order counts exactly the lines that carry its
// number, no line names a missing order, and every product's stock is its first stock less
// the quantities its lines book. Empty when all is well.
inline std::string CheckOrders(const std::filesystem::path& dir) {
  OrderFiles f(dir);
  if (std::string why = f.open(); !why.empty()) return why;
  Station& s = f.station;
  std::map<std::int32_t, int> claimed, counted;
  std::map<std::int32_t, long> booked, stock;
  s.SetKeyOrder(f.orders.decl, kOrderKeys[0]);
  for (s.NextRecord(f.orders.decl); s.ErrorCode() == 0; s.NextRecord(f.orders.decl))
    claimed[f.orders.rec.NUMBER] = f.orders.rec.LINES;
  if (s.ErrorCode() != kErrNoRecord) return "orders: " + std::to_string(s.ErrorCode());
  s.SetKeyOrder(f.items.decl, kItemKeys[0]);
  for (s.NextRecord(f.items.decl); s.ErrorCode() == 0; s.NextRecord(f.items.decl)) {
    ++counted[f.items.rec.ORDER];
    booked[f.items.rec.PRODUCT] += f.items.rec.QTY;
  }
  if (s.ErrorCode() != kErrNoRecord) return "items: " + std::to_string(s.ErrorCode());
  s.SetKeyOrder(f.products.decl, kProductKeys[0]);
  for (s.NextRecord(f.products.decl); s.ErrorCode() == 0; s.NextRecord(f.products.decl))
    stock[f.products.rec.NUMBER] = f.products.rec.STOCK;
  if (s.ErrorCode() != kErrNoRecord) return "products: " + std::to_string(s.ErrorCode());
  for (auto [order, n] : counted)
    if (!claimed.count(order)) return "lines of a missing order " + std::to_string(order);
  for (auto [order, n] : claimed) {
    if (counted[order] != n)
      return "order " + std::to_string(order) + " has " + std::to_string(counted[order]) +
             " of its " + std::to_string(n) + " lines";
  }
  for (std::int32_t p = 1; p <= kProducts; ++p) {
    if (stock[p] + booked[p] != kStock)
      return "product " + std::to_string(p) + " has stock " + std::to_string(stock[p]) + " with " +
             std::to_string(booked[p]) + " booked";
  }
  for (const char* file : {"ORDERS.gwd", "ITEM.gwd", "PRODUCT.gwd"}) {
    const std::string integrity = IntegrityCheck(dir / file);
    if (integrity != "ok") return std::string(file) + ": " + integrity;
  }
  return {};
}

// Whether a super-journal is in `dir`: a commit over several files was under way.
inline bool AnySuperJournal(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("GEARWICK.gwc-mj", 0) == 0) return true;
  return false;
}

}  // namespace gw::datatest
