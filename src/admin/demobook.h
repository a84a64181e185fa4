#pragma once

#include <QDate>

namespace vorta {

class Connection;
struct Session;

// Fills a new, empty book with a small firm to learn on: a tea trader's goods (with units and
// bar codes), suppliers, clients, two stores, a bank account, and the month before `until` of
// bills entered and audited through the same documents as the windows, so stock, cost and
// balances are what posting makes of them. session is the administrator's.
void FillDemoBook(Connection &book, Connection &registry, const Session &session,
                  const QDate &until);

} // namespace vorta
