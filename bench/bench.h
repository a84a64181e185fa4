#pragma once

#include "platform/connection.h"

#include <QTextStream>

#include <functional>

namespace vorta {
class DbServer;
}

namespace vorta::bench {

extern QTextStream out;

// The median time of `rounds` runs of work, each after its own setup (not timed).
double medianMs(int rounds, const std::function<void()> &setup, const std::function<void()> &work);
// One line: the work's time, the baseline's and their ratio.
void report(const QString &name, double ms, double baselineMs);
// A database of that name, empty.
void recreate(const DbServer &server, const QString &name);

// Auditing a receipt against the raw rows, receipts per second, stock at a date.
void benchPosting(const ServerProfile &profile, const QString &label, int rounds);
// 20-line receipts entered, saved and audited through the document, per second, against a
// floor that writes the same rows set-wise in as many transactions: in a new book, and in
// one of bookBills audited bills kept under `keep` between runs; under moving average and
// FIFO.
void benchReceipts(const ServerProfile &profile, const QString &label, int bills, int bookBills,
                   const ServerProfile &keep);
// A query window over 1,000,000 bill lines: first rows and whole load against the raw
// statement, and the memory the loaded rows take.
void benchQueryWindow(const ServerProfile &profile, const QString &label, int rounds);

// 100,000 goods imported from an .xlsx against raw inserts of the same rows.
void benchImport(const ServerProfile &profile, const QString &label, int rounds);

} // namespace vorta::bench
