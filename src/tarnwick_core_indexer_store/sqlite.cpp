/*
 * Wraps SQLite's C calls so that failures come back as values and destructors release what was
 * opened. A Connection owns the handle and its prepared statements; work usually runs as
 * Transaction::begin, then cached, binds and run or step, then commit. Transaction and Savepoint
 * only borrow the Connection by address, so it must stay in place and outlive them.
 */
#include "tarnwick_core_indexer_store/sqlite.h"

#include <sqlite3.h>

#include <thread>
#include <utility>

namespace tarnwick_core_indexer_store::sqlite {

Statement::~Statement() { sqlite3_finalize(statement_); }

// sqlite3_reset keeps the bound values, hence the separate clearing. Its result is dropped because
// it only repeats a failure of the last step, which `step` has already returned.
Statement& Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  bind_failure_.reset();
  return *this;
}

Statement& Statement::bound(int rc) {
  if (rc != SQLITE_OK && !bind_failure_) {
    sqlite3* db = sqlite3_db_handle(statement_);
    // The connection's message describes this failure only while its code is still this one.
    const char* message = (sqlite3_errcode(db) & 0xff) == (rc & 0xff) ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    bind_failure_ = SqliteError{message, rc & 0xff};
  }
  return *this;
}

Statement& Statement::bind_text(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the view may die after this call, and the
  // explicit size means it needs no terminating zero. A view whose data() is null binds SQL NULL,
  // not an empty string.
  return bound(sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

Statement& Statement::bind_int(int index, std::int64_t value) {
  return bound(sqlite3_bind_int64(statement_, index, value));
}

Statement& Statement::bind_double(int index, double value) { return bound(sqlite3_bind_double(statement_, index, value)); }

Statement& Statement::bind_null(int index) { return bound(sqlite3_bind_null(statement_, index)); }

SqliteError Statement::error() const {
  sqlite3* db = sqlite3_db_handle(statement_);
  // The mask reduces an extended code to its primary one, so callers can compare with SQLITE_BUSY:
  // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5.
  return SqliteError{sqlite3_errmsg(db), sqlite3_errcode(db) & 0xff};
}

std::expected<bool, SqliteError> Statement::step() {
  // The failure stays until `reset`, so repeated calls keep returning it.
  if (bind_failure_) return std::unexpected(*bind_failure_);
  const int rc = sqlite3_step(statement_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Copied out before the reset, as later calls on the connection may change its current error.
  SqliteError failure = error();
  sqlite3_reset(statement_);
  return std::unexpected(std::move(failure));
}

std::expected<void, SqliteError> Statement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
  }
  // Ends the execution but keeps the bindings; a failed `step` has already done its own reset.
  sqlite3_reset(statement_);
  return {};
}

int Statement::column_type(int index) const { return sqlite3_column_type(statement_, index); }

std::string_view Statement::column_text(int index) const {
  // The text is fetched before its size, because the fetch may convert the value and change its
  // length. The view holds only until the next step, reset or conversion of that column. NULL and
  // empty text both give an empty view; column_type, called first, tells them apart.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
  const int size = sqlite3_column_bytes(statement_, index);
  return text == nullptr ? std::string_view() : std::string_view(text, static_cast<std::size_t>(size));
}

std::int64_t Statement::column_int(int index) const { return sqlite3_column_int64(statement_, index); }

double Statement::column_double(int index) const { return sqlite3_column_double(statement_, index); }

std::expected<Connection, SqliteError> Connection::open(const std::string& path) {
  // SQLITE_OPEN_NOMUTEX turns off SQLite's locking within a connection, so two threads must not
  // use one at the same time.
  sqlite3* db = nullptr;
  // No SQLITE_OPEN_URI; the caller also passes an absolute path, because a build of SQLite
  // with URI names on by default would read a relative "file:…" name as a URI.
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  // A failed open usually still yields a handle, which carries the message and has to be closed;
  // it is null when SQLite could not allocate it.
  if (rc != SQLITE_OK) {
    SqliteError failure{db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc & 0xff};
    sqlite3_close(db);
    return std::unexpected(std::move(failure));
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

// The source's handle is cleared so that its destructor does not close the connection now owned
// here. Move only while no Transaction or Savepoint is open, since they would keep pointing at the
// emptied object.
Connection::Connection(Connection&& other) noexcept
    : db_(other.db_), statements_(std::move(other.statements_)), lock_wait_(std::move(other.lock_wait_)) {
  other.db_ = nullptr;
}

// lock_wait_ is destroyed after this body, so the busy handler's pointer stays valid during the
// close.
Connection::~Connection() {
  statements_.clear();  // statements first: a connection with live statements does not close
  if (db_ != nullptr) sqlite3_close(db_);
}

SqliteError Connection::error() const { return SqliteError{sqlite3_errmsg(db_), sqlite3_errcode(db_) & 0xff}; }

std::expected<void, SqliteError> Connection::exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return std::unexpected(error());
  return {};
}

// The map compares addresses, not text: equal SQL at two addresses is prepared twice, and a reused
// buffer would find the statement of its former text. Asking again for the same `sql` resets the
// shared statement, ending any read still in progress on it.
std::expected<Statement*, SqliteError> Connection::cached(const char* sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return &it->second->reset();
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    return std::unexpected(error());
  }
  auto [inserted, _] = statements_.emplace(sql, std::make_unique<Statement>(statement));
  return inserted->second.get();
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

// SQLite keeps one busy handler per connection, so this replaces any busy timeout set earlier.
void Connection::wait_for_locks(std::chrono::milliseconds limit) {
  lock_wait_ = std::make_unique<LockWait>();
  lock_wait_->limit = limit;
  sqlite3_busy_handler(db_, &Connection::retry_busy, lock_wait_.get());
}

// SQLite passes 0 attempts on the first call for a lock, which starts the clock. Returning 1 tries
// again; returning 0 gives up, and the blocked call fails with SQLITE_BUSY. A limit of 0 gives up
// at the first call.
int Connection::retry_busy(void* wait, int attempts) {
  auto& state = *static_cast<LockWait*>(wait);
  const auto now = std::chrono::steady_clock::now();
  if (attempts == 0) state.since = now;
  if (now - state.since >= state.limit) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

// BEGIN and COMMIT run once per file in a scan, so they too are prepared once.
std::expected<Transaction, SqliteError> Transaction::begin(Connection& connection) {
  // Fails if a transaction is already open, as BEGIN does not nest; use a Savepoint there.
  auto statement = connection.cached("BEGIN IMMEDIATE");
  if (!statement) return std::unexpected(statement.error());
  if (auto begun = (*statement)->run(); !begun) return std::unexpected(begun.error());
  return Transaction(connection);
}

// Call this only on a transaction not yet ended, as connection_ is null afterwards. If COMMIT
// cannot be prepared, connection_ stays set and the destructor rolls back.
std::expected<void, SqliteError> Transaction::commit() {
  auto statement = connection_->cached("COMMIT");
  if (!statement) return std::unexpected(statement.error());
  auto committed = (*statement)->run();
  if (!committed) {
    rollback();
    return committed;
  }
  connection_ = nullptr;
  return {};
}

void Transaction::rollback() {
  if (connection_ == nullptr) return;
  // SQLite ends the transaction itself on some errors, such as a full disk, and a ROLLBACK would
  // then fail.
  if (connection_->in_transaction()) (void)connection_->exec("ROLLBACK");
  connection_ = nullptr;
}

std::expected<Savepoint, SqliteError> Savepoint::begin(Connection& connection, std::string name) {
  // The name goes into the SQL unquoted. The text is temporary, so it is run by `exec`; `cached`
  // would keep its address.
  if (auto opened = connection.exec(("SAVEPOINT " + name).c_str()); !opened) return std::unexpected(opened.error());
  return Savepoint(connection, std::move(name));
}

std::expected<void, SqliteError> Savepoint::release() {
  // Cleared first, so the destructor does nothing more and a second call succeeds without effect.
  Connection* connection = std::exchange(connection_, nullptr);
  if (connection == nullptr) return {};
  return connection->exec(("RELEASE SAVEPOINT " + name_).c_str());
}

std::expected<void, SqliteError> Savepoint::rollback() {
  Connection* connection = std::exchange(connection_, nullptr);
  if (connection == nullptr) return {};
  auto rolled_back = connection->exec(("ROLLBACK TO SAVEPOINT " + name_).c_str());
  // ROLLBACK TO undoes the work but leaves the savepoint open, so it still has to be released.
  auto released = connection->exec(("RELEASE SAVEPOINT " + name_).c_str());
  if (!rolled_back) return rolled_back;
  return released;
}

}  // namespace tarnwick_core_indexer_store::sqlite
