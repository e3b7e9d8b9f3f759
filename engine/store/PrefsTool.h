#pragma once
// `citybrawl prefs`: lets support staff and developers look at and change a
// player's saved settings without starting the game.
//
//   citybrawl prefs [--data-dir DIR] list
//   citybrawl prefs [--data-dir DIR] get KEY
//   citybrawl prefs [--data-dir DIR] set KEY int|float|string VALUE
//
// list prints one KEY<TAB>KIND<TAB>VALUE line per entry, sorted by key, with
// backslash, tab, newline and carriage return in keys and strings written as
// \\ \t \n \r so that each entry stays on one line. get prints the bare value.
// list and get only read: they never create, move or change a file.
// set writes like the game does, and so moves a damaged file aside first.
//
// Exit codes: 0 done; 1 the key is not set (get), or the store could not be
// read or written; 2 the command line is wrong (nothing is touched).
// There is no delete: the game never removes a key, and setting the value the
// game would read when the key is absent has the same effect.

#include <ostream>
#include <string>
#include <vector>

namespace cb {

// `args` are the words after "prefs".
int runPrefsTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace cb
