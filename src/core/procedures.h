#pragma once

#include "platform/connection.h"

#include <functional>

namespace vorta {

struct Session;

// The account book's procedures: C++ functions called by name with named parameters. They
// run on the caller's transaction and never commit or roll back; output values come back
// by name. Those that take a bill number for a bill they write need the operator's session.
using Procedure = std::function<Params(Connection &, const Params &, const Session *)>;

// The dispatcher serves the names the book's own statements call; code calls the functions
// behind them directly. Throws DbError (Usage) for an unknown name or a missing parameter.
Params CallProcedure(Connection &conn, const QString &name, const Params &params,
                     const Session *session = nullptr);
QStringList ProcedureNames();
// A library's own procedures join the dispatcher under their names (any case); a name taken
// already throws std::logic_error.
void RegisterProcedure(const QString &name, Procedure procedure);
// How many calls the dispatcher has served in this process.
quint64 ProcedureCallCount();

// The sales the desktop counts, as its figures and its chart both read them: the audited
// sales bills h that are deliveries, not returns, dated from :b to before :e. What follows FROM.
QString DeliveredSales();

} // namespace vorta
