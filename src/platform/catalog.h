#pragma once

#include "platform/schema.h"

namespace vorta {

class Connection;

// The structure of the open database as its catalogue describes it, in the terms of the
// schema files: tables with their columns, keys, unique columns and references, the indexes
// that are not behind a constraint, and views. Tables come in an order that creates every
// referenced table first. Names keep the server's spelling (lower case on PostgreSQL); view
// bodies are the server's own text. Throws DbError, or std::runtime_error for a column type
// no schema file can write.
Schema ReadSchema(Connection &conn);

// The statements that turn have into want by adding only what want has and have lacks:
// tables, columns and indexes. Throws std::runtime_error when adding cannot do it (a missing
// key or unique column, or a notnull one without a default).
QStringList AdditiveDdl(const Schema &have, const Schema &want, Backend backend);

} // namespace vorta
