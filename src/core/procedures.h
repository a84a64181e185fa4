#pragma once

#include "platform/connection.h"

#include <functional>

namespace vorta {

// The account book's procedures: C++ functions called by name with named parameters. They
// run on the caller's transaction and never commit or roll back; output values come back
// by name.
using Procedure = std::function<Params(Connection &, const Params &)>;

// Throws DbError (Usage) for an unknown name or a missing parameter.
Params CallProcedure(Connection &conn, const QString &name, const Params &params);
QStringList ProcedureNames();

} // namespace vorta
