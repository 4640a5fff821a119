// The database layer: the MySQL client library loaded at run time, the
// threads' connections and typed statements. Callers name a table and its
// columns, which must be in the schema's lists (anything else is refused
// unsent), and give values as texts: every value goes into the statement as a
// string literal escaped on the open connection, so no caller builds SQL.
// Every function acts on the calling thread's connection to its current
// context's database (OnlineCurrent): each thread that talks to the database
// has a connection of its own, so that no thread ever waits for another's
// network call. Results are 1 and 0 (-1 for a row not found), and nothing is
// sent while not connected.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <initializer_list>

// One connection to the database: a thread's own for one context (made at its
// first use and closed when the thread ends), or one that a worker's runs hand
// on from thread to thread (DbUseLink), one thread at a time.
struct DbLink {
  void* handle = nullptr;  // the client library's connection; null when closed
  int connected = 0;       // 1 while open
  int lastResult = 0;      // result of the last statement (0 = success)
  unsigned lastError = 0;  // the client library's error number of the last failure (0: none)
};
// The calling thread uses link from now on (null: its own again); the link's
// owner closes it with DbCloseLink once no thread uses it.
void DbUseLink(DbLink* link);
void DbCloseLink(DbLink* link);
// Closes the calling thread's own connection for the context with that
// serial number (the context's end).
void DbForgetContext(unsigned long long context_serial);

// The calling thread's work stops between attempts once one of the flags
// (either may be null) is 0: DbRetry makes no attempt after that. Null, null:
// never.
void DbUseRunFlags(const std::atomic<int>* first, const std::atomic<int>* second = nullptr);
// The program is ending: from now on each DbRetry makes one attempt at most
// (none more when it made one already), over a connection made anew whose
// connect, reads and writes time out after ONLINE_DB_END_TIMEOUT s.
void DbProgramEnding();
int DbEnding();

// The thread that draws the frames calls no database function: on marks the
// calling thread so; every database function called there then fails at once,
// sending nothing, and is counted (DbForbiddenCalls) and said in the debug
// output.
void DbForbidCallingThread(bool on);
int DbForbiddenCalls();

// Loads the client library FENZO_MYSQL_LIBRARY names ("libmariadb.so.3" by
// default) and its entry points. -> 1 when all are there (also on every later
// call); 0 otherwise, and the layer stays unusable (DbConnect fails).
int kwLoadMySQL();

// Conditions: AND-lists of (column, comparison, value).
enum DbCompare { DB_EQUAL, DB_NOT_EQUAL, DB_LESS, DB_LESS_EQUAL, DB_GREATER, DB_GREATER_EQUAL };
struct DbCondition {
  const char* column;
  DbCompare compare;
  const char* value;
};
inline DbCondition DbWhere(const char* column, const char* value) { return {column, DB_EQUAL, value}; }

// Assignments: column = value; column = column + value; and the running mean
// column = FLOOR((column * count + value) / (count + 1)) over a count column.
enum DbChange { DB_SET, DB_ADD, DB_MEAN };
struct DbAssignment {
  const char* column;
  DbChange change;
  const char* value;
  const char* countColumn;  // DB_MEAN only
};
inline DbAssignment DbSet(const char* column, const char* value) { return {column, DB_SET, value, nullptr}; }
inline DbAssignment DbAdd(const char* column, const char* amount) { return {column, DB_ADD, amount, nullptr}; }
inline DbAssignment DbMean(const char* column, const char* count_column, const char* sample) {
  return {column, DB_MEAN, sample, count_column};
}

// Opens the thread's connection: connect timeout in seconds, reads and writes
// time out after ONLINE_DB_TIMEOUT s, character set latin1, no automatic
// reconnection, no client flags, only the authentication ONLINE_DB_AUTH_PLUGINS
// names (never the password in clear) and no local file sent to the server;
// a library that cannot refuse those is not connected. -> 1 connected (at once
// when already open), 0 not; a handle a refused attempt left is released
// before the next one.
int DbConnect(const char* host, const char* user, const char* password, const char* database, int timeout, int port);
// DbConnect with the context's settings (the main host and port).
int DbConnectWithSettings();
// Closes the connection (also a refused attempt's handle).
void DbClose();
// 1 while the thread's connection is open.
int DbIsConnected();
// 1 when the server has closed the open connection (its process ended, or it
// dropped the client), seen on the socket without a statement; 0 while the
// connection is open and quiet, without one, or when the library cannot say.
int DbConnectionDropped();
// The client library's error number of the thread's last failure; 0 when its
// last operation succeeded (1045 wrong password, 1142 refused right, 2013 lost
// connection, 2006 server gone).
unsigned DbLastError();

// INSERT INTO table (columns) VALUES (values); only DB_SET entries. (No INSERT
// IGNORE: it would cut a value too long for its column instead of refusing it.)
// -> 1 when the server accepted it; affected (may be null) gets the rows added.
int DbInsert(const char* table, const DbAssignment* values, int count, long long* affected = nullptr);
// UPDATE table SET ... [WHERE ...] -> 1 when accepted; affected: rows changed.
int DbUpdate(const char* table, const DbAssignment* set, int set_count, const DbCondition* where, int where_count,
             long long* affected = nullptr);
// DELETE FROM table WHERE ... (at least one condition) -> 1 when accepted.
int DbDelete(const char* table, const DbCondition* where, int where_count, long long* affected = nullptr);
// SELECT columns FROM table [WHERE ...]: the first non-NULL cell, rows and
// columns in order, copied into out (size bytes, cut to size - 1 and
// terminated). -> 1 when one was found.
int DbSelect(const char* table, const char* const* columns, int column_count, char* out, size_t size,
             const DbCondition* where, int where_count);
// SELECT columns FROM table [WHERE ...]: the cells of the first row, one per
// column, into out[i] (sizes[i] bytes, cut and terminated), so that cells read
// together come from one row. -> 1 when a row was found with no NULL cell.
int DbSelectRow(const char* table, const char* const* columns, int column_count, char* const* out,
                const size_t* sizes, const DbCondition* where, int where_count);
// Cell (0, 0) of the whole table. -> 1; 0 for no row, a NULL cell or a failure.
int DbSelectFirst(const char* table, char* out, size_t capacity);
// Cell (column, row) of the whole table (players: by score, best first, then
// by identifier, so the row index is the rank). -> 1 when it exists and is not
// NULL. A statement the server refuses also closes the connection.
int DbGetCell(const char* table, char* out, size_t size, int column, int row);
// Index of the first row of the whole table whose cell in column equals value
// byte for byte (NULL never matches). -> the index, -1 when none.
int DbFindRow(const char* table, int column, const char* value);
// Threads connected to the server (its status); 0 on any failure.
int DbCountConnections();

// Up to three attempts, counted by this call alone: each needs OnlineMode, the
// thread's run flags and a connection (DbConnectWithSettings) and runs
// attempt; a failed attempt closes the connection. -> 1 at the first attempt
// that returns 1 (the connection stays open), 0 after three failures or once
// the thread's work was stopped.
int DbRetry(const std::function<int()>& attempt);
// One such attempt (at the program's end over a connection made anew). -> 1
// when it returned 1.
int DbAttempt(const std::function<int()>& attempt);

// Short forms.
inline int DbInsert(const char* table, std::initializer_list<DbAssignment> values, long long* affected = nullptr) {
  return DbInsert(table, values.begin(), (int)values.size(), affected);
}
inline int DbUpdate(const char* table, std::initializer_list<DbAssignment> set,
                    std::initializer_list<DbCondition> where, long long* affected = nullptr) {
  return DbUpdate(table, set.begin(), (int)set.size(), where.begin(), (int)where.size(), affected);
}
inline int DbDelete(const char* table, std::initializer_list<DbCondition> where, long long* affected = nullptr) {
  return DbDelete(table, where.begin(), (int)where.size(), affected);
}
inline int DbSelectRow(const char* table, const char* const* columns, int column_count, char* const* out,
                       const size_t* sizes, std::initializer_list<DbCondition> where) {
  return DbSelectRow(table, columns, column_count, out, sizes, where.begin(), (int)where.size());
}
inline int DbSelect(const char* table, const char* column, char* out, size_t size,
                    std::initializer_list<DbCondition> where) {
  return DbSelect(table, &column, 1, out, size, where.begin(), (int)where.size());
}
