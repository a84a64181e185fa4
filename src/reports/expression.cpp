/*
 * Parses report expressions into a tree and evaluates them against a Scope, then formats the
 * results as text for template fields. Parser turns a string into Node trees, reading one token
 * ahead and descending from "or" down to literals, names and calls. The evaluate, call and
 * aggregate functions walk that tree, taking field values, page numbers and row iteration from the
 * Scope. A masked value is carried through arithmetic and functions so a hidden amount never
 * becomes a visible number. TextExpander::expand finds each [expression] in a text, parses it once
 * into its cache, evaluates it and writes the result through FormatValue.
 */
#include "reports/expression.h"

#include "core/capitals.h"
#include "platform/datafield.h"
#include "platform/formatfloat.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <vector>

namespace vorta::reports {

// A parsed expression node that owns its children: Literal keeps its value, Name and Call keep the
// identifier, Unary and Binary keep the operator, and args holds one operand, two operands or the
// call's arguments in order.
struct Node
{
    enum Kind { Literal, Name, Unary, Binary, Call } kind = Literal;
    QVariant value;
    QString name; // identifier, operator or function (lower case for the last two)
    std::vector<std::unique_ptr<Node>> args;
};

namespace {

// Expression::parse rejects longer texts before any parsing starts.
constexpr int MaxExpressionChars = 4096;
// Checked through deeper(); depth grows only inside parentheses, call arguments and repeated
// prefix operators, so a 65-deep nesting of parentheses fails rather than using up the stack.
constexpr int MaxDepth = 64;

// Every parse and evaluation error leaves through this single throw, which TextExpander::expand
// catches as ExpressionError.
[[noreturn]] void fail(const QString &message)
{
    throw ExpressionError(message.toStdString());
}

struct Token
{
    // pos is the zero-based offset where the token starts; error messages show it plus one.
    enum Type { End, Number, String, Ident, Op, LParen, RParen, Comma } type = End;
    QString text;
    double number = 0;
    int pos = 0;
};

bool identStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool identPart(QChar c)
{
    // A dot may continue a name, so Table.Field reads as one identifier rather than a name
    // followed by something else.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.');
}

class Parser
{
public:
    explicit Parser(const QString &text)
        : m_s(text)
    {
        // Reads the first token so that m_tok is current before any parse function looks at it.
        advance();
    }

    std::unique_ptr<Node> parseAll()
    {
        auto node = parseOr(0);
        // Anything left after a whole expression is an error, e.g. "1 2" reports unexpected "2" at
        // 3.
        if (m_tok.type != Token::End)
            fail(QStringLiteral("unexpected \"%1\" at %2").arg(m_tok.text).arg(m_tok.pos + 1));
        return node;
    }

private:
    // Tokenizes one step on demand: skips white space, records the start in pos, and leaves type
    // End at the end of the text.
    void advance()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
        m_tok = Token();
        m_tok.pos = int(m_i);
        if (m_i >= m_s.size())
            return;
        const QChar c = m_s.at(m_i);
        if (c.isDigit()
            || (c == QLatin1Char('.') && m_i + 1 < m_s.size() && m_s.at(m_i + 1).isDigit())) {
            const qsizetype start = m_i;
            // Digits and dots are taken as one run and then converted, so "1.2.3" becomes a single
            // token that fails as a bad number instead of splitting.
            while (m_i < m_s.size() && (m_s.at(m_i).isDigit() || m_s.at(m_i) == QLatin1Char('.')))
                ++m_i;
            bool ok = false;
            m_tok.type = Token::Number;
            m_tok.text = m_s.mid(start, m_i - start);
            m_tok.number = m_tok.text.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("bad number \"%1\"").arg(m_tok.text));
            return;
        }
        // Either quote starts a text, which ends at the same quote; a doubled quote stands for
        // one, so 'it''s' gives it's.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            ++m_i;
            QString out;
            for (;;) {
                if (m_i >= m_s.size())
                    fail(QStringLiteral("a text is not closed"));
                const QChar d = m_s.at(m_i++);
                if (d == c) {
                    if (m_i < m_s.size() && m_s.at(m_i) == c) { // doubled quote
                        out += c;
                        ++m_i;
                        continue;
                    }
                    break;
                }
                out += d;
            }
            m_tok.type = Token::String;
            m_tok.text = out;
            return;
        }
        // A bracketed name is always an identifier, even [and] or one containing spaces or
        // operators; its inner text is trimmed.
        if (c == QLatin1Char('[')) { // a name with any characters but ]
            const qsizetype end = m_s.indexOf(QLatin1Char(']'), m_i + 1);
            if (end < 0)
                fail(QStringLiteral("a [name] is not closed"));
            m_tok.type = Token::Ident;
            m_tok.text = m_s.mid(m_i + 1, end - m_i - 1).trimmed();
            m_i = end + 1;
            return;
        }
        if (identStart(c)) {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && identPart(m_s.at(m_i)))
                ++m_i;
            m_tok.type = Token::Ident;
            m_tok.text = m_s.mid(start, m_i - start);
            const QString lower = m_tok.text.toLower();
            // Keywords are matched without regard to case and stored in lower case, so isOp("and")
            // also matches AND.
            if (lower == QLatin1String("and") || lower == QLatin1String("or")
                || lower == QLatin1String("not") || lower == QLatin1String("mod")) {
                m_tok.type = Token::Op;
                m_tok.text = lower;
            }
            return;
        }
        // The character is consumed before the switch, so a two-character operator only needs to
        // take one more.
        ++m_i;
        switch (c.unicode()) {
        case '(':
            m_tok.type = Token::LParen;
            break;
        case ')':
            m_tok.type = Token::RParen;
            break;
        case ',':
            m_tok.type = Token::Comma;
            break;
        case '+':
        case '-':
        case '*':
        case '/':
        case '=':
            m_tok.type = Token::Op;
            m_tok.text = c;
            break;
        case '<':
        case '>':
            m_tok.type = Token::Op;
            m_tok.text = c;
            // Extends < and > to <=, >= and <>; a lone > followed by < stays two tokens.
            if (m_i < m_s.size()
                && (m_s.at(m_i) == QLatin1Char('=')
                    || (c == QLatin1Char('<') && m_s.at(m_i) == QLatin1Char('>'))))
                m_tok.text += m_s.at(m_i++);
            break;
        default:
            fail(QStringLiteral("unexpected \"%1\" at %2").arg(c).arg(m_tok.pos + 1));
        }
        // Parentheses and the comma carry their character as text only so error messages can quote
        // it.
        if (m_tok.type != Token::Op)
            m_tok.text = c;
    }

    bool isOp(const char *op) const
    {
        return m_tok.type == Token::Op && m_tok.text == QLatin1String(op);
    }

    static std::unique_ptr<Node> binary(const QString &op, std::unique_ptr<Node> a,
                                        std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>();
        n->kind = Node::Binary;
        n->name = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    void deeper(int depth) const
    {
        if (depth > MaxDepth)
            fail(QStringLiteral("nested deeper than %1 levels").arg(MaxDepth));
    }

    // Precedence from loosest to tightest: or, and, not, comparison, additive, multiplicative,
    // prefix sign, primary; each level loops, so equal operators group to the left.
    std::unique_ptr<Node> parseOr(int depth)
    {
        deeper(depth);
        auto left = parseAnd(depth);
        while (isOp("or")) {
            advance();
            left = binary(QStringLiteral("or"), std::move(left), parseAnd(depth));
        }
        return left;
    }

    std::unique_ptr<Node> parseAnd(int depth)
    {
        auto left = parseNot(depth);
        while (isOp("and")) {
            advance();
            left = binary(QStringLiteral("and"), std::move(left), parseNot(depth));
        }
        return left;
    }

    // Not binds looser than comparison, so not a = b means not (a = b); each repeated not adds a
    // level of depth.
    std::unique_ptr<Node> parseNot(int depth)
    {
        deeper(depth);
        if (isOp("not")) {
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->name = QStringLiteral("not");
            n->args.push_back(parseNot(depth + 1));
            return n;
        }
        return parseComparison(depth);
    }

    std::unique_ptr<Node> parseComparison(int depth)
    {
        auto left = parseAdditive(depth);
        // Comparisons loop like the arithmetic levels, so a < b < c compares the boolean result of
        // a < b with c.
        while (m_tok.type == Token::Op
               && QStringList({"=", "<>", "<", ">", "<=", ">="}).contains(m_tok.text)) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, std::move(left), parseAdditive(depth));
        }
        return left;
    }

    std::unique_ptr<Node> parseAdditive(int depth)
    {
        auto left = parseMultiplicative(depth);
        while (isOp("+") || isOp("-")) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, std::move(left), parseMultiplicative(depth));
        }
        return left;
    }

    std::unique_ptr<Node> parseMultiplicative(int depth)
    {
        auto left = parseUnary(depth);
        while (isOp("*") || isOp("/") || isOp("mod")) {
            const QString op = m_tok.text;
            advance();
            left = binary(op, std::move(left), parseUnary(depth));
        }
        return left;
    }

    // A prefix sign binds tighter than * and /, so -2 * 3 is (-2) * 3.
    std::unique_ptr<Node> parseUnary(int depth)
    {
        deeper(depth);
        if (isOp("-") || isOp("+")) {
            const QString op = m_tok.text;
            advance();
            auto n = std::make_unique<Node>();
            n->kind = Node::Unary;
            n->name = op;
            n->args.push_back(parseUnary(depth + 1));
            return n;
        }
        return parsePrimary(depth);
    }

    // A name followed by "(" becomes a call; without it, it stays a Name resolved at evaluation
    // time.
    std::unique_ptr<Node> parsePrimary(int depth)
    {
        deeper(depth);
        auto n = std::make_unique<Node>();
        switch (m_tok.type) {
        case Token::Number:
            n->value = m_tok.number;
            advance();
            return n;
        case Token::String:
            n->value = m_tok.text;
            advance();
            return n;
        case Token::LParen: {
            advance();
            // Parentheses yield the inner tree itself; grouping leaves no node of its own.
            auto inner = parseOr(depth + 1);
            if (m_tok.type != Token::RParen)
                fail(QStringLiteral("\")\" expected at %1").arg(m_tok.pos + 1));
            advance();
            return inner;
        }
        case Token::Ident: {
            const QString name = m_tok.text;
            advance();
            if (m_tok.type != Token::LParen) {
                n->kind = Node::Name;
                n->name = name;
                return n;
            }
            advance();
            n->kind = Node::Call;
            // Function names are lower-cased here, which is why evaluation and the arity table
            // compare only lower-case names.
            n->name = name.toLower();
            if (m_tok.type != Token::RParen) {
                for (;;) {
                    n->args.push_back(parseOr(depth + 1));
                    if (m_tok.type == Token::Comma) {
                        advance();
                        continue;
                    }
                    break;
                }
            }
            if (m_tok.type != Token::RParen)
                fail(QStringLiteral("\")\" expected at %1").arg(m_tok.pos + 1));
            advance();
            // Unknown functions and wrong argument counts are rejected at parse time, so call()
            // can index args without bounds checks.
            checkCall(*n);
            return n;
        }
        default:
            fail(
                m_tok.type == Token::End
                    ? QStringLiteral("the expression ends too early")
                    : QStringLiteral("unexpected \"%1\" at %2").arg(m_tok.text).arg(m_tok.pos + 1));
        }
    }

    static void checkCall(const Node &n)
    {
        // Minimum and maximum argument counts for each function: count accepts none or one, round
        // one or two, and the rest an exact number.
        static const QHash<QString, std::pair<int, int>> arity = {
            {QStringLiteral("changetoch"), {1, 1}},  {QStringLiteral("sum"), {1, 1}},
            {QStringLiteral("count"), {0, 1}},       {QStringLiteral("avg"), {1, 1}},
            {QStringLiteral("min"), {1, 1}},         {QStringLiteral("max"), {1, 1}},
            {QStringLiteral("formatfloat"), {2, 2}}, {QStringLiteral("formatdatetime"), {2, 2}},
            {QStringLiteral("iif"), {3, 3}},         {QStringLiteral("round"), {1, 2}},
            {QStringLiteral("abs"), {1, 1}},         {QStringLiteral("int"), {1, 1}},
            {QStringLiteral("trim"), {1, 1}},        {QStringLiteral("copy"), {3, 3}},
            {QStringLiteral("length"), {1, 1}},      {QStringLiteral("uppercase"), {1, 1}},
            {QStringLiteral("lowercase"), {1, 1}},   {QStringLiteral("page"), {0, 0}},
            {QStringLiteral("pagecount"), {0, 0}},   {QStringLiteral("line"), {0, 0}},
            {QStringLiteral("date"), {0, 0}},        {QStringLiteral("time"), {0, 0}},
        };
        const auto it = arity.find(n.name);
        if (it == arity.end())
            fail(QStringLiteral("unknown function %1").arg(n.name));
        const int count = int(n.args.size());
        if (count < it->first || count > it->second)
            fail(QStringLiteral("%1 takes %2 argument(s)")
                     .arg(n.name)
                     .arg(it->first == it->second
                              ? QString::number(it->first)
                              : QStringLiteral("%1 to %2").arg(it->first).arg(it->second)));
    }

    QString m_s;
    qsizetype m_i = 0;
    Token m_tok;
};

// A hidden cost ("******") stays hidden through every calculation made from it.
bool isMasked(const QVariant &v)
{
    // Only a text equal to MaskedText counts; a number is never masked.
    return v.typeId() == QMetaType::QString && v.toString() == QLatin1String(MaskedText);
}

QVariant masked()
{
    return QString::fromLatin1(MaskedText);
}

bool isNumeric(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    // Bool counts as numeric, so true + 1 gives 2 and true compares with 1 as equal.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Numbers become a date time as whole days plus a fraction, so 1.5 adds one day and twelve hours
// to the base date; texts try the two fixed formats, and anything else falls back to QVariant's
// own conversion.
QDateTime toDateTime(const QVariant &v)
{
    // A number counts days from 1899-12-30, as the template functions always have.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0))
            .addMSecs(qRound64(v.toDouble() * 86400000.0));
    default:
        break;
    }
    if (v.typeId() == QMetaType::QString) {
        const QString text = v.toString().trimmed();
        for (const char *format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd"}) {
            const QDateTime dt = QDateTime::fromString(text, QLatin1String(format));
            if (dt.isValid())
                return dt;
        }
    }
    return v.toDateTime();
}

// Converts for arithmetic: null gives 0, numeric types convert directly, and texts must parse
// after trimming or evaluation fails, e.g. "abc" raises an error.
double toNumber(const QVariant &v)
{
    if (v.isNull())
        return 0; // an empty field counts as 0, as a blank cell does in a sum
    if (isNumeric(v))
        return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("\"%1\" is not a number").arg(v.toString()));
    return d;
}

// For texts only empty, "false" and "0", in any case, are false, so "no" is true; other values are
// true when non-zero or when they convert to true.
bool toBool(const QVariant &v)
{
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().toLower();
        return !(s.isEmpty() || s == QLatin1String("false") || s == QLatin1String("0"));
    }
    return v.isNull() ? false : v.toDouble() != 0 || v.toBool();
}

bool isDate(const QVariant &v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
}

// Numbers and nulls compare numerically, so null equals 0; two dates compare in time; everything
// else compares as text, so 10 against "9" is a text comparison and 10 comes first.
int compare(const QVariant &a, const QVariant &b)
{
    if ((isNumeric(a) || a.isNull()) && (isNumeric(b) || b.isNull())) {
        const double x = toNumber(a), y = toNumber(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (isDate(a) && isDate(b)) {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    return QString::compare(a.toString(), b.toString());
}

QVariant evaluate(const Node &n, const Scope &scope);

// Runs the argument once per row the scope offers: count() with no argument counts every row,
// while the other forms skip null values, and a masked value marks the result hidden instead of
// being counted.
QVariant aggregate(const Node &n, const Scope &scope)
{
    double sum = 0;
    int count = 0;
    bool hidden = false;
    QVariant best;
    scope.forEachRow([&](const Scope &row) {
        if (n.args.empty()) {
            ++count;
            return;
        }
        const QVariant v = evaluate(*n.args[0], row);
        if (v.isNull())
            return;
        if (isMasked(v)) {
            hidden = true;
            return;
        }
        ++count;
        // min and max keep the best value by compare(), so they work on texts and dates as well as
        // numbers.
        if (n.name == QLatin1String("min") || n.name == QLatin1String("max")) {
            if (!best.isValid()
                || (n.name == QLatin1String("min") ? compare(v, best) < 0 : compare(v, best) > 0))
                best = v;
        } else {
            sum += toNumber(v);
        }
    });
    // One hidden row hides sum, avg, min and max, but count still gives the number of non-null,
    // unmasked values.
    if (hidden && n.name != QLatin1String("count"))
        return masked();
    if (n.name == QLatin1String("sum"))
        return sum;
    if (n.name == QLatin1String("count"))
        return count;
    // avg divides by counted values only, so nulls do not lower it; with no values it gives 0.0.
    if (n.name == QLatin1String("avg"))
        return count ? QVariant(sum / count) : QVariant(0.0);
    // For min or max over no values this is an invalid QVariant, which FormatValue shows as an
    // empty text.
    return best;
}

QVariant call(const Node &n, const Scope &scope)
{
    const QString &f = n.name;
    // Aggregates and iif are handled before arguments are evaluated: aggregates evaluate per row,
    // and iif evaluates only the branch it picks, so an error in the other branch never fires.
    if (f == QLatin1String("sum") || f == QLatin1String("count") || f == QLatin1String("avg")
        || f == QLatin1String("min") || f == QLatin1String("max"))
        return aggregate(n, scope);
    if (f == QLatin1String("iif"))
        return toBool(evaluate(*n.args[0], scope)) ? evaluate(*n.args[1], scope)
                                                   : evaluate(*n.args[2], scope);
    if (f == QLatin1String("page"))
        return scope.page();
    if (f == QLatin1String("pagecount"))
        return scope.pageCount();
    if (f == QLatin1String("line"))
        return scope.line();
    if (f == QLatin1String("date"))
        return QDate::currentDate();
    // The time is returned as text while the date stays a QDate, so only the date reaches
    // FormatValue's date format.
    if (f == QLatin1String("time"))
        return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    std::vector<QVariant> a;
    for (const auto &arg : n.args)
        a.push_back(evaluate(*arg, scope));
    // Any masked argument masks the whole result, so Length or Copy of a hidden cost cannot reveal
    // anything about it.
    for (const QVariant &v : a)
        if (isMasked(v))
            return masked();
    if (f == QLatin1String("changetoch")) {
        // An empty text from NumberToCapitals is read as the amount being out of range.
        const QString text = NumberToCapitals(0, toNumber(a[0]));
        if (text.isEmpty())
            fail(QStringLiteral("the amount is too large for capitals"));
        return text;
    }
    if (f == QLatin1String("formatfloat"))
        return FormatFloat(a[0].toString(), toNumber(a[1]));
    if (f == QLatin1String("formatdatetime"))
        return FormatDateTime(a[0].toString(), toDateTime(a[1]));
    if (f == QLatin1String("round")) {
        const int places = a.size() > 1 ? int(toNumber(a[1])) : 0;
        if (places < 0 || places > 10)
            fail(QStringLiteral("Round keeps 0 to 10 places"));
        const double scale = std::pow(10.0, places);
        const double v = toNumber(a[0]);
        // Rounds half away from zero: 2.345 with 2 places gives 234.5 + 0.5 = 235 over 100, i.e.
        // 2.35, and -2.5 with 0 places gives -3; the 1e-9 lifts values whose scaled double lands
        // just under .5.
        return std::copysign(std::floor(std::fabs(v) * scale + 0.5 + 1e-9) / scale, v);
    }
    if (f == QLatin1String("abs"))
        return std::fabs(toNumber(a[0]));
    if (f == QLatin1String("int"))
        return std::trunc(toNumber(a[0]));
    if (f == QLatin1String("trim"))
        return a[0].toString().trimmed();
    // Start and count below one are clamped, e.g. Copy('abcdef', 2, 3) takes mid(1, 3) and gives
    // "bcd".
    if (f == QLatin1String("copy")) // 1-based, as template authors write it
        return a[0].toString().mid(std::max(0, int(toNumber(a[1])) - 1),
                                   std::max(0, int(toNumber(a[2]))));
    if (f == QLatin1String("length"))
        return int(a[0].toString().size());
    if (f == QLatin1String("uppercase"))
        return a[0].toString().toUpper();
    if (f == QLatin1String("lowercase"))
        return a[0].toString().toLower();
    fail(QStringLiteral("unknown function %1").arg(f));
}

QVariant evaluate(const Node &n, const Scope &scope)
{
    switch (n.kind) {
    case Node::Literal:
        return n.value;
    // Scope values come first, so a field named Page hides the built-in page number; the built-in
    // names and true/false are matched without regard to case.
    case Node::Name: {
        if (auto v = scope.lookup(n.name))
            return *v;
        const QString lower = n.name.toLower();
        if (lower == QLatin1String("page"))
            return scope.page();
        if (lower == QLatin1String("pagecount") || lower == QLatin1String("totalpages"))
            return scope.pageCount();
        if (lower == QLatin1String("line"))
            return scope.line();
        if (lower == QLatin1String("true") || lower == QLatin1String("false"))
            return lower == QLatin1String("true");
        fail(QStringLiteral("unknown name %1").arg(n.name));
    }
    case Node::Unary: {
        const QVariant v = evaluate(*n.args[0], scope);
        // A sign applied to a masked value leaves it masked, while not treats the mask as a
        // non-empty text and gives false.
        if (isMasked(v) && n.name != QLatin1String("not"))
            return v;
        if (n.name == QLatin1String("not"))
            return !toBool(v);
        return n.name == QLatin1String("-") ? -toNumber(v) : toNumber(v);
    }
    case Node::Binary: {
        const QString &op = n.name;
        // And and or use C++ short-circuiting, so the right side is not evaluated when the left
        // side decides the result.
        if (op == QLatin1String("and"))
            return toBool(evaluate(*n.args[0], scope)) && toBool(evaluate(*n.args[1], scope));
        if (op == QLatin1String("or"))
            return toBool(evaluate(*n.args[0], scope)) || toBool(evaluate(*n.args[1], scope));
        const QVariant a = evaluate(*n.args[0], scope), b = evaluate(*n.args[1], scope);
        // Only arithmetic is masked; comparisons still run on the mask text itself.
        if (isMasked(a) || isMasked(b)) {
            if (op == QLatin1String("+") && (a.typeId() == QMetaType::QString)
                && (b.typeId() == QMetaType::QString))
                return a.toString() + b.toString(); // joining texts shows nothing new
            if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*")
                || op == QLatin1String("/") || op == QLatin1String("mod"))
                return masked();
        }
        if (op == QLatin1String("+")) {
            // + joins as text when either side is a non-null text, e.g. 'No. ' + 5 gives "No. 5"
            // and "1" + 2 gives "12"; otherwise it adds numbers.
            const bool text = (a.typeId() == QMetaType::QString && !a.isNull())
                || (b.typeId() == QMetaType::QString && !b.isNull());
            if (text && !(isNumeric(a) && isNumeric(b)))
                return FormatValue(a) + FormatValue(b);
            return toNumber(a) + toNumber(b);
        }
        if (op == QLatin1String("-"))
            return toNumber(a) - toNumber(b);
        if (op == QLatin1String("*"))
            return toNumber(a) * toNumber(b);
        if (op == QLatin1String("/") || op == QLatin1String("mod")) {
            const double d = toNumber(b);
            if (d == 0)
                fail(QStringLiteral("division by zero"));
            // mod uses fmod, so the result takes the dividend's sign: -7 mod 3 gives -1.
            return op == QLatin1String("/") ? toNumber(a) / d : std::fmod(toNumber(a), d);
        }
        const int c = compare(a, b);
        if (op == QLatin1String("="))
            return c == 0;
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<"))
            return c < 0;
        if (op == QLatin1String(">"))
            return c > 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    case Node::Call:
        return call(n, scope);
    }
    return {};
}

} // namespace

// Scans every entry comparing names without regard to case, and returns the first match in the
// map's key order, passed through HostValue.
std::optional<QVariant> MapScope::lookup(const QString &name) const
{
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return HostValue(it.value());
    return std::nullopt;
}

// Turns texts that look like plain numbers into numbers so field values can be calculated with:
// "12" becomes 12 as a whole number, "1.5" a double, and "007", "", or "." stay text.
QVariant HostValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value;
    const QString text = value.toString().trimmed();
    static const QRegularExpression number(
        QStringLiteral("^[+-]?([1-9][0-9]*|0)?(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    if (text.isEmpty() || !number.match(text).hasMatch() || text == QLatin1String("."))
        return value; // codes with leading zeros ("007") stay text
    bool ok = false;
    // Integers that fit in a qlonglong stay exact; longer digit runs or fractions fall through to
    // a double, and a result that is not finite leaves the text unchanged.
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return whole;
    const double d = text.toDouble(&ok);
    return ok && std::isfinite(d) ? QVariant(d) : value;
}

Expression Expression::parse(const QString &text)
{
    if (text.size() > MaxExpressionChars)
        fail(QStringLiteral("longer than %1 characters").arg(MaxExpressionChars));
    // The text is kept with the tree; the tree is built once here and evaluate reuses it for every
    // scope.
    Expression e;
    e.m_text = text;
    e.m_root = Parser(text).parseAll();
    return e;
}

QVariant Expression::evaluate(const Scope &scope) const
{
    return reports::evaluate(*m_root, scope);
}

// Formats with a letter-run pattern: each run of one letter, in any case, is counted, e.g. yy
// gives a two-digit year and yyyy the full year; quoted parts are copied as they stand, and an
// invalid value gives an empty text.
QString FormatDateTime(const QString &format, const QDateTime &value)
{
    if (!value.isValid())
        return {};
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    bool afterHour = false; // "m" right after an hour means minutes
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            // An unclosed quote copies the rest of the format as literal text.
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        const QChar lower = c.toLower();
        qsizetype n = 1;
        while (i + n < format.size() && format.at(i + n).toLower() == lower)
            ++n;
        const auto two = [](int v) {
            return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
        };
        // Month and day names are always English, whatever the system locale.
        const QLocale english(QLocale::English);
        switch (lower.unicode()) {
        case 'y':
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year());
            break;
        case 'm':
            // After an hour m means minutes, so "hh:mm" gives minutes and "yyyy-mm-dd" months; the
            // colon leaves afterHour set because only letters change it.
            if (afterHour && n <= 2)
                out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            else if (n >= 4)
                out += english.monthName(d.month());
            else if (n == 3)
                out += english.monthName(d.month(), QLocale::ShortFormat);
            else
                out += n == 1 ? QString::number(d.month()) : two(d.month());
            break;
        case 'd':
            if (n >= 4)
                out += english.dayName(d.dayOfWeek());
            else if (n == 3)
                out += english.dayName(d.dayOfWeek(), QLocale::ShortFormat);
            else
                out += n == 1 ? QString::number(d.day()) : two(d.day());
            break;
        case 'h':
            out += n == 1 ? QString::number(t.hour()) : two(t.hour());
            break;
        // n always means minutes, whatever came before it.
        case 'n':
            out += n == 1 ? QString::number(t.minute()) : two(t.minute());
            break;
        case 's':
            out += n == 1 ? QString::number(t.second()) : two(t.second());
            break;
        case 'z':
            out += n >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'))
                          : QString::number(t.msec());
            break;
        default:
            // Any other run is copied through unchanged, e.g. "::" or "/".
            out += format.mid(i, n);
        }
        // Only letters reset afterHour, so m after h followed by separators still reads as
        // minutes.
        if (lower.isLetter())
            afterHour = lower == QLatin1Char('h');
        i += n;
    }
    return out;
}

// Null gives an empty text; whole numbers print as they are and doubles with 15 significant digits
// unless a number format is given, so 0.1 + 0.2 shows 0.3.
QString FormatValue(const QVariant &value, const QString &numberFormat, const QString &dateFormat)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        if (!numberFormat.isEmpty())
            return FormatFloat(numberFormat, value.toDouble());
        return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
            ? QString::number(value.toDouble(), 'g', 15)
            : value.toString();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // dateFormat is passed to QDateTime::toString, so it uses Qt's format letters, not
        // FormatDateTime's.
        if (!dateFormat.isEmpty())
            return dt.toString(dateFormat);
        // A midnight time is taken to mean a plain date and prints without the time part.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("yyyy-MM-dd"))
                                        : dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    case QMetaType::QDate:
        return value.toDate().toString(dateFormat.isEmpty() ? QStringLiteral("yyyy-MM-dd")
                                                            : dateFormat);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

// Copies text, replacing each [expression] with its formatted value; strict makes errors propagate
// instead of printing #ERROR.
QString TextExpander::expand(const QString &text, const Scope &scope, const QString &numberFormat,
                             const QString &dateFormat, bool strict)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            out += c;
            ++i;
            continue;
        }
        // The matching ], skipping nested [names] and quoted texts.
        int depth = 0;
        QChar quote;
        qsizetype j = i;
        // The scan starts on the opening [, which sets depth to 1, so "[Sum([Amount])]" yields the
        // source Sum([Amount]); brackets inside quotes are not counted.
        for (; j < text.size(); ++j) {
            const QChar d = text.at(j);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                quote = d;
            } else if (d == QLatin1Char('[')) {
                ++depth;
            } else if (d == QLatin1Char(']') && --depth == 0) {
                break;
            }
        }
        if (j >= text.size()) { // no closing ]: the rest is plain text
            out += text.mid(i);
            break;
        }
        const QString source = text.mid(i + 1, j - i - 1);
        try {
            // Parsed expressions are cached by source text, so repeated bands parse each field
            // once; a source that fails to parse is not inserted and is parsed again each time.
            auto it = m_cache.find(source);
            if (it == m_cache.end())
                it = m_cache.insert(source, Expression::parse(source));
            out += FormatValue(it->evaluate(scope), numberFormat, dateFormat);
        } catch (const ExpressionError &) {
            if (strict)
                throw;
            // Parse and evaluation errors print the same marker, so one bad field does not stop
            // the rest of the text.
            out += QStringLiteral("#ERROR");
        }
        i = j + 1;
    }
    return out;
}

} // namespace vorta::reports
