/*
 * Reads the table of query windows from a tab-separated resource into QueryDescriptor rows, and
 * supplies the pieces a query window assembles. These are the client-rights condition, the default
 * month condition, the statement with its WHERE filled in, quick-box values, drill conditions and
 * targets, chart points and running balances. QueryDescriptors parses the resource once and keeps
 * it for the whole run, so pointers from FindQueryDescriptor stay valid. Conditions travel as
 * BuiltCondition values, and DrillCondition extends a copy, leaving the caller's summary as it
 * was.
 */
#include "reports/querywindow.h"

#include "core/dictionary.h"
#include "core/session.h"
#include "platform/dataset.h"
#include "platform/dialect.h"
#include "reports/quickpanel.h"

#include <QFile>

#include <algorithm>

namespace vorta {

int QueryDescriptor::viewFormType() const
{
    // List and Boxes drills give 1, no drill gives 0, and the kinds that open a bill (Bill,
    // ByColumn, ByPrefix) give 2.
    switch (drill.kind) {
    case QueryDrill::Kind::List:
    case QueryDrill::Kind::Boxes:
        return 1;
    case QueryDrill::Kind::None:
        return 0;
    default:
        return 2;
    }
}

namespace {

QStringList listOf(const QString &text)
{
    QStringList out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.trimmed();
    return out;
}

QHash<QString, QString> mapOf(const QString &text)
{
    QHash<QString, QString> out;
    for (const QString &pair : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // The last = splits the pair, so a key may hold = and a value may not. A pair with no = or
        // no key is dropped. "Purchase receiving=frmCKJHOrder" maps the caption to the window.
        const qsizetype eq = pair.lastIndexOf(QLatin1Char('='));
        if (eq > 0)
            out.insert(pair.left(eq).trimmed(), pair.mid(eq + 1).trimmed());
    }
    return out;
}

// "list;frmQry…Detail;a.OrderNo;OrderNo", "bill;frmCKJHOrder;OrderNo",
// "column;Type;Purchase receiving=frmCKJHOrder|…", "prefix;OrderNo;PK=frmCKJHOrder|…",
// "boxes;frmQryPayDetail;SupplierCode,SupplierName".
bool parseDrill(const QString &text, QueryDrill *drill)
{
    const QStringList p = text.split(QLatin1Char(';'));
    const QString kind = p.value(0).trimmed();
    // An empty Drill cell means no drill: the default is kept and the row is accepted. An unknown
    // kind or a wrong number of parts makes the row invalid.
    if (kind.isEmpty())
        return true;
    if (kind == QLatin1String("list") && p.size() == 4) {
        *drill = {QueryDrill::Kind::List, p[1], p[2], p[3], {}, {}};
    } else if (kind == QLatin1String("bill") && p.size() == 3) {
        *drill = {QueryDrill::Kind::Bill, p[1], {}, p[2], {}, {}};
    } else if (kind == QLatin1String("column") && p.size() == 3) {
        *drill = {QueryDrill::Kind::ByColumn, {}, {}, p[1], mapOf(p[2]), {}};
    } else if (kind == QLatin1String("prefix") && p.size() == 3) {
        *drill = {QueryDrill::Kind::ByPrefix, {}, {}, p[1], mapOf(p[2]), {}};
    } else if (kind == QLatin1String("boxes") && p.size() == 3) {
        *drill = {QueryDrill::Kind::Boxes, p[1], {}, {}, {}, listOf(p[2])};
    } else {
        return false;
    }
    return true;
}

} // namespace

QList<QueryDescriptor> ParseQueryDescriptors(const QString &tsv, QString *error)
{
    QList<QueryDescriptor> out;
    QStringList lines = tsv.split(QLatin1Char('\n'));
    // Counts the skipped # lines so that the number in an error is the line in the file, header
    // included.
    int lineNo = 1;
    while (!lines.isEmpty() && lines.first().startsWith(QLatin1Char('#'))) {
        lines.removeFirst();
        ++lineNo;
    }
    if (lines.isEmpty())
        return out;
    const QStringList header = lines.takeFirst().trimmed().split(QLatin1Char('\t'));
    for (const QString &raw : std::as_const(lines)) {
        ++lineNo;
        QString line = raw;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList cells = line.split(QLatin1Char('\t'));
        // Cells are found by header name, so columns may come in any order, and a missing column
        // reads as empty.
        const auto cell = [&](const char *name) {
            const qsizetype i = header.indexOf(QLatin1String(name));
            return i < 0 ? QString() : cells.value(i).trimmed();
        };
        QueryDescriptor q;
        q.windowClass = cell("WindowClass");
        q.moduleNo = cell("ModuleNo");
        q.caption = cell("Caption");
        q.dataNo = cell("DataNo");
        q.sumFields = listOf(cell("Totals"));
        q.maskedCost = listOf(cell("MaskedCost"));
        q.periodField = cell("Period");
        q.explain = cell("Explain");
        q.ownSearch = cell("Search") == QLatin1String("own");
        q.balance = cell("Balance");
        q.clientRights = cell("Clients") == QLatin1String("1");
        const QStringList chart = listOf(cell("Chart"));
        q.chartLabel = chart.value(0);
        q.chartValue = chart.value(1);
        // One bad row rejects the whole table: the result is empty and the error names the line. A
        // row needs ModuleNo, DataNo and a valid Drill.
        if (q.moduleNo.isEmpty() || q.dataNo.isEmpty() || !parseDrill(cell("Drill"), &q.drill)) {
            if (error)
                *error = QStringLiteral("query windows, line %1: %2").arg(lineNo).arg(line);
            return {};
        }
        out << q;
    }
    return out;
}

const QList<QueryDescriptor> &QueryDescriptors()
{
    // Parsed once, on first use. A missing resource or a bad row leaves the list empty for the
    // rest of the run; a bad row also prints a warning.
    static const QList<QueryDescriptor> rows = [] {
        QFile file(QStringLiteral(":/template/querywindows.tsv"));
        if (!file.open(QIODevice::ReadOnly))
            return QList<QueryDescriptor>();
        QString error;
        QList<QueryDescriptor> parsed
            = ParseQueryDescriptors(QString::fromUtf8(file.readAll()), &error);
        if (!error.isEmpty())
            qWarning("%s", qPrintable(error));
        return parsed;
    }();
    return rows;
}

const QueryDescriptor *FindQueryDescriptor(const QString &moduleNo)
{
    // Returns the first match, ignoring case; the pointer refers into the static list.
    for (const QueryDescriptor &q : QueryDescriptors())
        if (q.moduleNo.compare(moduleNo, Qt::CaseInsensitive) == 0)
            return &q;
    return nullptr;
}

Condition QueryFixedCondition(const QueryDescriptor &query, const Session &session)
{
    // Only windows marked Clients=1 apply the session's client-rights filter, and only when that
    // filter is not blank.
    if (!query.clientRights || session.ClientRightFilter.trimmed().isEmpty())
        return {};
    return {session.ClientRightFilter, session.ClientRightParams};
}

BuiltCondition DefaultQueryCondition(const Dialect &dialect, const QueryDescriptor &query,
                                     const QDate &today)
{
    if (query.periodField.isEmpty())
        return {};
    // The month goes through BuildFilterCondition as an ordinary date row. It binds :dq0a at the
    // first day's midnight and :dq0b at midnight after the last day. Its explanation is then
    // replaced by the window's Explain, or by a fixed text.
    const PeriodRange month = RangeOf(Period::ThisMonth, today);
    FilterRow row;
    row.fieldsName = query.periodField;
    row.dataType = 3;
    row.typeValue = 2;
    row.op = QStringLiteral("属于");
    row.cValue1 = month.begin.toString(QStringLiteral("yyyy-MM-dd"));
    row.cValue2 = month.end.toString(QStringLiteral("yyyy-MM-dd"));
    row.cValue = row.cValue1 + QStringLiteral(" To ") + row.cValue2;
    BuiltCondition built = BuildFilterCondition(dialect, {row}, QStringLiteral("dq"));
    built.explain = query.explain.isEmpty() ? QStringLiteral("[ Time:This month ]") : query.explain;
    return built;
}

BuiltCondition DrillCondition(const BuiltCondition &summary, const QueryDrill &drill,
                              const QVariant &value, const QString &caption)
{
    BuiltCondition out = summary;
    // Named after the parameter count: a summary with two values binds :drill2. The value is bound
    // as text.
    const QString name = QStringLiteral("drill%1").arg(summary.params.size());
    out.params.insert(name, value.toString());
    const QString narrow = QStringLiteral("%1 = :%2").arg(drill.field, name);
    // The summary is parenthesised so that an OR inside it cannot get round the narrowing.
    out.sql = summary.sql.trimmed().isEmpty()
        ? narrow
        : QStringLiteral("(%1) AND %2").arg(summary.sql, narrow);
    // The list says what it was narrowed to, as a condition typed in would.
    out.explain
        += (summary.explain.trimmed().isEmpty() ? QStringLiteral(" [") : QStringLiteral("And ["))
        + (caption.isEmpty() ? drill.column : caption) + QStringLiteral(": ") + value.toString()
        + QStringLiteral("] ");
    return out;
}

QString DrillBillModule(const QueryDrill &drill, const DataSet &rows, int row)
{
    // Empty when the row is out of range, the column is absent or its value is blank.
    if (row < 0 || row >= rows.rowCount() || !rows.hasField(drill.column))
        return {};
    const QString value = rows.value(row, drill.column).toString().trimmed();
    if (value.isEmpty())
        return {};
    switch (drill.kind) {
    case QueryDrill::Kind::Bill:
        return drill.target;
    case QueryDrill::Kind::ByColumn:
        return drill.targets.value(value);
    case QueryDrill::Kind::ByPrefix:
        // The first two letters, upper-cased, pick the window: "pk0012" looks up "PK". A key not
        // in the map gives empty.
        return drill.targets.value(value.left(2).toUpper());
    default:
        return {};
    }
}

QString QueryStatement(const QString &dataSql, const QString &fixed, const BuiltCondition &chain)
{
    QString where = CombineConditions(fixed, chain.sql);
    // 1=1 keeps the statement valid when neither side restricts anything.
    if (where.trimmed().isEmpty())
        where = QStringLiteral("1=1");
    return FillDataSql(dataSql, where);
}

Params QueryParameters(const QString &dataSql, const QList<QuickBox> &boxes)
{
    // An empty box is empty text, never NULL: the statements test ":Name=''".
    const auto text = [](const QString &s) {
        return s.isNull() ? QStringLiteral("") : s;
    };
    Params out;
    for (const QuickBox &box : boxes) {
        // Boxes tagged 31 and 32 bind the fixed names BeginDate and EndDate. Other boxes bind
        // under their field name, and a chosen path takes precedence over typed text.
        if (box.tag == 31)
            out.insert(QStringLiteral("BeginDate"), QDateTime(box.date, QTime(0, 0)));
        else if (box.tag == 32)
            // The first moment after the range: the SQL compares with "<", so the whole last
            // day counts.
            out.insert(QStringLiteral("EndDate"), QDateTime(box.date.addDays(1), QTime(0, 0)));
        else if (!box.path.isEmpty())
            out.insert(box.fieldsName, box.path);
        else
            out.insert(box.fieldsName, text(box.text.trimmed()));
    }
    // Names match in any case: keep the spelling the SQL uses.
    Params bound;
    // Only names the SQL uses are bound. A name that no box supplied binds as empty text, so every
    // placeholder has a value.
    for (const QString &name : parseNamedParams(dataSql).names) {
        bool found = false;
        const QVariant v = paramValue(out, name, &found);
        bound.insert(name, found ? v : QVariant(text({})));
    }
    return bound;
}

QString CheckQueryDates(const QList<QuickBox> &boxes)
{
    bool begin = false, end = false;
    for (const QuickBox &box : boxes) {
        begin = begin || (box.tag == 31 && box.date.isValid());
        end = end || (box.tag == 32 && box.date.isValid());
    }
    // Needs at least one valid date of each kind; the two dates' order is not compared.
    return begin && end ? QString()
                        : QStringLiteral("Please choose the beginning date and ending date!");
}

QList<ChartPoint> ChartPoints(const DataSet &rows, const QString &label, const QString &value,
                              int most)
{
    QList<ChartPoint> points;
    if (!rows.hasField(label) || !rows.hasField(value))
        return points;
    for (int i = 0; i < rows.rowCount(); ++i)
        points.append({rows.value(i, label).toString(), rows.value(i, value).toDouble()});
    // Points are trimmed only when there are more than most. They are then sorted largest first,
    // with ties keeping row order, and most-1 of them are kept. With 10 points and most 5, the 4
    // largest stay and Other sums the remaining 6.
    if (most <= 1 || points.size() <= most)
        return points;
    std::stable_sort(points.begin(), points.end(),
                     [](const ChartPoint &a, const ChartPoint &b) { return a.value > b.value; });
    ChartPoint other {QStringLiteral("Other"), 0};
    for (qsizetype i = most - 1; i < points.size(); ++i)
        other.value += points[i].value;
    points.resize(most - 1);
    points.append(other);
    return points;
}

namespace {

struct BalanceRule
{
    // For each kind: the column that identifies a partner, the balance column being rewritten, the
    // Type text of an opening row, and the columns added and subtracted for each movement.
    const char *partner, *balance, *opening;
    QStringList plus, minus;
};

const QHash<QString, BalanceRule> &balanceRules()
{
    static const QHash<QString, BalanceRule> rules = {
        {QStringLiteral("payable"),
         {"SupplierNo",
          "EnAmount",
          "Beginning payable",
          {QStringLiteral("HKAmount"), QStringLiteral("FYAmount")},
          {QStringLiteral("FKAmount"), QStringLiteral("YFAmount"),
           QStringLiteral("AdjustAmount")}}},
        {QStringLiteral("receivable"),
         {"ClientNo",
          "EnAmount",
          "Beginning receivable",
          {QStringLiteral("HKAmount"), QStringLiteral("FYAmount")},
          {QStringLiteral("SKAmount"), QStringLiteral("YSAmount"),
           QStringLiteral("AdjustAmount")}}},
        {QStringLiteral("account"),
         {"AccSubjectNo",
          "EndAmount",
          "Beginning Amount",
          {QStringLiteral("NowInAmount")},
          {QStringLiteral("NowOutAmount")}}},
    };
    return rules;
}

} // namespace

QString RunningBalanceField(const QString &kind)
{
    const auto it = balanceRules().constFind(kind);
    return it == balanceRules().cend() ? QString() : QString::fromLatin1(it->balance);
}

std::optional<double> ApplyRunningBalance(DataSet &rows, const QString &kind)
{
    // An unknown kind, or a missing balance or partner column, gives nullopt. Data with no rows
    // gives 0. A movement column the data lacks counts as 0.
    if (!balanceRules().contains(kind))
        return std::nullopt;
    const BalanceRule &r = balanceRules()[kind];
    const QString balance = QLatin1String(r.balance);
    if (!rows.hasField(balance) || !rows.hasField(QLatin1String(r.partner)))
        return std::nullopt;
    const auto amount = [&](int row, const QString &field) {
        return rows.hasField(field) ? rows.value(row, field).toDouble() : 0.0;
    };
    double running = 0;
    double closed = 0; // the last balances of the partners before the current one
    QVariant partner;
    // Rows must arrive grouped by partner. Example: A opens at 100, and a row with HKAmount 50 and
    // FKAmount 20 becomes 130. B opens at 10, and a row adding 5 becomes 15. The result is 130 +
    // 15 = 145.
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QVariant who = rows.value(i, QLatin1String(r.partner));
        const bool opening = rows.hasField(QStringLiteral("Type"))
            && rows.value(i, QStringLiteral("Type")).toString() == QLatin1String(r.opening);
        // The first row, a new partner or an opening row restarts from that row's own balance and
        // leaves the row untouched. Only a change of partner adds the previous running value to
        // closed, so an opening row within one partner drops what ran before.
        if (i == 0 || who != partner || opening) {
            if (i > 0 && who != partner)
                closed += running;
            running = rows.value(i, balance).toDouble();
            partner = who;
            continue;
        }
        for (const QString &f : r.plus)
            running += amount(i, f);
        for (const QString &f : r.minus)
            running -= amount(i, f);
        rows.setValue(i, balance, running);
    }
    rows.acceptChanges();
    return rows.rowCount() > 0 ? closed + running : 0.0;
}

} // namespace vorta
