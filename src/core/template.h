#pragma once

#include "schema.h"

namespace vorta {

// The account-book template and the registry's structure, built into the program from the
// files of data/, so a fresh data folder always gets its default book.
const Schema &BookSchema();
const QList<ShippedRows> &BookRows();
const Schema &RegistrySchema();

} // namespace vorta
