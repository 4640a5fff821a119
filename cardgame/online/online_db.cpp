// The database layer over the MySQL client library, loaded at run time so that
// the program runs without it (offline). Statements are built here from the
// schema's table and column lists and values escaped on the open connection.
#include "cardgame/online/online_db.h"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "cardgame/online/online_context.h"
#include "engine/framework/framework.h"
#include "platform/platform.h"

namespace {

// ---- The client library --------------------------------------------------

struct ClientApi {
  // Each pointer takes its type from the library header's own prototype, so a call through the
  // table with wrong arguments fails to compile, although the address is found only at run time.
  decltype(&mysql_options) options;
  decltype(&mysql_close) close;
  decltype(&mysql_query) query;
  decltype(&mysql_use_result) use_result;
  decltype(&mysql_free_result) free_result;
  decltype(&mysql_fetch_row) fetch_row;
  decltype(&mysql_num_rows) num_rows;
  decltype(&mysql_num_fields) num_fields;
  decltype(&mysql_error) error;
  decltype(&mysql_errno) errno_of;
  decltype(&mysql_init) init;
  decltype(&mysql_real_connect) real_connect;
  decltype(&mysql_real_escape_string) real_escape_string;
  decltype(&mysql_real_query) real_query;
  decltype(&mysql_affected_rows) affected_rows;
  decltype(&mysql_fetch_lengths) fetch_lengths;
  decltype(&mysql_get_socket) get_socket;  // optional: without it a dropped connection shows at its next use
};

// Filled by LoadEntryPoints under api_lock before api_loaded becomes 1. The other functions test
// api_loaded, or hold a connection that could only be made after it, before they call through this
// table.
ClientApi api;
std::atomic<int> api_loaded{0};
std::mutex api_lock;  // loading, and mysql_init (its first call sets the library up)

// Stores the symbol even when it is null and answers false then, which stops the && chain in
// LoadEntryPoints at the first missing name.
template <typename T>
bool Fetch(void* library, const char* name, T* out) {
  *out = reinterpret_cast<T>(kwPlatformLibrarySymbol(library, name));
  if (!*out) core_DebugPrint("\nDatabase client: entry point %s missing", name);
  return *out != nullptr;
}

// Fills api. mysql_get_socket is looked up outside the && chain, so its absence does not make
// loading fail; DbConnectionDropped tests that pointer itself before using it.
bool LoadEntryPoints(void* lib) {
  api.get_socket = reinterpret_cast<decltype(api.get_socket)>(kwPlatformLibrarySymbol(lib, "mysql_get_socket"));
  return Fetch(lib, "mysql_options", &api.options) && Fetch(lib, "mysql_close", &api.close) &&
         Fetch(lib, "mysql_query", &api.query) && Fetch(lib, "mysql_use_result", &api.use_result) &&
         Fetch(lib, "mysql_free_result", &api.free_result) && Fetch(lib, "mysql_fetch_row", &api.fetch_row) &&
         Fetch(lib, "mysql_num_rows", &api.num_rows) && Fetch(lib, "mysql_num_fields", &api.num_fields) &&
         Fetch(lib, "mysql_error", &api.error) && Fetch(lib, "mysql_errno", &api.errno_of) &&
         Fetch(lib, "mysql_init", &api.init) && Fetch(lib, "mysql_real_connect", &api.real_connect) &&
         Fetch(lib, "mysql_real_escape_string", &api.real_escape_string) &&
         Fetch(lib, "mysql_real_query", &api.real_query) && Fetch(lib, "mysql_affected_rows", &api.affected_rows) &&
         Fetch(lib, "mysql_fetch_lengths", &api.fetch_lengths);
}

// ---- The schema's lists ----------------------------------------------------

struct TableInfo {
  const char* name;
  // The longest list, lobby, has 13 names, so 14 just leaves room for its null end. HasColumn
  // stops only at that null: a table with more columns needs a larger array.
  const char* columns[14];  // in the table's order, null-ended
  const char* order;        // ORDER BY of whole-table reads, or null (the server's order)
};

// Table and column names reach a statement only if they stand here, spelt in the same case. The
// code uses the lists for names alone: the column numbers given to DbGetCell and DbFindRow count
// in the server's order for SELECT *. For players, id settles equal scores, so both functions
// number the rows alike while the table is unchanged.
const TableInfo kTables[] = {
    {"players", {"id", "name", "extra2", "extra3", "extra4", "score", "level", "played", "time", "mac"}, "score DESC, id"},
    {"stats", {"started", "played", "avtime"}, nullptr},
    {"date",
     {"today", "solostarted", "reseaustarted", "soloplayed", "reseauplayed", "win", "linux", "android", "ios", "mac",
      "Adblock"},
     nullptr},
    {"connexions", {"connected"}, nullptr},
    {"version", {"latest", "server"}, nullptr},
    {"website", {"link"}, nullptr},
    {"androidsite", {"link"}, nullptr},
    {"itunessite", {"link"}, nullptr},
    {"paypal", {"link"}, nullptr},
    {"Today", {"today"}, nullptr},
    {"lobby",
     {"waiting", "identifier0", "identifier1", "identifier2", "identifier3", "time0", "time1", "time2", "time3",
      "ready0", "ready1", "ready2", "ready3"},
     nullptr},
    {"game", {"playing", "identifier", "data", "time0", "time1", "time2", "time3", "seq"}, nullptr},
};

const TableInfo* FindTable(const char* name) {
  if (!name) return nullptr;
  for (const TableInfo& t : kTables)
    if (std::strcmp(t.name, name) == 0) return &t;
  return nullptr;
}

bool HasColumn(const TableInfo* t, const char* column) {
  if (!column) return false;
  for (const char* const* c = t->columns; *c; ++c)
    if (std::strcmp(*c, column) == 0) return true;
  return false;
}

// Indexed by DbCompare, so the order must follow the enum: DB_LESS is 2 and gives " < ". The
// spaces belong to the statement's text.
const char* const kCompare[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};

// ---- Statements ----------------------------------------------------------

// Builds one statement on the open connection; any refusal marks it failed and
// it is never sent.
class Statement {
 public:
  // An unknown table refuses the statement from the start, but the later calls in a chain still
  // work: they append text or refuse again, and Run sends nothing.
  Statement(DbLink* link, const char* table) : link_(link), table_(FindTable(table)) {
    if (!table_) Refuse("unknown table");
  }
  const TableInfo* table() const { return table_; }
  bool ok() const { return ok_; }
  const std::string& text() const { return sql_; }

  // Appends without escaping or checking. The callers here pass only literals, kCompare entries
  // and a table's fixed order; data from outside goes through Value, names through Column.
  Statement& Raw(const char* text) {
    sql_ += text;
    return *this;
  }
  Statement& TableName() {
    if (table_) sql_ += table_->name;
    return *this;
  }
  Statement& Column(const char* column) {
    if (!table_ || !HasColumn(table_, column)) return Refuse("unknown column");
    sql_ += '`';
    sql_ += column;
    sql_ += '`';
    return *this;
  }
  // Appends the value as a quoted literal, numbers too. The growth of 2 * n + 3 covers the opening
  // quote, the worst case of every byte escaped, the zero the library writes at the end, and the
  // closing quote. For a'b, n is 3 and the text grows by 9; the library writes 4 characters, the
  // text is cut to those after the opening quote, and with the closing quote 6 remain.
  Statement& Value(const char* value) {
    if (!value) return Refuse("null value");
    size_t n = std::strlen(value);
    // The first test keeps 2 * n from overflowing in the second. The limit is applied to the worst
    // case, so a value whose escaped form would just have fitted may still be refused.
    if (n > ONLINE_STATEMENT_MAX || sql_.size() + 2 * n + 3 > ONLINE_STATEMENT_MAX) return Refuse("too long");
    size_t at = sql_.size();
    sql_.resize(at + 2 * n + 3);
    sql_[at] = '\'';
    unsigned long written = api.real_escape_string(static_cast<MYSQL*>(link_->handle), &sql_[at + 1], value, n);
    if (written == (unsigned long)-1) return Refuse("value cannot be escaped");
    sql_.resize(at + 1 + written);
    sql_ += '\'';
    return *this;
  }
  // Joins the conditions with AND. A count of 0 adds nothing and is no error, so the statement
  // then covers the whole table; DbDelete refuses that case before it comes here.
  Statement& Where(const DbCondition* where, int count) {
    if (count < 0 || (count > 0 && !where)) return Refuse("bad condition list");
    for (int i = 0; i < count; ++i) {
      // The cast turns a negative value into a large one, so this single test guards both ends of
      // kCompare.
      if ((unsigned)where[i].compare > DB_GREATER_EQUAL) return Refuse("bad comparison");
      Raw(i == 0 ? " WHERE " : " AND ").Column(where[i].column).Raw(kCompare[where[i].compare]).Value(where[i].value);
    }
    return *this;
  }
  // Only the first reason is printed, since later refusals of the same statement usually follow
  // from it. ok_ does not go back to true.
  Statement& Refuse(const char* why) {
    if (ok_)
      core_DebugPrint("\nDb: statement on %s refused unsent (%s)", table_ ? table_->name : "an unknown table", why);
    ok_ = false;
    return *this;
  }

 private:
  DbLink* link_;
  const TableInfo* table_;
  std::string sql_;
  bool ok_ = true;
};

// May be called again on a closed link. lastResult and lastError are left alone, so DbLastError
// can still tell why a connection was closed.
void Close(DbLink* link) {
  if (link->handle && api_loaded.load(std::memory_order_acquire)) api.close(static_cast<MYSQL*>(link->handle));
  link->handle = nullptr;
  link->connected = 0;
}

// The connection's end, as the client library or the server reports it.
bool ConnectionEnded(unsigned error) {
  return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST || error == CR_SERVER_LOST_EXTENDED ||
         error == ER_CONNECTION_KILLED;
}

// A connection the server has ended is closed here, so that the next statement
// connects again: kept open, every later statement on it would fail too.
void NoteFailure(DbLink* link) {
  // The number is read before Close, which frees the handle it comes from. Errors about the
  // statement itself, such as a duplicate key, leave the connection open.
  link->lastError = api.errno_of(static_cast<MYSQL*>(link->handle));
  if (ConnectionEnded(link->lastError)) Close(link);
}

// Runs a statement on the open connection (lock held). -> true when accepted.
bool Run(DbLink* link, const Statement& s) {
  // A statement refused unsent gets lastResult -1 and lastError 0, while a refusal by the server
  // gives a nonzero result from the library. DbGetCell relies on this difference to decide whether
  // to close the connection.
  if (!s.ok() || s.text().size() > ONLINE_STATEMENT_MAX) {
    link->lastResult = -1;
    link->lastError = 0;
    return false;
  }
  link->lastResult = api.real_query(static_cast<MYSQL*>(link->handle), s.text().data(), s.text().size());
  if (link->lastResult != 0) {
    NoteFailure(link);
    return false;
  }
  link->lastError = 0;
  return true;
}

// For a fixed text that names no table of the schema; it keeps lastResult and lastError as Run
// does.
bool RunText(DbLink* link, const char* text) {
  link->lastResult = api.real_query(static_cast<MYSQL*>(link->handle), text, std::strlen(text));
  if (link->lastResult != 0) {
    NoteFailure(link);
    return false;
  }
  link->lastError = 0;
  return true;
}

// A cell copied by its length, cut to size - 1 and terminated.
void CopyCell(char* out, size_t size, const char* cell, unsigned long length) {
  // size must be at least 1, or size - 1 wraps round to a huge number; the callers check this
  // first. With a length of 10 and a size of 8, 7 bytes are copied and out[7] is the zero.
  size_t n = length < size - 1 ? length : size - 1;
  std::memcpy(out, cell, n);
  out[n] = 0;
}

// Streams the answer of the statement just run; visit(row, lengths, fields)
// returns true to stop. The result is always released. -> false when there was
// no result set.
template <typename Visit>
bool ReadAnswer(DbLink* link, Visit visit) {
  // Rows come from the server one at a time instead of being stored first, so the connection can
  // take no other statement until the result is released: visit must not run one.
  MYSQL_RES* result = api.use_result(static_cast<MYSQL*>(link->handle));
  if (!result) {
    NoteFailure(link);
    return false;
  }
  unsigned fields = api.num_fields(result);
  while (MYSQL_ROW row = api.fetch_row(result)) {
    unsigned long* lengths = api.fetch_lengths(result);
    if (!lengths || visit(row, lengths, fields)) break;
  }
  // Also reads and drops the rows that visit left unread. Without this the next statement on the
  // connection would fail as out of sync; with it, stopping early in a large table still costs the
  // transfer of the rest.
  api.free_result(result);
  return true;
}

// "SELECT * FROM table" in its fixed order.
bool RunWholeTable(DbLink* link, const char* table) {
  Statement s(link, table);
  s.Raw("SELECT * FROM ").TableName();
  if (s.table() && s.table()->order) s.Raw(" ORDER BY ").Raw(s.table()->order);
  return Run(link, s);
}

// Tells only what this side knows: connected stays 1 after the server has gone, until a statement
// fails or the link is closed.
bool Ready(DbLink* link) { return api_loaded.load(std::memory_order_acquire) && link->connected; }

// What the server on the other end may ask of the client: only the game's
// account's own authentication (a server that asks for the password in clear
// gets nothing: a tunnel that is down and another program on its port, a
// mistyped host), and none of the player's files. A library that cannot
// promise this is not used: connecting without it would hand the password to
// whoever asks. -> false then.
bool RestrictPeer(MYSQL* handle) {
  // Both options must be accepted, and before the connect call, which is when they take effect. A
  // library that does not know an option answers nonzero, which counts as a refusal here.
  unsigned local_files = 0;
  return api.options(handle, MARIADB_OPT_RESTRICTED_AUTH, ONLINE_DB_AUTH_PLUGINS) == 0 &&
         api.options(handle, MYSQL_OPT_LOCAL_INFILE, &local_files) == 0;
}

// ---- The threads' connections ------------------------------------------

thread_local bool t_links_gone = false;  // the thread's end closed them (the static objects' ends come after)

// Each thread's own connections, one per context it works for, closed when the
// thread ends.
struct ThreadLinks {
  struct Entry {
    unsigned long long context;
    DbLink link;
  };
  std::vector<Entry> entries;
  ~ThreadLinks() {
    for (Entry& e : entries) Close(&e.link);
    t_links_gone = true;
  }
  // Finds the context's entry or adds a closed one. Adding may move the whole vector, so the
  // pointer holds only until the next call of Of or DbForgetContext; the database functions ask
  // for it anew each time. DbLink has no destructor, so moving entries closes nothing.
  DbLink* Of(unsigned long long context) {
    for (Entry& e : entries)
      if (e.context == context) return &e.link;
    entries.push_back(Entry{context, DbLink{}});
    return &entries.back().link;
  }
};

thread_local ThreadLinks t_links;
thread_local DbLink* t_link = nullptr;  // a worker's link handed on from run to run
thread_local const std::atomic<int>* t_run[2] = {nullptr, nullptr};
thread_local bool t_forbidden = false;
std::atomic<int> g_forbidden_calls{0};
std::atomic<int> g_ending{0};

// The calling thread's connection; null on the frame thread, which is refused.
DbLink* Link() {
  // This test comes before the links, so a marked thread is refused even when it was handed one.
  // fetch_add returns the count before the call, so only the first refusal is printed and the
  // later ones are just counted.
  if (t_forbidden) {
    if (g_forbidden_calls.fetch_add(1) == 0) core_DebugPrint("\nDb: a database call on the frame thread, refused");
    return nullptr;
  }
  if (t_link) return t_link;
  // Once the thread's end has destroyed t_links it must not be touched, so a late call gets null
  // and its function reports failure.
  return t_links_gone ? nullptr : t_links.Of(OnlineCurrent()->serial);
}

// A null flag sets no limit; a single flag at 0 is enough to stop the thread's work.
bool ThreadRuns() {
  for (const std::atomic<int>* flag : t_run)
    if (flag && !flag->load()) return false;
  return true;
}

}  // namespace

// The lock makes a second thread wait for a load in progress and then find it done. After a
// failure api_loaded stays 0, so a later call tries again from the start.
int kwLoadMySQL() {
  std::lock_guard<std::mutex> hold(api_lock);
  if (api_loaded.load(std::memory_order_acquire)) return 1;
  const char* name = std::getenv("FENZO_MYSQL_LIBRARY");
  if (!name || !*name) name = "libmariadb.so.3";
  void* library = kwPlatformLoadLibrary(name, false);
  if (!library) {
    core_DebugPrint("\nDatabase client library not loaded: %s", kwPlatformLibraryError());
    return 0;
  }
  if (!LoadEntryPoints(library)) {
    kwPlatformUnloadLibrary(library);
    return 0;
  }
  // Stored last, with release order: a thread that reads 1 with acquire order also sees every
  // pointer in api.
  api_loaded.store(1, std::memory_order_release);
  return 1;
}

int DbConnect(const char* host, const char* user, const char* password, const char* database, int timeout,
              int port) {
  DbLink* link = Link();
  if (!link) return 0;
  // An open connection is kept whatever host or user is given now; to reach another server,
  // DbClose must come first.
  if (link->connected) return 1;
  if (!api_loaded.load(std::memory_order_acquire)) return 0;
  Close(link);  // a refused attempt's handle
  MYSQL* handle;
  {
    // The lock covers only the library's init call. The connect below can last until its timeout
    // and must not hold up the other threads.
    std::lock_guard<std::mutex> init(api_lock);
    handle = api.init(nullptr);
  }
  if (!handle) {
    core_DebugPrint("\n*NOT* Connected to Db (no connection handle)");
    return 0;
  }
  // Kept in the link before anything can fail, so that each early return below leaves the handle
  // where the next Close finds it.
  link->handle = handle;
  unsigned connect_timeout = timeout > 0 ? (unsigned)timeout : ONLINE_DB_TIMEOUT;
  unsigned io_timeout = ONLINE_DB_TIMEOUT;
  // These limits replace even a timeout the caller gave. They are fixed when connecting, which is
  // why DbAttempt closes an open connection at the program's end.
  if (g_ending.load()) connect_timeout = io_timeout = ONLINE_DB_END_TIMEOUT;
  my_bool reconnect = 0;
  api.options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  api.options(handle, MYSQL_OPT_READ_TIMEOUT, &io_timeout);
  api.options(handle, MYSQL_OPT_WRITE_TIMEOUT, &io_timeout);
  api.options(handle, MYSQL_OPT_RECONNECT, &reconnect);
  // Given as an option instead of a statement, so that the library itself knows the character set:
  // escaping in Statement::Value depends on it.
  api.options(handle, MYSQL_SET_CHARSET_NAME, "latin1");
  if (!RestrictPeer(handle)) {
    core_DebugPrint("\n*NOT* Connected to Db (the client library cannot keep the password from other servers)");
    return 0;
  }
  if (!api.real_connect(handle, host, user, password, database, (unsigned)port, nullptr, 0)) {
    NoteFailure(link);
    core_DebugPrint("\n*NOT* Connected to Db (error %u)", link->lastError);
    return 0;
  }
  // Repeated on the open connection, so that the setting holds whatever connecting did to it. A
  // silent reconnection would hide a lost connection from NoteFailure.
  api.options(handle, MYSQL_OPT_RECONNECT, &reconnect);
  link->lastError = 0;
  link->connected = 1;
  core_DebugPrint("\nConnected to Db");
  return 1;
}

int DbConnectWithSettings() {
  OnlineContext* c = OnlineCurrent();
  const OnlineSettings& s = c->settings;
  // Host and port are copied together under the lock, so a switch of server cannot pair the old
  // host with the new port. The lock is released before the slow connect.
  char host[sizeof s.dbHost];
  int port;
  {
    // The connection worker may switch to the alternative server meanwhile.
    std::lock_guard<std::mutex> hold(c->settingsLock);
    std::memcpy(host, s.dbHost, sizeof host);
    port = s.dbPort;
  }
  return DbConnect(host, s.dbUser, s.dbPassword, s.dbName, ONLINE_DB_TIMEOUT, port);
}

void DbClose() {
  if (DbLink* link = Link()) Close(link);
}

// The thread's own connections stay open in t_links meanwhile and serve again after a null.
void DbUseLink(DbLink* link) { t_link = link; }

// Takes the link directly instead of asking Link, so any thread may call it, even one that has
// never used the link.
void DbCloseLink(DbLink* link) {
  if (link) Close(link);
}

void DbForgetContext(unsigned long long context_serial) {
  if (t_links_gone) return;
  std::vector<ThreadLinks::Entry>& entries = t_links.entries;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].context == context_serial) {
      Close(&entries[i].link);
      entries.erase(entries.begin() + (long)i);
      return;
    }
}

// Only the addresses are kept, for this thread alone, so the flags must outlive their use here or
// be replaced by null first.
void DbUseRunFlags(const std::atomic<int>* first, const std::atomic<int>* second) {
  t_run[0] = first;
  t_run[1] = second;
}

void DbProgramEnding() { g_ending.store(1); }

int DbEnding() { return g_ending.load(); }

void DbForbidCallingThread(bool on) { t_forbidden = on; }

int DbForbiddenCalls() { return g_forbidden_calls.load(); }

int DbIsConnected() {
  DbLink* link = Link();
  if (!link) return 0;
  return link->connected;
}

// Only reports: the link stays marked as connected, and the caller has to close it before a new
// connection can be made.
int DbConnectionDropped() {
  DbLink* link = Link();
  if (!link) return 0;
  if (!link->connected || !link->handle || !api.get_socket) return 0;
  int fd = static_cast<int>(api.get_socket(static_cast<MYSQL*>(link->handle)));
  if (fd < 0) return 0;
  // Readable between statements with nothing to read: the server's end. (Bytes
  // waiting are its last words; the next statement finds out.)
  return kwSocketWaitReadable(fd, 0) && !kwSocketHasData(fd) ? 1 : 0;
}

// A statement refused unsent also leaves 0 here, so success has to be read from the function's own
// result.
unsigned DbLastError() {
  DbLink* link = Link();
  if (!link) return 0;
  return link->lastError;
}

// Goes through the entries twice, for columns and then for values, so the two lists match by
// position. On players, DbSet("name", "Ann") and DbSet("score", "5") give INSERT INTO players
// (`name`, `score`) VALUES ('Ann', '5').
int DbInsert(const char* table, const DbAssignment* values, int count, long long* affected) {
  DbLink* link = Link();
  if (!link) return 0;
  if (!Ready(link)) return 0;
  Statement s(link, table);
  s.Raw("INSERT INTO ").TableName().Raw(" (");
  if (count <= 0 || !values) s.Refuse("no values");
  // Testing ok() here also keeps a null values array, refused just above, from being read.
  for (int i = 0; i < count && s.ok(); ++i) {
    if (values[i].change != DB_SET) s.Refuse("not a value");
    s.Raw(i ? ", " : "").Column(values[i].column);
  }
  s.Raw(") VALUES (");
  for (int i = 0; i < count && s.ok(); ++i) s.Raw(i ? ", " : "").Value(values[i].value);
  s.Raw(")");
  if (!Run(link, s)) return 0;
  if (affected) *affected = (long long)api.affected_rows(static_cast<MYSQL*>(link->handle));
  return 1;
}

// With where_count 0 every row of the table is updated.
int DbUpdate(const char* table, const DbAssignment* set, int set_count, const DbCondition* where, int where_count,
             long long* affected) {
  DbLink* link = Link();
  if (!link) return 0;
  if (!Ready(link)) return 0;
  Statement s(link, table);
  s.Raw("UPDATE ").TableName().Raw(" SET ");
  if (set_count <= 0 || !set) s.Refuse("no assignment");
  for (int i = 0; i < set_count && s.ok(); ++i) {
    const DbAssignment& a = set[i];
    s.Raw(i ? ", " : "").Column(a.column).Raw(" = ");
    switch (a.change) {
      case DB_SET:
        s.Value(a.value);
        break;
      case DB_ADD:
        // The amount is a quoted text, which the server turns into a number for the sum. The
        // addition is done there, so two clients adding at once do not lose one of the amounts.
        s.Column(a.column).Raw(" + ").Value(a.value);
        break;
      case DB_MEAN:
        // With a mean of 10 over 4 and a sample of 18, (10 * 4 + 18) / 5 is 11.6 and 11 is stored.
        // A count of 0 gives the sample itself. The count is not raised here, and MySQL applies
        // assignments from left to right, so a DB_ADD on the count column belongs after this one.
        s.Raw("FLOOR((").Column(a.column).Raw(" * ").Column(a.countColumn).Raw(" + ").Value(a.value);
        s.Raw(") / (").Column(a.countColumn).Raw(" + 1))");
        break;
      default:
        s.Refuse("bad assignment");
    }
  }
  s.Where(where, where_count);
  if (!Run(link, s)) return 0;
  // Rows that already held the new values are not counted, so 0 does not prove that no row
  // matched.
  if (affected) *affected = (long long)api.affected_rows(static_cast<MYSQL*>(link->handle));
  return 1;
}

int DbDelete(const char* table, const DbCondition* where, int where_count, long long* affected) {
  DbLink* link = Link();
  if (!link) return 0;
  if (!Ready(link)) return 0;
  Statement s(link, table);
  s.Raw("DELETE FROM ").TableName();
  if (where_count <= 0) s.Refuse("a delete needs a condition");
  s.Where(where, where_count);
  if (!Run(link, s)) return 0;
  if (affected) *affected = (long long)api.affected_rows(static_cast<MYSQL*>(link->handle));
  return 1;
}

int DbSelect(const char* table, const char* const* columns, int column_count, char* out, size_t size,
             const DbCondition* where, int where_count) {
  if (!out || size == 0) return 0;
  DbLink* link = Link();
  if (!link) return 0;
  if (!Ready(link)) return 0;
  Statement s(link, table);
  s.Raw("SELECT ");
  if (column_count <= 0 || !columns) s.Refuse("no column");
  for (int i = 0; i < column_count && s.ok(); ++i) s.Raw(i ? ", " : "").Column(columns[i]);
  s.Raw(" FROM ").TableName().Where(where, where_count);
  if (!Run(link, s)) return 0;
  int found = 0;
  ReadAnswer(link, [&](MYSQL_ROW row, unsigned long* lengths, unsigned fields) {
    // NULL cells are passed over, if need be into the following rows. When nothing is found, out
    // keeps what it held.
    for (unsigned i = 0; i < fields; ++i)
      if (row[i]) {
        CopyCell(out, size, row[i], lengths[i]);
        found = 1;
        return true;
      }
    return false;
  });
  return found;
}

int DbSelectRow(const char* table, const char* const* columns, int column_count, char* const* out,
                const size_t* sizes, const DbCondition* where, int where_count) {
  if (!out || !sizes || column_count <= 0) return 0;
  for (int i = 0; i < column_count; ++i)
    if (!out[i] || sizes[i] == 0) return 0;
  DbLink* link = Link();
  if (!link) return 0;
  if (!Ready(link)) return 0;
  Statement s(link, table);
  s.Raw("SELECT ");
  if (!columns) s.Refuse("no column");
  for (int i = 0; i < column_count && s.ok(); ++i) s.Raw(i ? ", " : "").Column(columns[i]);
  s.Raw(" FROM ").TableName().Where(where, where_count);
  if (!Run(link, s)) return 0;
  int found = 0;
  ReadAnswer(link, [&](MYSQL_ROW row, unsigned long* lengths, unsigned fields) {
    if (fields != (unsigned)column_count) return true;
    found = 1;
    for (int i = 0; i < column_count; ++i) {
      // A NULL anywhere makes the result 0, but the other cells are still copied: for 5, NULL, 7
      // the first and third buffers are filled and the second is untouched. The buffers count only
      // when the result is 1.
      if (!row[i]) found = 0;
      if (row[i]) CopyCell(out[i], sizes[i], row[i], lengths[i]);
    }
    return true;
  });
  return found;
}

int DbSelectFirst(const char* table, char* out, size_t capacity) {
  if (!out || capacity == 0) return 0;
  DbLink* link = Link();
  if (!link) return 0;
  if (!Ready(link) || !RunWholeTable(link, table)) return 0;
  int found = 0;
  ReadAnswer(link, [&](MYSQL_ROW row, unsigned long* lengths, unsigned fields) {
    if (fields > 0 && row[0]) {
      CopyCell(out, capacity, row[0], lengths[0]);
      found = 1;
    }
    return true;
  });
  return found;
}

int DbGetCell(const char* table, char* out, size_t size, int column, int row_index) {
  if (!out || size == 0) return 0;
  DbLink* link = Link();
  if (!link) return 0;
  if (!Ready(link)) return 0;
  if (!RunWholeTable(link, table)) {
    if (link->lastResult > 0) Close(link);  // refused by the server (not one refused unsent)
    return 0;
  }
  // The statement has already run, so its answer must be released even though no cell can match.
  if (column < 0 || row_index < 0) {
    ReadAnswer(link, [](MYSQL_ROW, unsigned long*, unsigned) { return true; });
    return 0;
  }
  int found = 0, at = 0;
  ReadAnswer(link, [&](MYSQL_ROW row, unsigned long* lengths, unsigned fields) {
    // For row_index 2 the rows at 0 and 1 are skipped and the third is read. An index past the
    // last row ends the reading with found still 0.
    if (at++ < row_index) return false;
    if ((unsigned)column < fields && row[column]) {
      CopyCell(out, size, row[column], lengths[column]);
      found = 1;
    }
    return true;
  });
  return found;
}

// Compares here and not in the statement, so case and trailing spaces count whatever the column's
// collation: "Ann" does not match "ann". A failure also gives -1, the same as no match.
int DbFindRow(const char* table, int column, const char* value) {
  DbLink* link = Link();
  if (!link) return -1;
  if (!value || !Ready(link) || !RunWholeTable(link, table)) return -1;
  size_t n = std::strlen(value);
  int found = -1, at = 0;
  ReadAnswer(link, [&](MYSQL_ROW row, unsigned long* lengths, unsigned fields) {
    if (column < 0 || (unsigned)column >= fields) return true;
    if (row[column] && lengths[column] == n && std::memcmp(row[column], value, n) == 0) {
      found = at;
      return true;
    }
    ++at;
    return false;
  });
  return found;
}

int DbCountConnections() {
  DbLink* link = Link();
  if (!link) return 0;
  if (!Ready(link) || !RunText(link, "show global status like '%threads_connected%'")) return 0;
  int count = 0;
  ReadAnswer(link, [&](MYSQL_ROW row, unsigned long* lengths, unsigned fields) {
    // Each row of this answer is a variable's name and its value, so the number is in the second
    // cell. It includes the connection that asks.
    if (fields >= 2 && row[1]) {
      char text[32];
      CopyCell(text, sizeof text, row[1], lengths[1]);
      count = std::atoi(text);
    }
    return true;
  });
  return count;
}

int DbAttempt(const std::function<int()>& attempt) {
  if (!ThreadRuns()) return 0;
  // At the program's end the connection is made anew, with time limits that fit it.
  if (g_ending.load()) DbClose();
  // The order matters: attempt runs only over an open connection. Any of the three failing leads
  // to DbClose, so the next attempt starts from a fresh connection.
  if (OnlineCurrent()->OnlineMode.load() && DbConnectWithSettings() && attempt()) return 1;
  DbClose();
  return 0;
}

// attempt may run up to three times, each time from its beginning, so it must set up its own state
// anew and bear being repeated.
int DbRetry(const std::function<int()>& attempt) {
  for (int made = 0; made < 3; ++made) {
    if (made > 0 && g_ending.load()) break;  // the program's end: one attempt
    if (DbAttempt(attempt)) return 1;
  }
  return 0;
}
