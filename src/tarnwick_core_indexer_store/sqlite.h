// A thin owner of one SQLite connection and its prepared statements.
//
// Statements are prepared once per connection and reused (reset and rebound per execution),
// which is what keeps a scan of many small files cheap.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick_core_indexer_store::sqlite {

struct SqliteError {
  std::string message;  // SQLite's own text for the failure
  int code = 0;         // SQLite's primary result code (SQLITE_BUSY, …)
};

class Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Clears the previous execution's state, bindings and bind failure; call before binding anew.
  Statement& reset();
  // A bind that fails (out of memory, too big, no such parameter) is kept and becomes the
  // error of the next `step` or `run`, which then executes nothing: a row is never written with
  // NULL where a value failed to bind.
  Statement& bind_text(int index, std::string_view text);
  Statement& bind_int(int index, std::int64_t value);
  Statement& bind_double(int index, double value);
  Statement& bind_null(int index);

  // True with a row to read, false when done; a failed bind since the last reset is the error.
  [[nodiscard]] std::expected<bool, SqliteError> step();
  // Runs to completion, ignoring rows.
  [[nodiscard]] std::expected<void, SqliteError> run();

  int column_type(int index) const;  // SQLITE_INTEGER, SQLITE_TEXT, …
  std::string_view column_text(int index) const;
  std::int64_t column_int(int index) const;
  double column_double(int index) const;

 private:
  SqliteError error() const;
  // Keeps the first failed bind's error.
  Statement& bound(int rc);
  sqlite3_stmt* statement_;
  std::optional<SqliteError> bind_failure_;
};

class Connection {
 public:
  // Opens read-write, creating the file; URI file names are never interpreted.
  [[nodiscard]] static std::expected<Connection, SqliteError> open(const std::string& path);
  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  ~Connection();

  [[nodiscard]] std::expected<void, SqliteError> exec(const char* sql);
  // The statement for `sql`, prepared on first use and kept for the connection's life.
  // `sql` must be a string literal (or otherwise outlive the connection).
  [[nodiscard]] std::expected<Statement*, SqliteError> cached(const char* sql);
  // Whether a transaction is open.
  bool in_transaction() const;
  // Rows the last INSERT, UPDATE or DELETE changed; the rowid of the last row inserted.
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;

  // A lock another connection holds is waited for up to `limit`, retried every millisecond.
  // SQLite's own busy timeout backs off to 100 ms between tries (a whole second where it is
  // built without usleep); two indexers that take the write lock once per file would then
  // keep missing the short moments between the other's transactions.
  void wait_for_locks(std::chrono::milliseconds limit);

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  SqliteError error() const;
  struct LockWait {
    std::chrono::milliseconds limit{0};
    std::chrono::steady_clock::time_point since;  // when the current wait began
  };
  static int retry_busy(void* wait, int attempts);

  sqlite3* db_;
  std::map<const char*, std::unique_ptr<Statement>> statements_;
  std::unique_ptr<LockWait> lock_wait_;  // on the heap: SQLite keeps its address
};

// "BEGIN IMMEDIATE" … "COMMIT"; an abandoned transaction, or one whose COMMIT failed, is
// rolled back when still open (the rollback's own failure is ignored).
//
// Every transaction here writes, so it takes the write lock when it begins. Under WAL, a
// deferred transaction that has read before its first write cannot wait for another
// process's write lock: it fails at once with "database is locked". Taking the lock first
// makes a second writer wait its busy timeout instead, and whatever the transaction reads
// is then current, not a snapshot another process may have overtaken.
class Transaction {
 public:
  [[nodiscard]] static std::expected<Transaction, SqliteError> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept : connection_(other.connection_) { other.connection_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction() { rollback(); }

  [[nodiscard]] std::expected<void, SqliteError> commit();
  void rollback();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;
};

// A named savepoint inside an open transaction: `release` keeps its work, `rollback` undoes it
// and ends it. An abandoned savepoint is rolled back (that rollback's failure is ignored).
class Savepoint {
 public:
  // `name` must be a plain SQL identifier.
  [[nodiscard]] static std::expected<Savepoint, SqliteError> begin(Connection& connection, std::string name);
  Savepoint(Savepoint&& other) noexcept : connection_(other.connection_), name_(std::move(other.name_)) {
    other.connection_ = nullptr;
  }
  Savepoint& operator=(Savepoint&&) = delete;
  ~Savepoint() { (void)rollback(); }

  [[nodiscard]] std::expected<void, SqliteError> release();
  // Rolls back to the savepoint and releases it; the first failure of the two.
  [[nodiscard]] std::expected<void, SqliteError> rollback();

 private:
  Savepoint(Connection& connection, std::string name) : connection_(&connection), name_(std::move(name)) {}
  Connection* connection_;
  std::string name_;
};

}  // namespace tarnwick_core_indexer_store::sqlite
