#pragma once

#include "admin/presence.h"

#include <functional>

namespace vorta {

class Connection;

// What account-book clearing keeps.
struct ClearOptions
{
    bool keepBase = false; // master data, with their running figures set back to zero
    bool keepBeginning = false; // with keepBase: opening balances become the balances again
    bool keepUsers = false; // operators and their rights
};

struct ClearRequest
{
    ClearOptions options;
    QString adminName; // the administrator confirms again with his password
    QString adminPassword;
    QString backupFolder; // the book is backed up there first
    QString selfStationId;
    AskToCloseOthers askCloseOthers;
    int graceMs = Presence::closeGraceMs;
    std::function<void(int percent)> progress;
};

struct ClearResult
{
    QString backupFile;
    bool organCodeCleared = false; // a new organisation code is asked at the next login
};

// Empties the book's business tables level by level (XTTables, highest level first), keeps
// what the options say, resets the running figures of what is kept, and seeds what a usable
// book needs (the cash and bank accounts, the income and payout kinds, the administrator with
// the password just confirmed). The stock rows, the stock ledger and the cost layers go
// together, so the book verifies clean afterwards. One transaction: all of it or nothing.
// Tables the book does not have yet are skipped. Throws MaintenanceRefused or DbError.
ClearResult ClearAccountBook(Connection &registry, Connection &book, const QString &dbName,
                             const ClearRequest &request);

} // namespace vorta
