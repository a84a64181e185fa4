#pragma once

#include "platform/serverprofile.h"

#include <functional>

namespace vorta {

// The old way of keeping the server password in ConfigServer.ini ([SysSet] admpsw): a
// substitution between two tables of the same 66 characters. Kept only to read such a value
// once and move it where libpq keeps passwords.
QString ScrambleText(const QString &text);
QString UnscrambleText(const QString &text);

// When ConfigServer.ini still holds admpsw: puts the unscrambled password into profile (for
// this start) and removes it from the ini file; for a PostgreSQL server it goes to the
// password file only when remember() says yes. True when a password was found.
bool TakeLegacyServerPassword(ServerProfile &profile, const std::function<bool()> &remember = {});

} // namespace vorta
