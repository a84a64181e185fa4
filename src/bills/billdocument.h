#pragma once

#include "bills/billentry.h"
#include "bills/billimport.h"
#include "bills/billline.h"
#include "core/billkinds.h"
#include "core/pricerules.h"
#include "platform/dataset.h"
#include "platform/sqlparams.h"

#include <functional>
#include <memory>
#include <vector>

namespace vorta {

class Connection;
struct Session;
class BillDocument;

// The commands that change a stored bill, as a kind's state table names them.
enum class BillCommand { Edit, Save, Delete, Audit, UnAudit, Red };

// One row of a kind's state table: a command, the right it needs, the stored states it starts
// from and the state it leaves, each as SQL over the header row. The command decides on the
// stored row in one statement (from its states, at the EditCount the window loaded); when
// that finds nothing, the first refusal whose state holds says why, else the bill changed.
struct BillTransition
{
    BillCommand command;
    QString right; // bEdit, bDelete, bCheck, …
    QString from;
    QString to; // a SET list (:m the operator, :d the time); empty: the state stays
    QList<std::pair<QString, QString>> refusals; // (state, text)
};
// Edit, Save and Delete of an unaudited bill; audit; anti-audit and red reversal of an
// audited bill that is neither reversed nor a red copy.
const QList<BillTransition> &StandardBillTransitions();

// A line table after a kind's first: its own grid, saved, deleted, copied and reversed with
// the bill.
struct BillLineSet
{
    QString table, dataNo; // the dictionary entry with one %s, "Order By a.SerialNo"
    QString lineKey = QStringLiteral("GoodsNo"); // a line counts when this has a value
    QStringList redLines; // what a red copy negates
    QStringList copyClears; // what a copied line starts without
};

// What differs between kinds of bill: names, and the few operations a kind supplies. Empty
// operations are those the kind does not have (a kind without audit offers no Audit).
struct BillKind
{
    QString name; // its registered description: BillKindInfos()
    QString moduleNo; // "frmCKJHOrder": rights, log and print templates
    QString caption; // "Purchase Bill", in log lines
    QString numbering; // the JBBill kind of its numbers; empty: the kind takes none
    QString headerDataNo, lineDataNo; // dictionary entries, each with one %s
    QString headerTable, lineTable;
    QString key = QStringLiteral("OrderNo");
    // The line tables after the first (lineTable, the goods grid with its line engine).
    QList<BillLineSet> moreLines;
    // A line counts (is saved, summed, posted) when this column has a value: the goods of a
    // goods line, the settled bill of a money line, the item of an expense line.
    QString lineKey = QStringLiteral("GoodsNo");
    // The list its Search command opens (a SourcePicker's class), and the condition it always
    // holds there, written by the program.
    QString searchPicker;
    QString searchWhere;
    QStringList footer; // the first shows "Total", the others their sums
    QStringList headerTotals; // header columns written from the line sums of the same name
    // Header columns written from the sum of a line column of another name (TAdjustAmount
    // from Adjust).
    QList<std::pair<QString, QString>> headerSums;
    QVariantMap newHeader; // what a new bill's header starts with, besides number and date
    // The side whose price rules propose a chosen goods' price; none: nothing is proposed.
    std::optional<PriceSide> priceSide;
    // The memo of a red copy, with the reversed bill's number for %1.
    QString redMemo = QStringLiteral("Invalided bill [%1]");
    // What a red copy negates, in the header and in the lines.
    QStringList redHeader = {QStringLiteral("Amount"), QStringLiteral("CKAmount"),
                             QStringLiteral("PayAmount"), QStringLiteral("AdjustAmount")};
    QStringList redLines = {QStringLiteral("Quantity"),  QStringLiteral("UnitQuantity"),
                            QStringLiteral("Amount"),    QStringLiteral("TaxAmount"),
                            QStringLiteral("BuyAmount"), QStringLiteral("SaleAmount"),
                            QStringLiteral("CKAmount")};
    // Columns other commands keep (audit, reversal, payments): a save leaves them as stored.
    QStringList keptOnSave = {
        QStringLiteral("CheckFlag"), QStringLiteral("CheckMan"),  QStringLiteral("CheckDate"),
        QStringLiteral("RedFlag"),   QStringLiteral("RedMan"),    QStringLiteral("RedDate"),
        QStringLiteral("HasRed"),    QStringLiteral("PayAmount"), QStringLiteral("AdjustAmount")};
    // What a copy starts without: audit, reversal, payment progress, links to other bills.
    QStringList copyClears = {QStringLiteral("CheckFlag"),    QStringLiteral("CheckMan"),
                              QStringLiteral("CheckDate"),    QStringLiteral("RedFlag"),
                              QStringLiteral("RedMan"),       QStringLiteral("RedDate"),
                              QStringLiteral("HasRed"),       QStringLiteral("PayAmount"),
                              QStringLiteral("AdjustAmount"), QStringLiteral("BillOrderNo")};
    // A copied line was taken from no order: its source links would count it twice.
    QStringList copyClearsLines
        = {QStringLiteral("RelatedOrderNo"), QStringLiteral("RelateOrderNo"),
           QStringLiteral("OrderSerialNo")};

    // Its state table: a command without a row is not offered. A kind written outside the
    // program (readOnly) has no Edit, Save or Delete and is not copied.
    QList<BillTransition> transitions = StandardBillTransitions();
    bool copyable = true;
    void setReadOnly();
    const BillTransition *transition(BillCommand command) const;

    // A kind's own header columns written from the lines before a save; the rights its own
    // options need at save (asked again: the boxes may have been set before a right went).
    std::function<void(BillDocument &)> beforeSave;
    std::function<QString(const BillDocument &)> saveRights;
    // CheckBill: the first refusal of the bill as entered, empty when it may be saved.
    std::function<QString(const BillDocument &)> check;
    // The postings of audit, anti-audit and red reversal, inside the command's transaction,
    // after the state change was decided on the stored row. They throw to refuse. The
    // reversal's gets the number of the red copy it has just written.
    std::function<void(Connection &, const BillDocument &)> audit, unAudit;
    std::function<void(Connection &, const BillDocument &, const QString &redNumber)> red;
};

// A kind with the names, tables and lines its registered description gives (the shipped kinds:
// data/kinds), and the framework's defaults for everything else. Throws std::invalid_argument
// for a name not registered.
BillKind DescribedKind(const QString &name);

// The behaviour half of the kinds of bill: each subsystem registers its kinds at start, before
// anything looks one up. Throws std::invalid_argument for a kind without a description or one
// registered already.
void RegisterBillKind(const BillKind &kind);
const BillKind *FindBillKind(const QString &name);
// In the order of their descriptions.
QList<const BillKind *> RegisteredBillKinds();

// The commands a window offers, by the bill's state and the operator's rights.
struct BillCommands
{
    bool add = false, modify = false, cancel = false, save = false, deleteLine = false,
         copy = false, deleteBill = false, print = false, search = false, navigate = false,
         audit = false, unAudit = false, red = false;
};

// A bill as windows, vortactl and tests handle it: the header (dtsMain, one row at most)
// and the lines (dtsDetail) of one kind, opened from its dictionary entries, and every
// command of the bill's life. Each command that writes is one transaction and decides on
// the stored bill, never on this copy: a bill changed, audited or deleted on another
// workstation since it was opened is refused with a message, and shown again.
//
// Commands answer with an error text, empty when done.
class BillDocument
{
public:
    // The registry gives the book's price coefficient to the price rules.
    BillDocument(Connection &book, Connection &registry, const Session &session,
                 const BillKind &kind);

    const BillKind &kind() const { return m_kind; }
    const Session &session() const { return m_session; }
    Connection &book() const { return m_book; }
    DataSet dtsMain, dtsDetail;
    // The lines of the kind's further line tables, in the order of kind().moreLines.
    DataSet &moreLines(int set) { return *m_moreLines.at(set); }
    const DataSet &moreLines(int set) const { return *m_moreLines.at(set); }
    // A new row in a further line set, with the next SerialNo of that set; its row.
    int appendMoreLine(int set);
    int intEdit = 0; // 0 browsing, 1 a new bill, 2 modifying the shown one
    // A new bill entered from another system's file: the file's reference for it, stored with
    // it in the save's transaction and unique in the book.
    QString importRef;
    QString strMTableIDValue; // the number of the bill shown; empty: none

    QString OpenBill(const QString &number = {});
    QString ReopenBill();
    QString NewBill();
    QString EditBill();
    QString CheckBill() const;
    QString SaveBill();
    void ToBrowse(); // Cancel: edits dropped, the stored bill shown again
    QString DeleteBill();
    QString AuditBill();
    QString UnAuditBill();
    QString RedBill();
    QString CopyBill();
    QString First();
    QString Previous();
    QString Next();
    QString Last();

    // Lines: the engine over a row of dtsDetail.
    int appendLine(); // a new line with the next SerialNo; its row
    // A line that keeps the number of the line it was taken from; lines appended later
    // continue after the highest number.
    int appendLine(int serialNo);
    void clearLines(); // every line gone, numbering from 1 again
    BillLine line(int row) const;
    void setLine(int row, const BillLine &line);
    LineMessage editLine(int row, const QString &column, const QVariant &value,
                         const LineRules &rules = {});
    void deleteLine(int row);
    // The first line without goods (the kind's line key), appended when there is none.
    int emptyLine();
    // Whether a line counts: it has its kind's line key.
    bool lineCounts(int row) const;
    int findGoodsLine(const QString &goodsNo) const; // -1: none
    // A goods chosen into a line (by the picker, or found for typed text): its columns, one
    // base unit, the price the kind's rules propose, the header's store.
    void fillLineFromGoods(int row, const QVariantMap &goods, const QString &barCode = {});
    // Text typed into a line's code or name: false when no goods matches it (the window then
    // offers the picker with that text).
    bool enterGoodsText(int row, const QString &text);
    // The unit a line is entered in; the purchase and sales sides propose the unit's
    // reference price, other kinds keep the price per base unit.
    LineMessage setLineUnit(int row, const QString &unit);
    // A scan of `quantity` of a bar code: added to the goods' line when there is one, else
    // into the first empty line in the unit the bar code stands for. Its row in *row.
    QString scanBarCode(const QString &barCode, const QString &quantity, int *row = nullptr);
    // The whole-bill discount, down to the first line without goods; an empty answer repeats
    // the last one given. A hint of the line rules (goods that take no discount) comes back.
    QString applyWholeDiscount(const QString &answer);

    // Imports, planned beforehand (PlanSheetImport, PlanScanImport). A spreadsheet's lines
    // replace the bill's lines; goods of the codes in createCodes are added first (with the
    // right to add goods). The scans of a text file go in like scans at the panel.
    LineMessage importLines(const ImportPlan &plan, const QStringList &createCodes = {});
    QString importScans(const ImportPlan &plan);

    // Header look-ups: a row of the look-up's table into the header (an empty row clears the
    // key); the typed code of a header box, false when it names no single row.
    void applyLookup(const HeaderLookup &lookup, const QVariantMap &row);
    // The look-up by its name, or by the dictionary's tag of its header box.
    bool lookupCode(const QString &lookupName, const QString &code);
    bool lookupCode(int tag, const QString &code);
    // The sums of the footer's columns over the lines with goods.
    QVariantMap SetFooter() const;
    double lineSum(const QString &column) const;

    bool isShown() const { return !dtsMain.isEmpty(); }
    bool isAudited() const;
    bool isRed() const; // a red copy
    bool hasRed() const; // reversed by a red copy
    QVariant header(const QString &column) const;
    // The header as it was opened (or started, for a new bill).
    QVariant loadedHeader(const QString &column) const
    {
        return m_loadedHeader.value(column.toLower());
    }
    // The refusal when the operator lacks the kind's right; empty when held.
    QString needRight(const char *right, const char *message = nullptr) const;
    void setHeader(const QString &column, const QVariant &value);
    BillCommands commands(const QStringList &grantedActions, bool administrator) const;

    // Written by a command that refused or failed, for the log and the window.
    QString lastLog() const { return m_lastLog; }

private:
    QString openHeader(const QString &number);
    // The number the next bill of the kind will get, without taking it.
    QString nextNumberPreview(QString *error = nullptr);
    QString openLines();
    void log(const QString &text);
    QString stateChange(const QString &what, const QString &failText, const QString &doneText,
                        const std::function<void(Connection &)> &work);
    // The command's row of the state table applied to the stored bill: its state entered in
    // one statement, or Refused thrown with the text of the state it is in.
    void enterState(Connection &c, const BillTransition &t);
    QString storedRefusal(Connection &c, const BillTransition &t) const;
    // The command's row, or the refusal of a kind that has none.
    const BillTransition *allowed(BillCommand command, QString *refusal) const;
    QString navigate(const QString &sql, const Params &params);
    QString checkSaveRights() const;
    void applyWorkstationDefaults();
    std::optional<double> proposedPrice(const QString &goodsNo) const;
    // The lines as they are, to be put back when a command that changes several fails.
    struct LinesSnapshot
    {
        QList<QVector<QVariant>> rows;
        int nextSerial = 0;
    };
    LinesSnapshot snapshotLines() const;
    void restoreLines(const LinesSnapshot &snapshot);
    void updateHeader(Connection &c, const QString &number);
    void insertRows(Connection &c, const DataSet &rows, const QString &table,
                    const std::function<bool(int)> &keep = {});

    // The lines of the shown bill (none for no bill) by a dictionary entry's SQL; false when
    // the statement fails.
    bool openBillLines(DataSet &lines, const QString &sql);
    QString openMoreLines();
    void saveMoreLines(Connection &c, const QString &number);
    void copyRedLines(Connection &c, const QString &table, const QString &lineKey,
                      const QStringList &negated, const QString &number, const QString &redNumber);
    std::vector<std::unique_ptr<DataSet>> m_moreLines;
    QStringList m_moreLineSql;
    Connection &m_book;
    Connection &m_registry;
    const Session &m_session;
    BillKind m_kind;
    QString m_headerSql, m_lineSql;
    int m_loadedEditCount = 0;
    int m_nextSerial = 0;
    double m_lastDiscount = 0;
    QVariantMap m_loadedHeader; // as stored: a change of an option needs its right
    QString m_lastLog;
};

// The bill a file's reference was entered as; empty when none.
QString ImportedBill(Connection &book, const QString &ref);
inline constexpr const char *AlreadyImportedMessage = "The bill %1 was entered already as %2.";

inline constexpr const char *BillChangedMessage
    = "The bill was changed on another workstation since it was opened. It is shown again "
      "as it is stored now.";
inline constexpr const char *BillAuditedMessage = "The bill  has  audited,it can not be operated!";
inline constexpr const char *SaveFirstMessage
    = "The bill is being edited: save or cancel the changes first.";
inline constexpr const char *ReadOnlyKindMessage
    = "This kind of bill is written outside the program: it is read-only here.";
inline constexpr const char *SameBillNumberMessage
    = "Saving bill has failed!Reason: the same bill number exists.";

// For the stress harness only: runs inside an audit's transaction once everything is posted,
// before it commits, so a workstation can be killed in the middle of an audit. Unset in the
// program.
std::function<void()> &AuditPauseHook();

} // namespace vorta
