#include "cgdata/platform/linux/lutris_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace cgdata::wine {
namespace {

using Database = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// Steps of SQLite's machine between two calls of the progress handler, and
// how many calls a query may take: reading every row of a database at the
// launchers' limit takes far fewer; a schema made to loop is stopped.
constexpr int kStepsPerCall = 1000;
constexpr int kMaxCalls = 10000;

int StopWhenPastTheLimit(void* calls) { return ++*static_cast<int*>(calls) > kMaxCalls; }

std::string Text(sqlite3_stmt* row, int column) {
  const unsigned char* text = sqlite3_column_text(row, column);
  return text ? std::string(reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(row, column)))
              : std::string();
}

}  // namespace

std::map<std::string, std::string> LutrisGameFolders(std::string text) {
  std::map<std::string, std::string> folders;
  // A database last written in WAL mode says so in its header (bytes 18
  // and 19, file format.html); read in memory, it is read as the rollback
  // journal's, which is what is on disk once the last writer has closed.
  if (text.size() >= 20 && text[18] == 2 && text[19] == 2) text[18] = text[19] = 1;
  sqlite3* opened = nullptr;
  const int status = sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  const Database db(opened, sqlite3_close);
  if (status != SQLITE_OK) return folders;
  // The file's bytes, read as every launcher file is, are the database:
  // SQLite never opens the file by its name, which could by then be
  // another's (it resolves even /proc/self/fd/N to the name), takes no
  // lock and can write nothing back. Read-only: the bytes are used in place.
  if (text.empty() ||
      sqlite3_deserialize(db.get(), "main", reinterpret_cast<unsigned char*>(text.data()),
                          static_cast<sqlite3_int64>(text.size()), static_cast<sqlite3_int64>(text.size()),
                          SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
    return folders;
  }
  // What a schema could run is what a file of the player's may: no
  // functions of the schema's own, no writes to it, no value larger than
  // the file.
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<std::size_t>(text.size(), 1 << 30)));
  int calls = 0;
  sqlite3_progress_handler(db.get(), kStepsPerCall, StopWhenPastTheLimit, &calls);

  sqlite3_stmt* prepared = nullptr;
  sqlite3_prepare_v2(db.get(), "SELECT configpath, directory FROM games", -1, &prepared, nullptr);
  const Statement query(prepared, sqlite3_finalize);
  if (!query) return folders;
  int step;
  while ((step = sqlite3_step(query.get())) == SQLITE_ROW) {
    std::string config = Text(query.get(), 0), directory = Text(query.get(), 1);
    if (!config.empty() && !directory.empty()) folders[std::move(config)] = std::move(directory);
  }
  // A query stopped part way names none of what it read.
  if (step != SQLITE_DONE) folders.clear();
  return folders;
}

}  // namespace cgdata::wine
