#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace vorta {

class Connection;
struct Session;
struct BillKind;

// Bills handed over by other systems as a JSON file (docs/bill-import.md), entered through
// the same documents as the windows: numbering, checks, rights and one transaction per bill.

// The bill kinds a file may name, by the kind of their numbers ("JHOrder", "CKJHCheck" …);
// nullptr for another name.
const BillKind *FileBillKind(const QString &kind);

// One bill of the file dealt with.
struct FileBillResult
{
    QString ref, number;
    bool alreadyEntered = false; // its ref was entered before
    bool auditedNow = false; // entered before and left unaudited: audited by this run
};

// What a file may be and hold.
inline constexpr qint64 MaxBillFileBytes = qint64(256) * 1024 * 1024;
inline constexpr int MaxRefLength = 100;
inline constexpr const char *BillFileTooLargeMessage
    = "The file is larger than 256 MB: split it into several files.";

// Enters the file's bills in order; `entered` hears of each one as it is dealt with. The
// first bad bill stops the run: the answer is its message with its position in the file, and
// the bills before it stay saved. Empty when every bill is in. With audit, a bill of the file
// entered before but not audited (a run that was killed between the two) is audited too.
QString ImportBillFile(Connection &book, Connection &registry, const Session &session,
                       const QByteArray &json, bool audit,
                       const std::function<void(const FileBillResult &)> &entered);

} // namespace vorta
