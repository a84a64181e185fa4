#pragma once

#include "shell/accountbook.h"
#include "shell/template.h"
#include "shell/upgrade.h"

namespace vorta {

// An upgrade package: the template's steps and shipped system rows in an SQLite file, with an
// Ed25519 signature after it. Nothing in a package runs before its signature is checked
// against the public key the program trusts.
inline constexpr const char *UpgradePackageFile = "Upgrade.dat";

struct UpgradeKeyPair
{
    QByteArray publicKey; // hex
    QByteArray secretKey; // hex; kept by whoever makes packages, never in the program
};
UpgradeKeyPair MakeUpgradeKeyPair();

// The public key (hex) packages must be signed for: [Upgrade] PublicKey of ConfigServer.ini in
// home, else the one built into the program.
QByteArray TrustedUpgradeKey(const QString &home);

struct UpgradePackage
{
    QList<UpgradeStep> steps;
    QList<ShippedRows> rows;
    int version() const { return steps.isEmpty() ? FirstTemplateVersion : steps.last().version(); }
};

// Writes steps and rows into file, signed with the secret key (hex). Throws std::runtime_error.
void WriteUpgradePackage(const QString &file, const QByteArray &secretKey,
                         const QList<UpgradeStep> &steps = BuiltInSteps(),
                         const QList<ShippedRows> &rows = BookRows());

// Reads a package and checks it: a file that is not a package, is unsigned, altered or signed
// with another key, or is newer than this program is refused (UpgradeRefused with the
// message).
UpgradePackage ReadUpgradePackage(const QString &file, const QByteArray &publicKey);

// What a start-up upgrades an older book with: the steps built into the program (unless
// VORTA_NO_BUILTIN_STEPS is set, which tests use to prove a package alone) and those of
// Upgrade.dat in home that the program lacks, and the shipped rows that go with the last of
// them. A package that is refused is left out, its reason in *refusal.
struct StartupUpgrade
{
    QList<UpgradeStep> steps;
    QList<ShippedRows> rows;
    QString refusal;
};
StartupUpgrade StartupUpgradeSteps(const QString &home);

// Whether an upgrade by steps needs a new book: one of the steps newer than the book is major.
bool NeedsNewBook(Connection &book, const QList<UpgradeStep> &steps);
// The major upgrade's move: the old book's data into the book just created (from the
// template, registered as created), which is removed again when the move fails. The old book
// is only read. Throws DbError.
void MoveIntoNewBook(Connection &registry, Connection &oldBook, const AccountRow &created);

// Copies the user data of an older book into a new one made from the template (a major
// upgrade): the tables the new book's table list names, lowest level first, system tables
// and the version history left out; each column the two books share. Inside the caller's
// transaction on target.
void CopyAccountData(Connection &source, Connection &target);

} // namespace vorta
