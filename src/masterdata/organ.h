#pragma once

#include <QString>

namespace vorta {

class Connection;
struct Session;

// The company record: one row of JBOrgan whose OrganCode (1000 to 1999) starts every key.
struct OrganRecord
{
    QString organNo; // "code of the company"
    QString organCode;
    QString organName;
    QString telephone, fax, legMan, address, email, url, memo;
};

OrganRecord LoadOrgan(Connection &book);
// The checks of "Company Info" in their order; empty when all pass.
QString CheckOrgan(const OrganRecord &organ);
// Once the book holds business data the organisation code can no longer change.
bool OrganCodeLocked(Connection &book);
// Saves the record, writes the code to the book's registry row and to the session. Empty
// when saved, else "Saving has failed" with the reason.
QString SaveOrgan(Connection &book, Connection &registry, Session &session,
                  const OrganRecord &organ);

} // namespace vorta
