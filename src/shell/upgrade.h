#pragma once

#include "platform/schema.h"

#include <functional>
#include <stdexcept>

namespace vorta {

class Connection;

// Template versions are counted in thousandths, so that they never collide: the first
// template is 9.01 (9010), and the step numbered 011 makes 9.011 (9011), 012 makes 9.012.
inline constexpr int FirstTemplateVersion = 9010;
int VersionFromNumber(double version);
QString VersionText(int version);

// One step from a template version to the next: a file data/upgrade/NNN.step in the schema
// files' language.
//
//   # What the step does (the comment lines before anything else)
//   major                          the data moves to a new book instead of changing this one
//   table NAME … / alter NAME …    new tables, columns added to existing tables
//   index NAME Table(Columns)      new indexes
//   sql                            portable SQL that moves data, up to a line "end"
//     UPDATE …;
//   end
//   code NAME                      a C++ function registered under NAME
//
// Views are not part of steps: every upgrade makes the template's views anew.
struct UpgradeStep
{
    int number = 0; // 11 for 011.step
    int version() const { return 9000 + number; }
    bool major = false;
    QString description;
    Schema schema;
    QStringList sql;
    QStringList code;
    QString text; // as written; the book keeps it in XTUpgrade.TableSQL
};

// Reads one step. context is the template the steps lead to: the tables a step's references
// and indexes may name. Throws std::runtime_error naming the file and line.
UpgradeStep ParseUpgradeStep(const QString &text, int number, const QString &origin,
                             const Schema &context);
// The steps built into the program, in order; their numbers run from 011 without a gap.
const QList<UpgradeStep> &BuiltInSteps();
// The version a book made by this program has: the last step's, 9.01 before any step.
int TemplateVersion(const QList<UpgradeStep> &steps = BuiltInSteps());

// The tables and columns a book of that version has: the template without what the later
// steps add.
Schema TemplateAt(int version, const QList<UpgradeStep> &steps = BuiltInSteps());

// A function a step names; it runs inside the step's transaction.
using UpgradeCode = std::function<void(Connection &book)>;
void RegisterUpgradeCode(const QString &name, UpgradeCode code);

// The book's version (its largest XTUpgrade.CurrVersion); 0 when it has none.
int BookVersionNumber(Connection &book);
enum class BookAge { Current, Older, Newer };
BookAge CompareBookVersion(Connection &book, const QList<UpgradeStep> &steps = BuiltInSteps());

// A step that cannot run in place: a major one, which moves the data into a new book.
class UpgradeRefused : public std::runtime_error
{
public:
    explicit UpgradeRefused(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    { }
    QString text;
};

// Brings an older book up to the template: every step newer than the book, in order, each
// writing its XTUpgrade row, all in one transaction. The views go before the first step and
// come back as the template has them, and the shipped system rows are brought up to date, in
// the same transaction. A failed step rolls the whole upgrade back: the book is exactly as it
// was. Throws DbError, UpgradeRefused or std::runtime_error; returns the number of steps run.
// rows are the shipped rows that go with the last step (the program's when none are given).
int UpgradeBook(Connection &book, const QList<UpgradeStep> &steps = BuiltInSteps(),
                const std::function<void(const UpgradeStep &)> &beforeStep = {},
                const QList<ShippedRows> *rows = nullptr);

// A new book's content, inside the caller's transaction: the template's tables, views and
// shipped rows, its print templates, and the XTUpgrade row of every step.
void ApplyBookTemplate(Connection &book, const QList<UpgradeStep> &steps = BuiltInSteps());

// Brings the shipped system rows (modules and their groups, right types, the dictionary,
// numbering kinds, print templates) up to date by their identity, inside the caller's
// transaction. Nothing is deleted, so rights granted on modules stay; what an administrator
// set on dictionary fields (captions, widths, visibility, order) stays as set.
void RefreshShippedRows(Connection &book);
void RefreshShippedRows(Connection &book, const QList<ShippedRows> &rows);
// Drops the book's views and makes the template's, inside the caller's transaction.
void RecreateViews(Connection &book);

} // namespace vorta
