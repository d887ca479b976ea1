// Lutris's own database of games, ~/.local/share/lutris/pga.db, read with
// SQLite for the one thing its games' settings files leave out: the folder
// a game is installed in.
#pragma once

#include <map>
#include <string>

namespace cgdata::wine {

// The folder of each game in the database that names one, by the name of
// the game's settings file without .yml (the games table's configpath and
// directory: lutris/database/schema.py). text is the whole database file.
// A file that is not such a database, or asks more of SQLite than a real
// one, gives nothing.
std::map<std::string, std::string> LutrisGameFolders(std::string text);

}  // namespace cgdata::wine
