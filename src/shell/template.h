#pragma once

#include "platform/schema.h"
#include "reports/reportstore.h"

namespace vorta {

// The account-book template and the registry's structure, built into the program from the
// files of data/, so a fresh data folder always gets its default book.
const Schema &BookSchema();
// The views a book gets: the template's, with those over every kind of bill made for the kinds
// whose tables the book has.
QList<ViewDef> BookViews(Connection &book);
const QList<ShippedRows> &BookRows();
const Schema &RegistrySchema();
// The print templates every new book starts with, from data/reports/<module>/<name>.json.
const QList<ShippedTemplate> &ShippedTemplates();

} // namespace vorta
