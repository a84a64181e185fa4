#pragma once

#include "reports/filtercondition.h"

#include <QDate>
#include <QList>
#include <QString>

namespace vorta {

class Dialect;

// One list of earlier bills to search or take lines over from. Every kind of bill has one;
// they differ only in their dictionary entries, so one window shows them all.
struct SourcePicker
{
    QString className; // "TfrmSelectBOrder"
    QString caption; // "Order List"
    QString headerDataNo, lineDataNo; // dictionary entries, each with one %s; no lines: empty
    QString numberColumn = QStringLiteral("OrderNo"); // what "Bill No." searches and Select gives
    bool withState = true; // the "State" list; without it every bill the condition allows
    bool multi = false; // several rows may be chosen at once
    QString noDateMessage = QString::fromLatin1("Please choose the  date to query!");
    // The fields of the advanced search (XTFCondition) are kept under this module.
    QString moduleNo() const { return className.mid(1); }
};
// The shipped lists (data/kinds/billpickers.tsv), then those registered. Register before
// looking one up; a class name taken already throws std::invalid_argument.
const QList<SourcePicker> &SourcePickers();
void RegisterSourcePicker(const SourcePicker &picker);
// The picker of a class name; nullptr when there is none.
const SourcePicker *FindSourcePicker(const QString &className);

enum class PickerState { Pending, Audited, All };

// What the list shows: the caller's fixed condition, and the operator's search.
struct PickerSearch
{
    BuiltCondition fixed; // written by the program; empty: every bill
    PickerState state = PickerState::Pending;
    QDate begin, end; // both days whole
    QString number; // a part of the bill number, as typed
    QString numberColumn = QStringLiteral("OrderNo");
    BuiltCondition advanced; // from the condition dialog: replaces dates and number
};

// A fixed condition that asks for audited bills leaves the operator no other state.
bool PickerStateLocked(const QString &fixedSql);
// The condition of the header query, every value bound.
BuiltCondition PickerCondition(const Dialect &dialect, const PickerSearch &search);
// The search of a list: its fixed condition and the operator's boxes.
PickerSearch SearchOf(const SourcePicker &picker, const BuiltCondition &fixed);
// The lines of the chosen bill; an empty number shows none.
BuiltCondition PickerLinesCondition(const QString &number);

inline constexpr const char *PickerNoDateMessage = "Please choose the  date to query!";
inline constexpr const char *PickerSqlMessage = "The SQL sentence of the DD has solecism!";

} // namespace vorta
