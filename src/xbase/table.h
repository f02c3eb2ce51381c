#pragma once
// One open dBase table (.DBF) with its own record pointer. Every read of a row comes from the file
// when the pointer moves there, and every write goes to the file at once under a lock, so two
// stations on one network folder see each other's changes on their next read.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "xbase/date.h"
#include "xbase/decimal.h"
#include "xbase/error.h"

namespace xbase {

// The field types of a dBase III table. Memo fields are not among them: their text lies in a
// second file (.DBT, .FPT) that the engine does not share or lock, so such tables are refused at
// open rather than read as block numbers.
enum class FieldType : char {
  Character = 'C',
  Numeric = 'N',
  Date = 'D',
  Logical = 'L',
};

struct FieldDef {
  std::string name;  // up to 10 ASCII characters, stored upper case
  FieldType type = FieldType::Character;
  int length = 1;
  int decimals = 0;
};
using Structure = std::vector<FieldDef>;

inline FieldDef C(std::string name, int length) {
  return {std::move(name), FieldType::Character, length, 0};
}
inline FieldDef N(std::string name, int length, int decimals = 0) {
  return {std::move(name), FieldType::Numeric, length, decimals};
}
inline FieldDef D(std::string name) { return {std::move(name), FieldType::Date, 8, 0}; }
inline FieldDef L(std::string name) { return {std::move(name), FieldType::Logical, 1, 0}; }

// A value to store. Texts are CP949 bytes (convert UTF-8 with xbase::cp949 first); they are
// blank-padded or cut to the field's width at a whole character. Numbers are rounded half up to the
// field's decimals and written as asterisks when too wide.
class Value {
 public:
  using Variant = std::variant<std::string, Decimal, Date, bool>;
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(Decimal d) : v_(d) {}
  Value(int n) : v_(Decimal::from_int(n)) {}
  Value(long n) : v_(Decimal::from_int(n)) {}
  Value(long long n) : v_(Decimal::from_int(n)) {}
  Value(unsigned n) : v_(Decimal::from_int(n)) {}
  Value(Date d) : v_(d) {}
  Value(bool b) : v_(b) {}
  const Variant& get() const { return v_; }

 private:
  Variant v_;
};
using Assignments = std::vector<std::pair<std::string, Value>>;

enum class Mode { Shared, Exclusive };

class SharedFile;  // one open file description per file and session (table_impl.h)

// What a reader of a table should know although the table is read on: a code page other than
// CP949, rows the file does not hold whole, a value that cannot be read. Given to the session's
// sink at most once per kind, file and open of the file (and once per field for values), so a
// loop over a damaged table calls it a few times, not at every row.
struct Notice {
  enum class Kind {
    CodePage,   // the header names a code page other than CP949; read as CP949 all the same
    ShortFile,  // the header counts rows the file does not hold whole; those are not read
    BadDate,    // a date field holds no date (e.g. 20271340); read as no date
    TooWide,    // a number written does not fit its field; stored as asterisks
  };
  Kind kind;
  std::string file;
  std::uint32_t recno = 0;  // 0 when no row is concerned
  std::string field;
  std::string message;  // Korean, UTF-8
};

// The station's context for the engine: the deleted-rows switch that governs every table of the
// station, the lock retry policy, and the open files shared by the station's tables.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // false (the normal state): rows marked deleted are skipped by every move, search, count, sum,
  // copy and query except go(n).
  bool show_deleted() const { return show_deleted_; }
  void set_show_deleted(bool show) { show_deleted_ = show; }

  int lock_tries = 1000;
  std::chrono::microseconds lock_pause{2000};
  // Where notices go; none: they are dropped. The floor above supplies it (the day log).
  std::function<void(const Notice&)> on_notice;
  void notify(const Notice& n) const {
    if (on_notice) on_notice(n);
  }

  // Internal: the registry of open files.
  std::shared_ptr<SharedFile> acquire(const std::string& path, Mode mode);

 private:
  bool show_deleted_ = false;
  std::vector<std::weak_ptr<SharedFile>> files_;
};

// Sets the deleted-rows switch for a scope and restores the previous state.
class DeletedGuard {
 public:
  DeletedGuard(Session& s, bool show) : s_(s), old_(s.show_deleted()) { s.set_show_deleted(show); }
  ~DeletedGuard() { s_.set_show_deleted(old_); }
  DeletedGuard(const DeletedGuard&) = delete;
  DeletedGuard& operator=(const DeletedGuard&) = delete;

 private:
  Session& s_;
  bool old_;
};

class Table;

// Held locks. Locks are counted per file within a session, so two work areas over one file never
// block each other and releasing one holder keeps the other's lock.
class Lock {
 public:
  Lock() = default;
  Lock(Lock&& o) noexcept;
  Lock& operator=(Lock&& o) noexcept;
  ~Lock();
  void release();
  bool held() const { return file_ != nullptr; }

 private:
  friend class Table;
  Lock(std::shared_ptr<SharedFile> f, std::uint64_t slot) : file_(std::move(f)), slot_(slot) {}
  std::shared_ptr<SharedFile> file_;
  std::uint64_t slot_ = 0;
};

struct CreateOptions {
  unsigned char code_page = 0x79;  // CP949 (0x4E means the same and is kept when found)
  unsigned char version = 0x03;
};

class Table {
 public:
  using Pred = std::function<bool(const Table&)>;
  using KeyFn = std::function<std::string(const Table&)>;
  using OrderEntries = std::vector<std::pair<std::string, std::uint32_t>>;  // by key, then recno

  // Writes a new empty table (overwriting any file of that name, as the system does).
  static void create(const std::string& path, const Structure& fields, CreateOptions opt = {});
  // Opens a table. Exclusive is refused while any other holder has the file open, and a shared
  // open is refused while another holder has it exclusively (Error::InUse).
  static Table open(Session& session, const std::string& path, Mode mode = Mode::Shared);

  Table();
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  ~Table();
  void close();
  bool is_open() const { return file_ != nullptr; }
  // Opened shared from a file this station may not write (a read-only share or file): every
  // write is refused.
  bool read_only() const;

  const std::string& path() const;
  Mode mode() const { return mode_; }
  Session& session() const { return *session_; }
  const Structure& fields() const { return fields_; }
  int field_count() const { return static_cast<int>(fields_.size()); }
  int field_index(std::string_view name) const;  // case-insensitive; -1 when absent
  bool has_field(std::string_view name) const { return field_index(name) >= 0; }
  unsigned char code_page() const { return code_page_; }
  int record_length() const { return record_length_; }

  // --- the record pointer
  // Rows in the file, deleted ones included; re-reads the header (copes with a count that lags
  // the file size while another station appends).
  std::uint32_t reccount();
  std::uint32_t recno() const { return recno_; }  // reccount()+1 at the end
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  void go(std::uint32_t n);  // reaches deleted rows too; past the end gives eof
  void go_top();
  void go_bottom();
  void skip(long n = 1);
  void refresh();  // re-read the current row
  bool deleted() const;

  // --- reads of the current row (blank values at eof)
  std::string text(std::string_view field) const;  // stored bytes, blank-padded
  std::string text(int index) const;
  std::string trimmed(std::string_view field) const;  // trailing and leading blanks removed
  Decimal num(std::string_view field) const;          // asterisks give an overflow Decimal
  Decimal num(int index) const {
    const std::string_view bytes = view(index);
    if (fields_[static_cast<std::size_t>(index)].type != FieldType::Numeric) not_a_number(index);
    return Decimal::parse_field(bytes);
  }
  long long integer(std::string_view field) const;  // whole part; 0 for blank or overflow
  long long integer(int index) const;
  Date date(std::string_view field) const;  // empty Date for blank or garbage
  Date date(int index) const;
  bool logical(std::string_view field) const;  // T t Y y are true
  bool logical(int index) const;
  std::string trimmed(int index) const;
  std::string raw_record() const;  // deletion flag + every field's bytes
  // The stored bytes of a field of the current row, without a copy: valid until the pointer
  // moves or the row is written. Bytes as stored (a NUL pad stays a NUL).
  std::string_view view(int index) const {
    if (static_cast<unsigned>(index) >= offsets_.size()) bad_field();  // as many as fields_
    return {row_.data() + offsets_[static_cast<std::size_t>(index)],
            static_cast<std::size_t>(fields_[static_cast<std::size_t>(index)].length)};
  }

  // --- writes (each one record write under the record lock; the pointer stays)
  void replace(std::string_view field, const Value& v);
  void replace(std::initializer_list<std::pair<std::string_view, Value>> values);
  void replace(const Assignments& values);
  void write_raw_record(const std::string& bytes);  // the whole row, as raw_record() gives it
  // Appends under the header lock and makes the new row current; returns its number.
  std::uint32_t append_blank();
  std::uint32_t append(const Assignments& values);  // blank row filled in the same write
  std::uint32_t append_raw(const std::string& bytes);
  // Appends whole rows (a multiple of the record length) in one write under one header lock;
  // the last one becomes current. Returns the number of the first; a table full of rows written
  // one by one reads the same.
  std::uint32_t append_rows(std::string_view rows);
  void delete_();  // marks the current row
  void recall();
  void zap();  // exclusive only: removes every row

  // --- locks
  Lock lock_header();  // appends and new unique numbers
  Lock lock_record(std::uint32_t n);
  Lock lock_file_shared();  // a reading command over the whole table

  // --- commands over the table; count, sum and copy_to keep the record pointer where it was
  std::uint32_t count(const Pred& pred = {});
  Decimal sum(std::string_view field, const Pred& pred = {});
  // Moves to the first visible row (in the current order) from the top that satisfies pred.
  bool locate(const Pred& pred);
  bool continue_locate();
  // Writes the visible rows that satisfy pred into a new table with the given fields (all when
  // empty), in the current order. With the deleted rows shown, no filter and no order, every row
  // keeps its record number (and its deletion mark).
  void copy_to(const std::string& path, const Pred& pred = {},
               const std::vector<std::string>& fields = {});
  // Calls fn for every visible row satisfying pred, in physical order, reading in large blocks
  // under a shared lock. The pointer is on the row during fn and restored afterwards.
  void scan(const std::function<void(const Table&)>& fn, const Pred& pred = {});

  // --- orders, built in memory and kept up to date on writes
  void add_order(const std::string& name, KeyFn key);
  void add_field_order(const std::string& name, std::string_view field);  // key: stored bytes
  void set_order(std::string_view name);  // "" restores physical order
  // The entries of an order, built now when out of date: to be handed to another session's
  // Table on the same file (a worker builds them, the window takes them without a pause).
  OrderEntries order_entries(std::string_view name);
  // A field order whose entries were built by another session on this file as it is now; they
  // count as up to date until this session writes or the row count changes (then rebuilt).
  void add_field_order(const std::string& name, std::string_view field, OrderEntries entries);
  const std::string& order() const { return order_name_; }
  // The rows of an order by number, built now when out of date (a grid lists them as they are).
  std::vector<std::uint32_t> order_recnos(std::string_view name);
  // Whether the order's entries are up to date, so that putting it in force reads no rows.
  bool order_current(std::string_view name);
  void reindex();
  // First visible row in the current order whose key begins with `key` (the prefix rule); on no
  // match the pointer goes to eof and the result is false.
  bool seek(std::string_view key);

 private:
  struct Order;
  void require_open() const;
  [[noreturn]] void bad_field() const;
  [[noreturn]] void not_a_number(int index) const;
  void require_row(const char* what) const;
  int require_field(std::string_view name) const;
  void load_row(std::uint32_t n);
  void set_eof();
  bool visible() const;
  void write_deletion_flag(char flag, const char* what);
  void write_row_at(std::uint32_t n, const std::string& bytes);
  std::string make_row(const std::string& base, const Assignments& values) const;
  void encode_into(std::string& row, int index, const Value& v) const;
  // Tells the session of each number of `values` that did not fit its field in row n.
  void note_too_wide(std::uint32_t n, const Assignments& values) const;
  void touch_orders();
  // A write by this table moves the entries of its up-to-date orders along, instead of leaving
  // them to be rebuilt over every row: taken before the write (with the rows' old keys), kept
  // after it.
  struct KeptOrder {
    Order* order;
    std::string old_key;
  };
  std::vector<KeptOrder> orders_before_write(bool with_keys);
  void orders_after_write(const std::vector<KeptOrder>& kept);
  void orders_after_append(const std::vector<KeptOrder>& kept, std::string_view rows,
                           std::uint32_t first);
  Order* active_order();
  int position_in(const Order& o) const;  // of the current row; -1 when not listed
  void ensure_order(Order& o);
  std::uint32_t header_count_for_read();
  void settle_count();
  [[noreturn]] void fail(Error::Kind kind, const std::string& message,
                         std::string_view field = {}) const;

  Session* session_ = nullptr;
  std::shared_ptr<SharedFile> file_;
  Mode mode_ = Mode::Shared;
  Structure fields_;
  std::vector<int> offsets_;  // byte offset of each field within the row (after the flag)
  int header_length_ = 0;
  int record_length_ = 0;
  unsigned char code_page_ = 0x79;
  std::uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  std::string row_;  // the current row's bytes
  std::uint32_t known_count_ = 0;
  Pred locate_pred_;
  std::vector<std::unique_ptr<Order>> orders_;
  std::string order_name_;
  int order_pos_ = -1;  // position of the current row within the active order
};

}  // namespace xbase
