#pragma once

#include <QString>

namespace vorta {
class Connection;
}

// A transfer of goods between two stores, with a second line table of notes and no partner
// ("TKMove"), and the same bill written by a till outside the program and read-only here
// ("TKTill"). Both audit by the movement API and undo what the ledger recorded.
namespace testkind {

inline constexpr const char *StoresMessage = "The sending and receiving warehouse must differ.";

// Registers both kinds, once per process.
void Register();
// Their tables and dictionary entries in a book, and the views made anew with them.
void Install(vorta::Connection &book);

} // namespace testkind
