// The orders built in memory and kept up to date on write, and seek.
#include <algorithm>

#include "xbase/table_impl.h"
#include "xbase/text.h"

namespace xbase {

using namespace detail;

// ---------------------------------------------------------------- orders

void Table::add_order(const std::string& name, KeyFn key) {
  require_open();
  auto o = std::make_unique<Order>();
  // The name is folded to upper case here and again in each lookup, so "byname" and "BYNAME" are
  // one order.
  o->name = upper_ascii(name);
  o->key = std::move(key);
  for (auto& existing : orders_) {
    if (existing->name == o->name) {
      // A second order under a known name takes the old one's slot and drops its entries. Nothing
      // is read yet: the new order starts with generation ~0, which makes ensure_order build it at
      // first use.
      existing = std::move(o);
      return;
    }
  }
  orders_.push_back(std::move(o));
}

void Table::add_field_order(const std::string& name, std::string_view field) {
  // The field is looked up once, and the key function keeps only its index, so a wrong name fails
  // here and not in the middle of a later scan.
  const int idx = require_field(field);
  add_order(name, [idx](const Table& t) { return t.text(idx); });
}

void Table::add_field_order(const std::string& name, std::string_view field, OrderEntries entries) {
  add_field_order(name, field);
  const std::string up = upper_ascii(name);
  for (auto& o : orders_) {
    if (o->name != up) continue;
    // The entries are taken as given, neither sorted nor checked. They must be sorted by key, then
    // record number, and cover the rows now in the file, because the stamps below make
    // ensure_order accept them without a scan.
    o->entries = std::move(entries);
    o->count = header_count_for_read();
    o->generation = file_->generation;
    known_count_ = o->count;
  }
}

Table::OrderEntries Table::order_entries(std::string_view name) {
  require_open();
  const std::string up = upper_ascii(name);
  for (auto& o : orders_) {
    if (o->name != up) continue;
    // Brought up to date first, so the copy handed out matches the file as this station sees it.
    ensure_order(*o);
    OrderEntries out;
    out.reserve(o->entries.capacity());  // the room for appends goes along
    out.assign(o->entries.begin(), o->entries.end());
    return out;
  }
  fail(Error::Kind::Usage, "no such order: " + std::string(name));
}

void Table::set_order(std::string_view name) {
  require_open();
  std::string up = upper_ascii(name);
  // An empty name turns ordering off: active_order then returns null and copy_to falls back to
  // file order.
  if (up.empty()) {
    order_name_.clear();
    order_pos_ = -1;
    return;
  }
  for (auto& o : orders_) {
    if (o->name == up) {
      order_name_ = up;
      ensure_order(*o);
      // At the end of the file there is no current row to find, so the position is -1.
      order_pos_ = eof_ ? -1 : position_in(*o);
      return;
    }
  }
  fail(Error::Kind::Usage, "no such order: " + std::string(name));
}

std::vector<std::uint32_t> Table::order_recnos(std::string_view name) {
  require_open();
  const std::string up = upper_ascii(name);
  for (auto& o : orders_) {
    if (o->name != up) continue;
    ensure_order(*o);
    std::vector<std::uint32_t> out;
    out.reserve(o->entries.size());
    // Deleted rows are in the list too, since ensure_order takes them in whatever the session
    // shows.
    for (const auto& e : o->entries) out.push_back(e.second);
    return out;
  }
  fail(Error::Kind::Usage, "no such order: " + std::string(name));
}

bool Table::order_current(std::string_view name) {
  require_open();
  const std::string up = upper_ascii(name);
  for (auto& o : orders_) {
    // The same two tests as in ensure_order, but without the rebuild, so a caller can learn
    // whether using the order would cost a scan.
    if (o->name == up)
      return o->generation == file_->generation && o->count == header_count_for_read();
  }
  fail(Error::Kind::Usage, "no such order: " + std::string(name));
}

void Table::reindex() {
  // Each order is only marked stale. The active one is rebuilt just below, the rest when they are
  // next used.
  for (auto& o : orders_) o->generation = ~0ull;
  if (Order* o = active_order()) {
    if (!eof_) order_pos_ = position_in(*o);
  }
}

void Table::ensure_order(Order& o) {
  // Rebuilt when this station wrote the file or the row count changed (another station appended).
  std::uint32_t count = header_count_for_read();
  // Built at generation 5 with 100 rows, an order is rebuilt once this session writes (generation
  // 6) or once another station's append makes the count 103. A row another station rewrites in
  // place changes neither number.
  if (o.generation == file_->generation && o.count == count) return;
  o.entries.clear();
  // For 3200 rows this reserves 3200 + 100 + 16 = 3316 entries, so small appends need not move the
  // whole vector.
  o.entries.reserve(count + count / 32 + 16);  // room for the rows this table appends
  {
    // Deleted rows go in as well. seek and copy_to test visible() row by row, so the entries stay
    // usable when the session's deleted setting changes.
    DeletedGuard all(*session_, true);
    scan([&](const Table& t) { o.entries.emplace_back(o.key(t), t.recno()); });
  }
  // Pairs compare by key, then by record number, so equal keys stay in file order. The binary
  // searches in seek, position_in and the write updates rely on exactly this sorting.
  std::stable_sort(o.entries.begin(), o.entries.end());
  o.generation = file_->generation;
  // This is the count read before the scan. If another station appends meanwhile, the next check
  // sees a different count and builds again.
  o.count = count;
  known_count_ = count;
}

Table::Order* Table::active_order() {
  if (order_name_.empty()) return nullptr;
  for (auto& o : orders_) {
    if (o->name == order_name_) {
      const std::uint64_t gen = o->generation;
      ensure_order(*o);
      if (gen != o->generation && !eof_) order_pos_ = position_in(*o);
      return o.get();
    }
  }
  return nullptr;
}

bool Table::seek(std::string_view key) {
  require_open();
  Order* o = active_order();
  if (!o) fail(Error::Kind::Usage, "seek needs an order");
  bof_ = false;
  // Finds the first entry whose key is not below the wanted one, by plain byte comparison; xb_eq
  // then decides in the loop how far the matches run.
  auto it = std::lower_bound(o->entries.begin(), o->entries.end(), key,
                             [](const std::pair<std::string, std::uint32_t>& e,
                                std::string_view k) { return std::string_view(e.first) < k; });
  for (; it != o->entries.end() && xb_eq(it->first, key); ++it) {
    // An entry holds no deletion flag, so the row itself must be read before visible() can judge
    // it. Hidden rows are passed over and the next match is tried.
    load_row(it->second);
    if (visible()) {
      order_pos_ = int(it - o->entries.begin());
      return true;
    }
  }
  // With no visible match the table stands at the end of the file, not on the last row tried.
  set_eof();
  return false;
}

// The counter belongs to the shared file, so orders of other tables open on the same file in this
// session go stale as well.
void Table::touch_orders() { ++file_->generation; }

int Table::position_in(const Order& o) const {
  // The current row's key finds its entry at once; a row another station changed since the order
  // was built sits under its old key, and is looked for row by row.
  using Entry = std::pair<std::string, std::uint32_t>;
  const auto& e = o.entries;
  const Entry mine(o.key(*this), recno_);
  const auto at = std::lower_bound(e.begin(), e.end(), mine);
  // Record numbers are unique, so at most one entry equals the pair; lower_bound alone could land
  // on a neighbour.
  if (at != e.end() && *at == mine) return int(at - e.begin());
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (e[i].second == recno_) return int(i);
  }
  return -1;
}

// Call this after the row has been loaded under its lock and before the write. The old key is
// taken from the current row, and the write raises the generation, after which no order would pass
// the test below.
std::vector<Table::KeptOrder> Table::orders_before_write(bool with_keys) {
  std::vector<KeptOrder> kept;
  for (auto& o : orders_) {
    // Up to date: built since this process last wrote the file. A row count another station
    // changed is still caught by ensure_order, since the count is left as it was.
    if (o->generation != file_->generation) continue;
    // An append has no earlier row, so it asks for no keys and gets empty strings.
    kept.push_back({o.get(), with_keys ? o->key(*this) : std::string()});
  }
  return kept;
}

// Expects row_ to hold the new bytes already. An order that gets through is moved to the new
// generation and saves a full rebuild; one skipped here keeps its old stamp.
void Table::orders_after_write(const std::vector<KeptOrder>& kept) {
  using Entry = std::pair<std::string, std::uint32_t>;
  for (const KeptOrder& k : kept) {
    Order& o = *k.order;
    auto& e = o.entries;
    // The old key and record number together locate the entry. It is absent if another station had
    // changed the row since the order was built.
    auto at = std::lower_bound(e.begin(), e.end(), Entry(k.old_key, recno_));
    if (at == e.end() || at->first != k.old_key || at->second != recno_) continue;  // rebuilt
    Entry moved(o.key(*this), recno_);
    if (moved.first != k.old_key) {
      // Erased first, so the insert position is searched in the shortened list. With (A,1) (C,2)
      // (D,3), giving row 2 the key E leaves (A,1) (D,3), and (E,2) goes to the end.
      e.erase(at);
      e.insert(std::lower_bound(e.begin(), e.end(), moved), std::move(moved));
    }
    o.generation = file_->generation;
    if (o.name == order_name_) {
      const Entry mine(o.key(*this), recno_);
      order_pos_ = int(std::lower_bound(e.begin(), e.end(), mine) - e.begin());
    }
  }
}

void Table::orders_after_append(const std::vector<KeptOrder>& kept, std::string_view rows,
                                std::uint32_t first) {
  if (kept.empty()) return;
  const std::size_t length = std::size_t(record_length_);
  // append_rows has already made the last new row current; it is saved here because the loop uses
  // row_ and recno_ for each new row in turn.
  const std::string last = row_;
  const std::uint32_t last_recno = recno_;
  for (std::size_t i = 0; i * length < rows.size(); ++i) {
    // The key functions read the current row.
    row_.assign(rows.substr(i * length, length));
    // With first = 101 and three rows, the numbers run 101, 102, 103.
    recno_ = first + std::uint32_t(i);
    for (const KeptOrder& k : kept) {
      // The new row's number is above every other, so it goes after the rows of its key.
      auto& e = k.order->entries;
      std::pair<std::string, std::uint32_t> entry(k.order->key(*this), recno_);
      const auto at = std::upper_bound(e.begin(), e.end(), entry);
      e.insert(at, std::move(entry));
    }
  }
  row_ = last;
  recno_ = last_recno;
  for (const KeptOrder& k : kept) {
    k.order->generation = file_->generation;
    // known_count_ must already include the new rows, as append_rows sees to. Both stamps have to
    // match, or ensure_order would rebuild what was just updated.
    k.order->count = known_count_;
  }
}

}  // namespace xbase
