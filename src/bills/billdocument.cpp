/*
 * The file is the model behind a bill window. It holds a header set (dtsMain), a line set
 * (dtsDetail) and further line sets, each opened through data-dictionary SQL for one bill number.
 * intEdit is 0 while browsing, 1 while adding and 2 while modifying. Changes to a stored bill go
 * through enterState. It moves the header between states only while EditCount still equals the
 * value read at opening, and throws Refused otherwise. Each command runs in one transaction,
 * reopens the bill afterwards, and returns an empty text or the reason.
 */
#include "bills/billdocument.h"

#include "platform/rowwriter.h"

#include "core/dbroutines.h"
#include "core/dictionary.h"
#include "core/mastertable.h"
#include "core/numbering.h"
#include "core/session.h"
#include "core/userlog.h"
#include "platform/connection.h"
#include "platform/money.h"
#include "platform/numbers.h"
#include "platform/schema.h"
#include "shell/template.h"

namespace vorta {

namespace {

// This message is returned whenever a dictionary SQL comes back empty or a data set fails to open.
const QString noSqlMessage = QStringLiteral("The SQL sentence of the DD has solecism");

// A refusal decided inside a command's transaction: rolled back, then said.
struct Refused
{
    // Refused is caught by EditBill, SaveBill and stateChange. Each logs the failure, reopens the
    // bill from the book and returns the text.
    QString text;
};

bool hasLineKey(const DataSet &lines, int row, const QString &key)
{
    // A line counts when the set has no key column, or when its key is not blank after trimming.
    // For example, a key of "  " means the line is left out of sums, checks and saves.
    return !lines.hasField(key) || !lines.value(row, key).toString().trimmed().isEmpty();
}

// The first figure of the bill that is not a finite number within the bound, a quantity below
// its step, or a text holding NUL, with its place: the header's, or a counted line's by its
// position.
QString figuresRefusal(const DataSet &header, const DataSet &lines, const BillKind &kind)
{
    // Columns are named as the book's template spells them, whichever backend folded them.
    const auto spelled = [](const QString &table, const QString &column) {
        // The template's spelling is used when the table and column are known; otherwise the name
        // is kept as given.
        const TableDef *t = BookSchema().table(table);
        const ColumnDef *c = t ? t->column(column) : nullptr;
        return c ? c->name : column;
    };
    const auto refusal = [&](const DataSet &rows, int r, const QString &table) {
        // Text fields are checked for NUL, and float and integer fields go through NumberRefusal.
        // Other field types are not checked. The first refusal found ends the scan.
        for (int f = 0; f < rows.fieldCount(); ++f) {
            const FieldType t = rows.field(f).type;
            // One backend would keep a NUL in text, the other refuse it with no place named.
            if (t == FieldType::String && rows.value(r, f).toString().contains(QChar(0)))
                return QStringLiteral("%1 contains a NUL character")
                    .arg(spelled(table, rows.field(f).name));
            if (t != FieldType::Float && t != FieldType::Integer)
                continue;
            const QString why = NumberRefusal(rows.value(r, f), spelled(table, rows.field(f).name));
            if (!why.isEmpty())
                return why;
        }
        // A zero quantity is allowed. Any other quantity must pass MovesStock, and 17 significant
        // digits show exactly which value was refused.
        if (rows.hasField(QStringLiteral("Quantity"))) {
            const double q = rows.value(r, QStringLiteral("Quantity")).toDouble();
            if (q != 0 && !MovesStock(q))
                return QString::fromUtf8(QuantityBelowStepMessage).arg(QString::number(q, 'g', 17));
        }
        return QString();
    };
    // A period is added unless one is already there, so "x" becomes "x." and "x." stays as it is.
    const auto sentence = [](const QString &text) {
        return text.endsWith(QLatin1Char('.')) ? text : text + QLatin1Char('.');
    };
    // Only row 0 of the header is checked.
    if (!header.isEmpty())
        if (const QString why = refusal(header, 0, kind.headerTable); !why.isEmpty())
            return sentence(QStringLiteral("The header: %1").arg(why));
    int position = 0;
    for (int r = 0; r < lines.rowCount(); ++r) {
        if (!hasLineKey(lines, r, kind.lineKey))
            continue;
        ++position;
        if (const QString why = refusal(lines, r, kind.lineTable); !why.isEmpty())
            return sentence(QStringLiteral("Line %1: %2").arg(position).arg(why));
    }
    return {};
}

} // namespace

BillDocument::BillDocument(Connection &book, Connection &registry, const Session &session,
                           const BillKind &kind)
    : m_book(book)
    , m_registry(registry)
    , m_session(session)
    , m_kind(kind)
{
    // There is one empty set for each further line set, in kind order. Index i matches
    // moreLines[i] and m_moreLineSql[i].
    for (int i = 0; i < kind.moreLines.size(); ++i)
        m_moreLines.push_back(std::make_unique<DataSet>());
}

bool BillDocument::openBillLines(DataSet &lines, const QString &sql)
{
    try {
        // Without a bill number the filter is 1=2. The set then opens with its fields and no rows.
        OpenDataSet(m_book, lines,
                    FillDataSql(sql,
                                strMTableIDValue.isEmpty()
                                    ? QStringLiteral("1=2")
                                    : QStringLiteral("a.%1=:billNo").arg(m_kind.key)),
                    {{QStringLiteral("billNo"), strMTableIDValue}});
    } catch (const DbError &) {
        return false;
    }
    return true;
}

QString BillDocument::openMoreLines()
{
    // The loop stops at the first set that fails.
    for (int i = 0; i < m_kind.moreLines.size(); ++i)
        if (!openBillLines(*m_moreLines[i], m_moreLineSql.value(i)))
            return noSqlMessage;
    return {};
}

int BillDocument::appendMoreLine(int set)
{
    DataSet &lines = moreLines(set);
    // The new serial is one above the highest stored SerialNo, and 1 for an empty set. For
    // example, serials 2 and 5 give 6.
    int serial = 0;
    for (int r = 0; r < lines.rowCount(); ++r)
        serial = std::max(serial, lines.value(r, QStringLiteral("SerialNo")).toInt());
    lines.append();
    const int row = lines.currentRow();
    if (lines.hasField(QStringLiteral("SerialNo")))
        lines.setValue(row, QStringLiteral("SerialNo"), serial + 1);
    lines.post();
    return row;
}

// The further line sets as the window has them now, under the bill's number: the stored ones
// replaced, lines without their key left out.
void BillDocument::saveMoreLines(Connection &c, const QString &number)
{
    for (int i = 0; i < m_kind.moreLines.size(); ++i) {
        const BillLineSet &set = m_kind.moreLines[i];
        DataSet &lines = *m_moreLines[i];
        // The stored lines are deleted and then inserted again inside the caller's transaction, so
        // a failure keeps the old lines.
        c.exec(QStringLiteral("DELETE FROM %1 WHERE %2=:n").arg(set.table, m_kind.key),
               {{QStringLiteral("n"), number}});
        // Every row gets the bill's key, including rows that the keep filter then leaves out.
        for (int r = 0; r < lines.rowCount(); ++r)
            lines.setValue(r, m_kind.key, number);
        insertRows(c, lines, set.table,
                   [&lines, &set](int r) { return hasLineKey(lines, r, set.lineKey); });
    }
}

void BillDocument::copyRedLines(Connection &c, const QString &table, const QString &lineKey,
                                const QStringList &negated, const QString &number,
                                const QString &redNumber)
{
    // The lines are read from the book inside the transaction, so the copy reverses what is
    // stored, not what the window shows.
    DataSet lines;
    OpenDataSet(
        c, lines,
        QStringLiteral("SELECT * FROM %1 WHERE %2=:n ORDER BY SerialNo").arg(table, m_kind.key),
        {{QStringLiteral("n"), number}});
    for (int r = 0; r < lines.rowCount(); ++r) {
        lines.setValue(r, m_kind.key, redNumber);
        // Only listed columns that exist are negated, and null amounts stay null.
        for (const QString &col : negated)
            if (lines.hasField(col) && !lines.value(r, col).isNull())
                lines.setValue(r, col, -lines.value(r, col).toDouble());
        // The mixed-unit text reads as its negated quantity does.
        if (lines.hasField(QStringLiteral("MixUnit"))
            && lines.hasField(QStringLiteral("UnitQuantity"))
            && !lines.value(r, QStringLiteral("MixUnit")).isNull())
            lines.setValue(r, QStringLiteral("MixUnit"),
                           MixUnitText(lines.value(r, QStringLiteral("UnitQuantity")).toDouble(),
                                       lines.value(r, QStringLiteral("Unit")).toString()));
    }
    insertRows(c, lines, table,
               [&lines, &lineKey](int r) { return hasLineKey(lines, r, lineKey); });
}

QVariant BillDocument::header(const QString &column) const
{
    // The result is null when no header row is open or the column is absent. setHeader ignores the
    // same two cases.
    return dtsMain.isEmpty() || !dtsMain.hasField(column) ? QVariant() : dtsMain.value(0, column);
}

void BillDocument::setHeader(const QString &column, const QVariant &value)
{
    if (!dtsMain.isEmpty() && dtsMain.hasField(column))
        dtsMain.setValue(0, column, value);
}

bool BillDocument::isAudited() const
{
    // Only a CheckFlag of exactly 1 counts as audited; null and any other value read as not
    // audited.
    return header(QStringLiteral("CheckFlag")).toInt() == 1;
}

bool BillDocument::isRed() const
{
    return header(QStringLiteral("RedFlag")).toInt() == 1;
}

bool BillDocument::hasRed() const
{
    return header(QStringLiteral("HasRed")).toInt() == 1;
}

void BillDocument::log(const QString &text)
{
    m_lastLog = text;
    // The log goes on the book connection outside any command transaction, so a failure line
    // survives the rollback of the work it describes.
    WriteUserLog(m_book, m_session.UserName, text);
}

QString BillDocument::OpenBill(const QString &number)
{
    QString error;
    // All dictionary SQL is fetched before anything is opened. The first empty one ends the call
    // with noSqlMessage.
    m_headerSql = GetDataSql(m_book, m_kind.headerDataNo, &error);
    if (m_headerSql.isEmpty())
        return noSqlMessage;
    if (!m_kind.lineDataNo.isEmpty()) {
        m_lineSql = GetDataSql(m_book, m_kind.lineDataNo, &error);
        if (m_lineSql.isEmpty())
            return noSqlMessage;
    }
    // The list is rebuilt on each call, so its indices keep matching moreLines.
    m_moreLineSql.clear();
    for (const BillLineSet &set : m_kind.moreLines) {
        m_moreLineSql << GetDataSql(m_book, set.dataNo, &error);
        if (m_moreLineSql.last().isEmpty())
            return noSqlMessage;
    }
    return openHeader(number);
}

QString BillDocument::openHeader(const QString &number)
{
    // Opening a bill always returns the document to browsing.
    intEdit = 0;
    strMTableIDValue = number;
    try {
        OpenDataSet(m_book, dtsMain,
                    FillDataSql(m_headerSql,
                                number.isEmpty() ? QStringLiteral("1=2")
                                                 : QStringLiteral("a.%1=:billNo").arg(m_kind.key)),
                    {{QStringLiteral("billNo"), number}});
    } catch (const DbError &) {
        return noSqlMessage;
    }
    if (dtsMain.isEmpty())
        strMTableIDValue.clear();
    // This is the version that a later enterState compares the stored EditCount against. The
    // header snapshot uses lower-case column names as keys.
    m_loadedEditCount = header(QStringLiteral("EditCount")).toInt();
    m_loadedHeader.clear();
    for (int f = 0; f < dtsMain.fieldCount() && !dtsMain.isEmpty(); ++f)
        m_loadedHeader.insert(dtsMain.field(f).name.toLower(), dtsMain.value(0, f));
    return openLines();
}

QString BillDocument::openLines()
{
    // m_nextSerial ends up as the highest SerialNo among the opened lines, or 0 when there are
    // none.
    m_nextSerial = 0;
    m_lastDiscount = 0;
    if (const QString why = openMoreLines(); !why.isEmpty())
        return why;
    // A kind with no line SQL has only its header and its further line sets.
    if (m_lineSql.isEmpty())
        return {};
    if (!openBillLines(dtsDetail, m_lineSql))
        return noSqlMessage;
    for (int r = 0; r < dtsDetail.rowCount(); ++r)
        m_nextSerial
            = std::max(m_nextSerial, dtsDetail.value(r, QStringLiteral("SerialNo")).toInt());
    return {};
}

QString BillDocument::ReopenBill()
{
    return openHeader(strMTableIDValue);
}

QString BillDocument::NewBill()
{
    // Adding needs the kind's Save transition and the add right.
    if (!m_kind.transition(BillCommand::Save))
        return QString::fromLatin1(ReadOnlyKindMessage);
    if (const QString why = needRight("bAdd"); !why.isEmpty())
        return why;
    // On first use, OpenBill runs with no number so the dictionary SQL and the empty sets exist
    // before a row is added.
    if (m_headerSql.isEmpty()) {
        if (const QString why = OpenBill(); !why.isEmpty())
            return why;
    }
    QString number;
    if (!m_kind.numbering.isEmpty()) {
        QString error;
        // Passing 0 only previews the number. SaveBill takes it for good with 1.
        number = nextNumberPreview(&error);
        if (number.isEmpty())
            return error.isEmpty() ? QString::fromLatin1(FetchBillNoFailedMessage) : error;
    }
    // The header becomes exactly one blank row. The common defaults go in first and the kind's
    // newHeader values after, so the kind can override them.
    strMTableIDValue.clear();
    dtsMain.clearRows();
    dtsMain.append();
    dtsMain.post();
    setHeader(m_kind.key, number);
    setHeader(QStringLiteral("OrderDate"), QDateTime(GetServerTime(m_book).date(), QTime(0, 0)));
    setHeader(QStringLiteral("Operator"), m_session.UserName);
    setHeader(QStringLiteral("EditCount"), 0);
    for (auto it = m_kind.newHeader.begin(); it != m_kind.newHeader.end(); ++it)
        setHeader(it.key(), it.value());
    dtsDetail.clearRows();
    for (auto &lines : m_moreLines)
        lines->clearRows();
    m_nextSerial = 0;
    m_loadedEditCount = 0;
    m_loadedHeader.clear();
    m_lastDiscount = 0;
    // Mode 1 marks a new bill. Workstation defaults are applied last, on top of every other
    // default.
    intEdit = 1;
    applyWorkstationDefaults();
    return {};
}

QString BillDocument::EditBill()
{
    // Modifying starts only from a shown bill in browse mode; otherwise it quietly does nothing.
    if (!isShown() || intEdit != 0)
        return {};
    QString why;
    const BillTransition *t = allowed(BillCommand::Edit, &why);
    if (!t)
        return why;
    // Decided on the stored bill: it may have been audited or changed meanwhile.
    try {
        // The check runs against the stored row. A refusal reopens the bill so the window shows
        // its current stored state.
        enterState(m_book, *t);
    } catch (const Refused &r) {
        ReopenBill();
        return r.text;
    }
    intEdit = 2;
    return {};
}

QString BillDocument::CheckBill() const
{
    // A kind without a check accepts every bill.
    return m_kind.check ? m_kind.check(*this) : QString();
}

bool BillDocument::lineCounts(int row) const
{
    return hasLineKey(dtsDetail, row, m_kind.lineKey);
}

double BillDocument::lineSum(const QString &column) const
{
    if (!dtsDetail.hasField(column))
        return 0;
    double sum = 0;
    for (int r = 0; r < dtsDetail.rowCount(); ++r)
        if (lineCounts(r))
            sum += dtsDetail.value(r, column).toDouble();
    return sum;
}

QVariantMap BillDocument::SetFooter() const
{
    QVariantMap sums;
    // Element 0 of footer is never summed, and columns absent from the lines are skipped. Each sum
    // counts only lines that count.
    for (int i = 1; i < m_kind.footer.size(); ++i)
        if (dtsDetail.hasField(m_kind.footer[i]))
            sums.insert(m_kind.footer[i], lineSum(m_kind.footer[i]));
    return sums;
}

// A value for a column: a null where the column refuses nulls takes the column's default,
// as an insert that left the column out would.
static QString valueExpression(const ColumnInfo &info)
{
    // For a NOT NULL column with default 0 this gives "COALESCE(%1,0)". For a nullable column, or
    // one with no default, it is empty.
    return info.notNull && !info.defaultValue.isEmpty()
        ? QStringLiteral("COALESCE(%1,") + info.defaultValue + QLatin1Char(')')
        : QString();
}

static QString marker(const ColumnInfo &info, int i)
{
    const QString m = QStringLiteral(":c%1").arg(i);
    const QString e = valueExpression(info);
    // Continuing the example, marker(info, 3) gives "COALESCE(:c3,0)"; without an expression it is
    // plain ":c3".
    return e.isEmpty() ? m : QString(e).replace(QLatin1String("%1"), m);
}

void BillDocument::insertRows(Connection &c, const DataSet &rows, const QString &table,
                              const std::function<bool(int)> &keep)
{
    QStringList columns, expressions;
    QList<int> fields;
    // Columns come from the table's description and are kept only where the data set has a field
    // of that name. EditCount is never written here.
    for (const ColumnInfo &info : c.tableColumns(table)) {
        const int f = rows.fieldIndex(info.name);
        if (f >= 0 && info.name.compare(QStringLiteral("EditCount"), Qt::CaseInsensitive) != 0) {
            expressions << valueExpression(info);
            columns << info.name;
            fields << f;
        }
    }
    // If the table and the set share no column, there is nothing to insert, and this is raised as
    // a usage error.
    if (columns.isEmpty())
        throw DbError(DbError::Kind::Usage, QStringLiteral("The master sql sentence is empty!"));
    QList<QVariantList> values;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Without a keep filter every row is inserted.
        if (keep && !keep(r))
            continue;
        QVariantList row;
        row.reserve(fields.size());
        for (int f : std::as_const(fields))
            row << rows.value(r, f);
        values << row;
    }
    // All lines by one statement: a statement per line costs a round trip each.
    InsertRows(c, table, columns, values, expressions);
}

void BillDocument::updateHeader(Connection &c, const QString &number)
{
    QStringList sets;
    QVariantList values;
    for (const ColumnInfo &info : c.tableColumns(m_kind.headerTable)) {
        const int f = dtsMain.fieldIndex(info.name);
        // The key, EditCount and the kind's keptOnSave columns stay as stored. The first two are
        // the row's identity and its version.
        if (f < 0 || info.name.compare(m_kind.key, Qt::CaseInsensitive) == 0
            || info.name.compare(QStringLiteral("EditCount"), Qt::CaseInsensitive) == 0
            || m_kind.keptOnSave.contains(info.name, Qt::CaseInsensitive))
            continue;
        // Markers are numbered by position in values, :c0, :c1 and so on, and the bill number is
        // appended last for :key.
        sets << info.name + QLatin1Char('=') + marker(info, int(values.size()));
        values << dtsMain.value(0, f);
    }
    if (sets.isEmpty())
        return;
    Statement update(c,
                     QStringLiteral("UPDATE %1 SET %2 WHERE %3=:key")
                         .arg(m_kind.headerTable, sets.join(QLatin1Char(',')), m_kind.key));
    values << number;
    update.execValues(values);
}

QString ImportedBill(Connection &book, const QString &ref)
{
    // A reference that was never imported gives a null result, which reads as an empty text.
    return book
        .scalar(QStringLiteral("SELECT OrderNo FROM XTBillRef WHERE RefNo=:r"),
                {{QStringLiteral("r"), ref}})
        .toString();
}

QString BillDocument::nextNumberPreview(QString *error)
{
    // Shown, not taken: the save takes the number for good.
    return GetBillNo(m_book, m_session, m_kind.numbering, 0, error);
}

QString BillDocument::SaveBill()
{
    // Nothing is saved while browsing or without a header row.
    if (intEdit == 0 || dtsMain.isEmpty())
        return {};
    if (!m_kind.transition(BillCommand::Save))
        return QString::fromLatin1(ReadOnlyKindMessage);
    const bool adding = intEdit == 1;
    // Amounts are whole cents on every line, so their sums are too.
    for (const QString &column : m_kind.headerTotals)
        setHeader(column, RoundMoney(lineSum(column)));
    for (const auto &[headerColumn, lineColumn] : m_kind.headerSums)
        setHeader(headerColumn, RoundMoney(lineSum(lineColumn)));
    if (m_kind.beforeSave)
        m_kind.beforeSave(*this);
    // The order is rights, then the kind's own check, then the figures. The first refusal is
    // returned and nothing is written.
    if (const QString why = checkSaveRights(); !why.isEmpty())
        return why;
    if (const QString why = CheckBill(); !why.isEmpty())
        return why;
    if (const QString why = figuresRefusal(dtsMain, dtsDetail, m_kind); !why.isEmpty())
        return why;
    // A new bill's number is taken for good before its save: should the save fail, the next
    // attempt takes the next number rather than the same one again.
    // A modified bill is saved under the number it was opened with, whatever the box says.
    QString number = adding ? header(m_kind.key).toString() : strMTableIDValue;
    // GetBillNo with 1 takes the number, not just a preview.
    if (adding && !m_kind.numbering.isEmpty()) {
        QString error;
        number = GetBillNo(m_book, m_session, m_kind.numbering, 1, &error);
        if (number.isEmpty())
            return error.isEmpty() ? QString::fromLatin1(FetchBillNoFailedMessage) : error;
    }
    setHeader(m_kind.key, number);
    // Every line, counted or not, gets the final number before the insert filters them.
    for (int r = 0; r < dtsDetail.rowCount(); ++r)
        dtsDetail.setValue(r, m_kind.key, number);
    const Params key {{QStringLiteral("n"), number}};
    try {
        // Everything below is one transaction: a Refused or a DbError rolls back the header, the
        // lines, the further sets and the import record together.
        m_book.runCommand([&](Connection &c) {
            if (!adding) {
                // A modified bill first bumps EditCount against the version read at opening.
                // Someone else's change in between therefore refuses the save.
                enterState(c, *m_kind.transition(BillCommand::Save));
                // The header is rewritten in place, so rows of other bills that refer to
                // it stay valid; the lines are replaced by those the bill has now.
                if (!m_kind.lineTable.isEmpty())
                    c.exec(QStringLiteral("DELETE FROM %1 WHERE %2=:n")
                               .arg(m_kind.lineTable, m_kind.key),
                           key);
                updateHeader(c, number);
            } else {
                insertRows(c, dtsMain, m_kind.headerTable);
                // A reference may be recorded only once. Finding an earlier bill for it refuses
                // the save and undoes the header insert above.
                if (!importRef.isEmpty()) {
                    const QString earlier = ImportedBill(c, importRef);
                    if (!earlier.isEmpty())
                        throw Refused {
                            QString::fromLatin1(AlreadyImportedMessage).arg(importRef, earlier)};
                    c.exec(QStringLiteral("INSERT INTO XTBillRef(RefNo, BillKind, OrderNo) "
                                          "VALUES (:r, :k, :n)"),
                           {{QStringLiteral("r"), importRef},
                            {QStringLiteral("k"), m_kind.moduleNo},
                            {QStringLiteral("n"), number}});
                }
            }
            if (!m_kind.lineTable.isEmpty())
                insertRows(c, dtsDetail, m_kind.lineTable, [this](int r) { return lineCounts(r); });
            saveMoreLines(c, number);
        });
    } catch (const Refused &r) {
        log(QStringLiteral("Modify[%1]has failed,the bill number is (%2),reason:%3")
                .arg(m_kind.caption, number, r.text));
        // The window is reloaded from the book under this save's number.
        strMTableIDValue = number;
        ReopenBill();
        return r.text;
    } catch (const DbError &e) {
        // A unique violation on save is reported as a duplicate bill number; other errors carry
        // the database's message.
        const QString why = e.isUniqueViolation()
            ? QString::fromLatin1(SameBillNumberMessage)
            : QStringLiteral("Saving bill has failed!Reason: ") + e.message();
        log((adding ? QStringLiteral("Add[%1] has failed,the bill number is (%2),reason:%3")
                    : QStringLiteral("Modify[%1]has failed,the bill number is (%2),reason:%3"))
                .arg(m_kind.caption, number, why));
        // The number this save took is gone: the box shows the one the bill will really get.
        if (adding && !m_kind.numbering.isEmpty()) {
            if (const QString next = nextNumberPreview(); !next.isEmpty())
                setHeader(m_kind.key, next);
        }
        return why;
    }
    log((adding ? QStringLiteral("Add [%1],the bill number (%2)")
                : QStringLiteral("Modify [%1],the bill number(%2)"))
            .arg(m_kind.caption, number));
    // importRef is cleared only after success, so a failed save retries with the same reference.
    importRef.clear();
    strMTableIDValue = number;
    // Reopening returns to browsing with the stored bill, and its result becomes SaveBill's
    // result.
    return ReopenBill();
}

void BillDocument::ToBrowse()
{
    ReopenBill();
}

QString BillDocument::stateChange(const QString &what, const QString &failText,
                                  const QString &doneText,
                                  const std::function<void(Connection &)> &work)
{
    // The number is taken before the work, so every message names the bill the command began on.
    const QString number = strMTableIDValue;
    const QString done = doneText.arg(m_kind.caption, number);
    try {
        // The line that says it was done is written with it: one commit, never one without
        // the other.
        m_book.runCommand([&](Connection &c) {
            work(c);
            QString error;
            // The success line is written on the transaction's own connection. Failing to write it
            // throws, which rolls back the work as well.
            if (!WriteUserLog(c, m_session.UserName, done, &error))
                throw Refused {QString::fromLatin1(WriteLogFailedMessage) + error};
        });
    } catch (const Refused &r) {
        log(failText.arg(m_kind.caption, number, r.text));
        ReopenBill();
        return r.text;
    } catch (const DbError &e) {
        const QString why = what + e.message();
        log(failText.arg(m_kind.caption, number, why));
        ReopenBill();
        return why;
    } catch (const std::exception &e) {
        const QString why = what + QString::fromUtf8(e.what());
        log(failText.arg(m_kind.caption, number, why));
        ReopenBill();
        return why;
    }
    // On success the log row is already stored, so only the local copy is kept.
    m_lastLog = done;
    return {};
}

const BillTransition *BillDocument::allowed(BillCommand command, QString *refusal) const
{
    // A kind with no transition for the command is read-only for it. Otherwise the transition's
    // right decides.
    const BillTransition *t = m_kind.transition(command);
    if (!t) {
        *refusal = QString::fromLatin1(ReadOnlyKindMessage);
        return nullptr;
    }
    *refusal = needRight(qPrintable(t->right));
    return refusal->isEmpty() ? t : nullptr;
}

QString BillDocument::storedRefusal(Connection &c, const BillTransition &t) const
{
    // For refusals with conditions CheckFlag=1 and HasRed=1 this builds "CASE WHEN CheckFlag=1
    // THEN 1 WHEN HasRed=1 THEN 2 ELSE 0 END". A stored row with only HasRed=1 gives 2, and so the
    // second refusal's text.
    QString which = QStringLiteral("0");
    if (!t.refusals.isEmpty()) {
        which = QStringLiteral("CASE");
        for (int i = 0; i < t.refusals.size(); ++i)
            which += QStringLiteral(" WHEN %1 THEN %2").arg(t.refusals[i].first).arg(i + 1);
        which += QStringLiteral(" ELSE 0 END");
    }
    const QVariant stored = c.scalar(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3=:n").arg(which, m_kind.headerTable, m_kind.key),
        {{QStringLiteral("n"), strMTableIDValue}});
    // Null means the row is gone. A result of 0 means no listed condition matched, so the only
    // explanation left is that the bill was changed by someone else.
    if (stored.isNull())
        return QString::fromLatin1(RowGoneMessage);
    const int i = stored.toInt();
    return i > 0 ? t.refusals[i - 1].second : QString::fromLatin1(BillChangedMessage);
}

void BillDocument::enterState(Connection &c, const BillTransition &t)
{
    // :v is the EditCount read when the bill was opened. A null stored count compares as 0.
    Params p {{QStringLiteral("n"), strMTableIDValue}, {QStringLiteral("v"), m_loadedEditCount}};
    bool entered = false;
    // Edit and Delete keep the state. They only prove that the state condition and the version
    // match, and lock the row with the dialect's row-lock clause.
    if (t.command == BillCommand::Edit || t.command == BillCommand::Delete) {
        // The state stays: the row is read (and held for the transaction's end).
        entered = c.exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2=:n AND (%3) AND "
                                        "COALESCE(EditCount,0)=:v%4")
                             .arg(m_kind.headerTable, m_kind.key, t.from, c.dialect().forUpdate()),
                         p)
                      .next();
    } else {
        // The :m and :d values are bound only when the target expression uses them.
        if (t.to.contains(QLatin1String(":m")))
            p.insert(QStringLiteral("m"), m_session.UserName);
        if (t.to.contains(QLatin1String(":d"))) {
            // Whole seconds, as the audit time has always been kept.
            const QDateTime now = GetServerTime(c);
            p.insert(QStringLiteral("d"),
                     QDateTime(now.date(),
                               QTime(now.time().hour(), now.time().minute(), now.time().second())));
        }
        // Other transitions write their target expression along with EditCount+1, and count as
        // entered only when exactly one row changed.
        const QString set = t.to.isEmpty() ? QString() : t.to + QStringLiteral(", ");
        entered = c.execAffected(QStringLiteral("UPDATE %1 SET %2EditCount=COALESCE(EditCount,0)+1 "
                                                "WHERE %3=:n AND (%4) AND COALESCE(EditCount,0)=:v")
                                     .arg(m_kind.headerTable, set, m_kind.key, t.from),
                                 p)
            == 1;
    }
    // When the state was not entered, storedRefusal reads the stored row to say why.
    if (!entered)
        throw Refused {storedRefusal(c, t)};
}

QString BillDocument::DeleteBill()
{
    if (!isShown() || intEdit != 0)
        return {};
    QString refusal;
    const BillTransition *t = allowed(BillCommand::Delete, &refusal);
    if (!t)
        return refusal;
    const QString number = strMTableIDValue;
    const QString why = stateChange(
        QStringLiteral("Deleting bill has failed!The reason:"),
        QStringLiteral("Deleting[%1]failed!,the bill number is (%2)  the reason: %3"),
        QStringLiteral("Delete[%1],the Bill Number is (%2)"), [&](Connection &c) {
            const Params p {{QStringLiteral("n"), number}};
            enterState(c, *t);
            // The further line sets go first, then the lines, and the header last, all in the same
            // transaction as the state check.
            for (const BillLineSet &set : m_kind.moreLines)
                c.exec(QStringLiteral("DELETE FROM %1 WHERE %2=:n").arg(set.table, m_kind.key), p);
            if (!m_kind.lineTable.isEmpty())
                c.exec(
                    QStringLiteral("DELETE FROM %1 WHERE %2=:n").arg(m_kind.lineTable, m_kind.key),
                    p);
            c.exec(QStringLiteral("DELETE FROM %1 WHERE %2=:n").arg(m_kind.headerTable, m_kind.key),
                   p);
        });
    // After a delete the window shows an empty bill.
    if (why.isEmpty())
        openHeader({});
    return why;
}

std::function<void()> &AuditPauseHook()
{
    // The hook is empty unless something sets it. When set, it runs inside the audit's
    // transaction, after the kind's audit work.
    static std::function<void()> hook;
    return hook;
}

QString BillDocument::AuditBill()
{
    // Audit, un-audit and red all require browsing: an unsaved edit must be saved or cancelled
    // first.
    if (intEdit != 0)
        return QString::fromLatin1(SaveFirstMessage);
    QString refusal;
    const BillTransition *t = m_kind.audit ? allowed(BillCommand::Audit, &refusal) : nullptr;
    if (!t)
        return m_kind.audit ? refusal : QStringLiteral("This kind of bill is not audited.");
    // The empty-bill check comes after the rights check, so a missing right is reported first.
    if (!isShown())
        return QStringLiteral("The empty bill can not be audited!");
    const QString number = strMTableIDValue;
    const QString why = stateChange(
        QString(), QStringLiteral("Audit[%1]has failed,the bill number is(%2,reason:%3"),
        QStringLiteral("Audit[%1 ] ,the bill number is (%2)"), [&](Connection &c) {
            enterState(c, *t);
            // The kind's audit work shares the transaction with the state change and the log line.
            m_kind.audit(c, *this);
            if (const auto &pause = AuditPauseHook())
                pause();
        });
    if (why.isEmpty())
        ReopenBill();
    return why;
}

QString BillDocument::UnAuditBill()
{
    if (intEdit != 0)
        return QString::fromLatin1(SaveFirstMessage);
    QString refusal;
    const BillTransition *t = m_kind.unAudit ? allowed(BillCommand::UnAudit, &refusal) : nullptr;
    if (!t)
        return m_kind.unAudit ? refusal : QStringLiteral("This kind of bill is not audited.");
    // Un-auditing with no bill shown quietly does nothing.
    if (!isShown())
        return {};
    const QString number = strMTableIDValue;
    const QString why = stateChange(
        QString(), QStringLiteral("Anti-audit[%1]has failed,the bill number (%2,reason:%3"),
        QStringLiteral("Anti-audit[%1 ],the bill number is (%2)"), [&](Connection &c) {
            enterState(c, *t);
            m_kind.unAudit(c, *this);
        });
    if (why.isEmpty())
        ReopenBill();
    return why;
}

QString BillDocument::RedBill()
{
    if (intEdit != 0)
        return QString::fromLatin1(SaveFirstMessage);
    QString refusal;
    const BillTransition *t = m_kind.red ? allowed(BillCommand::Red, &refusal) : nullptr;
    if (!t)
        return m_kind.red ? refusal : QStringLiteral("This kind of bill is not audited.");
    if (!isShown())
        return {};
    const QString number = strMTableIDValue;
    QString redNumber;
    const QString why = stateChange(
        QString(), QStringLiteral("Invailding[%1]has failed,the bill number(%2,Reason:%3"),
        QStringLiteral("Invaild[%1 ],the bill number(%2)"), [&](Connection &c) {
            enterState(c, *t);
            QString error;
            // A kind without numbering gets the original number with "-R", for example "P001"
            // becomes "P001-R". Otherwise a new number is taken inside the transaction.
            redNumber = m_kind.numbering.isEmpty()
                ? number + QStringLiteral("-R")
                : GetBillNo(c, m_session, m_kind.numbering, 1, &error);
            if (redNumber.isEmpty())
                throw Refused {error.isEmpty() ? QString::fromLatin1(FetchBillNoFailedMessage)
                                               : error};
            // The red copy: this bill's rows under the new number, its amounts negated, itself
            // audited as the bill it reverses.
            DataSet head;
            OpenDataSet(
                c, head,
                QStringLiteral("SELECT * FROM %1 WHERE %2=:n").arg(m_kind.headerTable, m_kind.key),
                {{QStringLiteral("n"), number}});
            // enterState has just proved the stored row exists, so row 0 is the bill being
            // reversed.
            head.setValue(0, m_kind.key, redNumber);
            const auto setIf = [](DataSet &d, int r, const QString &col, const QVariant &v) {
                if (d.hasField(col))
                    d.setValue(r, col, v);
            };
            setIf(head, 0, QStringLiteral("RedFlag"), 1);
            setIf(head, 0, QStringLiteral("HasRed"), 0);
            setIf(head, 0, QStringLiteral("RedMan"), m_session.UserName);
            setIf(head, 0, QStringLiteral("RedDate"),
                  QDateTime(GetServerTime(c).date(), QTime(0, 0)));
            setIf(head, 0, QStringLiteral("Memo"), m_kind.redMemo.arg(number));
            // Each listed header column that exists is negated, for example 120.5 becomes -120.5.
            for (const QString &col : m_kind.redHeader)
                if (head.hasField(col))
                    head.setValue(0, col, -head.value(0, col).toDouble());
            insertRows(c, head, m_kind.headerTable);
            if (!m_kind.lineTable.isEmpty())
                copyRedLines(c, m_kind.lineTable, m_kind.lineKey, m_kind.redLines, number,
                             redNumber);
            for (const BillLineSet &set : m_kind.moreLines)
                copyRedLines(c, set.table, set.lineKey, set.redLines, number, redNumber);
            // The kind's own red work runs after the copies exist, with the red number.
            m_kind.red(c, *this, redNumber);
        });
    if (why.isEmpty()) {
        // After success the window shows the red copy rather than the original.
        strMTableIDValue = redNumber;
        ReopenBill();
    }
    return why;
}

QString BillDocument::CopyBill()
{
    if (!isShown() || intEdit != 0)
        return {};
    if (!m_kind.copyable)
        return QString::fromLatin1(ReadOnlyKindMessage);
    // The header, the lines and the further sets are snapshotted before NewBill clears them.
    QVariantMap head;
    for (int f = 0; f < dtsMain.fieldCount(); ++f)
        head.insert(dtsMain.field(f).name, dtsMain.value(0, f));
    QList<QVector<QVariant>> lines;
    for (int r = 0; r < dtsDetail.rowCount(); ++r)
        lines << dtsDetail.rowValues(r);
    QList<QList<QVector<QVariant>>> more;
    for (const auto &set : m_moreLines) {
        more.append(QList<QVector<QVariant>>());
        for (int r = 0; r < set->rowCount(); ++r)
            more.last() << set->rowValues(r);
    }
    // NewBill resets m_nextSerial to 0. The saved value is restored at the end, so lines added
    // after the copy number on from the copied ones.
    const int serial = m_nextSerial;
    if (const QString why = NewBill(); !why.isEmpty())
        return why;
    // The copy starts as a new bill of today, by this operator, with nothing done to it.
    QStringList keepNew {m_kind.key, QStringLiteral("OrderDate"), QStringLiteral("Operator"),
                         QStringLiteral("EditCount")};
    // Every header value is copied except the key, date, operator and EditCount that NewBill just
    // set, and the kind's copyClears.
    for (auto it = head.begin(); it != head.end(); ++it) {
        if (keepNew.contains(it.key(), Qt::CaseInsensitive)
            || m_kind.copyClears.contains(it.key(), Qt::CaseInsensitive))
            continue;
        setHeader(it.key(), it.value());
    }
    // Cleared columns ending in Flag or Type become 0, and the others become null. For example
    // CheckFlag becomes 0 and CheckMan becomes null.
    for (const QString &col : m_kind.copyClears)
        setHeader(col,
                  col.endsWith(QLatin1String("Flag")) || col.endsWith(QLatin1String("Type"))
                      ? QVariant(0)
                      : QVariant());
    for (const QVector<QVariant> &values : std::as_const(lines)) {
        dtsDetail.append();
        // Values are copied by position, and any beyond the field count are dropped.
        for (int f = 0; f < values.size() && f < dtsDetail.fieldCount(); ++f)
            dtsDetail.setValue(dtsDetail.currentRow(), f, values[f]);
        // The line key is left null here; SaveBill stamps the final number on every line.
        dtsDetail.setValue(dtsDetail.currentRow(), m_kind.key, QVariant());
        for (const QString &col : m_kind.copyClearsLines)
            if (dtsDetail.hasField(col))
                dtsDetail.setValue(dtsDetail.currentRow(), col, QVariant());
        dtsDetail.post();
    }
    for (int i = 0; i < more.size(); ++i) {
        DataSet &set = *m_moreLines[i];
        for (const QVector<QVariant> &values : std::as_const(more[i])) {
            set.append();
            const int row = set.currentRow();
            for (int f = 0; f < values.size() && f < set.fieldCount(); ++f)
                set.setValue(row, f, values[f]);
            set.setValue(row, m_kind.key, QVariant());
            for (const QString &col : m_kind.moreLines[i].copyClears)
                if (set.hasField(col))
                    set.setValue(row, col, QVariant());
            set.post();
        }
    }
    m_nextSerial = serial;
    return {};
}

QString BillDocument::navigate(const QString &sql, const Params &params)
{
    // When no bill is found the current one stays open, and the call returns an empty text.
    const QVariant found = m_book.scalar(sql, params);
    if (found.isNull() || found.toString().isEmpty())
        return {};
    return openHeader(found.toString());
}

QString BillDocument::First()
{
    // First and Last go by the order of the key's values, not by date or by when bills were
    // entered.
    return navigate(QStringLiteral("SELECT MIN(%1) FROM %2").arg(m_kind.key, m_kind.headerTable),
                    {});
}

QString BillDocument::Last()
{
    return navigate(QStringLiteral("SELECT MAX(%1) FROM %2").arg(m_kind.key, m_kind.headerTable),
                    {});
}

QString BillDocument::Previous()
{
    // From an empty window, Previous goes to the last bill and Next to the first.
    if (strMTableIDValue.isEmpty())
        return Last();
    return navigate(
        QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %1<:n").arg(m_kind.key, m_kind.headerTable),
        {{QStringLiteral("n"), strMTableIDValue}});
}

QString BillDocument::Next()
{
    if (strMTableIDValue.isEmpty())
        return First();
    return navigate(
        QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %1>:n").arg(m_kind.key, m_kind.headerTable),
        {{QStringLiteral("n"), strMTableIDValue}});
}

int BillDocument::appendLine()
{
    dtsDetail.append();
    const int row = dtsDetail.currentRow();
    if (dtsDetail.hasField(QStringLiteral("SerialNo")))
        dtsDetail.setValue(row, QStringLiteral("SerialNo"), ++m_nextSerial);
    dtsDetail.post();
    return row;
}

int BillDocument::appendLine(int serialNo)
{
    dtsDetail.append();
    const int row = dtsDetail.currentRow();
    if (dtsDetail.hasField(QStringLiteral("SerialNo")))
        dtsDetail.setValue(row, QStringLiteral("SerialNo"), serialNo);
    dtsDetail.post();
    // The counter never goes down. For example, appendLine(7) with a counter of 3 raises it to 7,
    // and the next appendLine() gives 8.
    m_nextSerial = std::max(m_nextSerial, serialNo);
    return row;
}

void BillDocument::clearLines()
{
    dtsDetail.clearRows();
    m_nextSerial = 0;
}

BillLine BillDocument::line(int row) const
{
    BillLine l;
    for (int f = 0; f < dtsDetail.fieldCount(); ++f)
        l.insert(dtsDetail.field(f).name, dtsDetail.value(row, f));
    return l;
}

void BillDocument::setLine(int row, const BillLine &l)
{
    for (int f = 0; f < dtsDetail.fieldCount(); ++f) {
        // Each field takes its value from the line by name, and only changed values are written.
        const QVariant v = LineValue(l, dtsDetail.field(f).name);
        if (v != dtsDetail.value(row, f))
            dtsDetail.setValue(row, f, v);
    }
}

LineMessage BillDocument::editLine(int row, const QString &column, const QVariant &value,
                                   const LineRules &rules)
{
    // Lines change only while adding or modifying.
    if (intEdit == 0)
        return {LineMessage::Error, QString::fromUtf8(NotEditingScanMessage)};
    // A unit change is handled by setLineUnit instead of the generic rules.
    if (column.compare(QStringLiteral("Unit"), Qt::CaseInsensitive) == 0)
        return setLineUnit(row, value.toString());
    BillLine l = line(row);
    LineRules r = rules;
    // A line whose DiscountFlag is 1 forbids discounting even when the rules passed in allow it.
    r.discountForbidden = r.discountForbidden || LineNumber(l, QStringLiteral("DiscountFlag")) == 1;
    // EditLine works on a copy of the line, which is then written back field by field.
    const LineMessage m = EditLine(l, column, value, r);
    setLine(row, l);
    return m;
}

void BillDocument::deleteLine(int row)
{
    // Rows are deleted only while editing. Out-of-range rows are ignored.
    if (intEdit != 0 && row >= 0 && row < dtsDetail.rowCount())
        dtsDetail.deleteRow(row);
}

BillCommands BillDocument::commands(const QStringList &granted, bool administrator) const
{
    // An administrator may use every command, whatever the granted list holds.
    const auto may = [&](const char *right) {
        return administrator || granted.contains(QLatin1String(right));
    };
    BillCommands c;
    const bool editing = intEdit != 0;
    // What the state table has no row for is not offered, whatever the rights.
    const auto offers = [&](BillCommand command) {
        const BillTransition *t = m_kind.transition(command);
        return t && may(qPrintable(t->right));
    };
    c.copy = m_kind.copyable;
    // While editing, only copy, cancel, save and line deletion are offered.
    if (editing) {
        c.cancel = c.save = c.deleteLine = true;
        return c;
    }
    c.add = m_kind.transition(BillCommand::Save) && may("bAdd");
    c.search = c.navigate = true;
    // Printing needs a shown bill and the print right.
    c.print = isShown() && may("bPrint");
    if (!isShown())
        return c;
    const bool audited = isAudited();
    c.modify = !audited && offers(BillCommand::Edit);
    c.deleteBill = !audited && offers(BillCommand::Delete);
    c.audit = !audited && m_kind.audit && offers(BillCommand::Audit);
    c.unAudit = audited && m_kind.unAudit && offers(BillCommand::UnAudit);
    c.red = audited && m_kind.red && offers(BillCommand::Red);
    // A red copy, or a bill already reversed, can be neither un-audited nor reversed again.
    if (isRed() || hasRed())
        c.unAudit = c.red = false;
    return c;
}

} // namespace vorta
