/*
 * Compiles a filter text into a tree of RowFilter nodes that each test one row's values. The Lexer
 * turns the whole text into tokens ending with an End token. The Parser then descends by
 * precedence: Or loosest, then And, then Not and parentheses, then one comparison. It builds
 * AndNode, NotNode, NullTest, Compare, LikeNode or Constant nodes, resolving field names to
 * indexes and typing constants once, at compile time. The nodes keep positions into the row
 * vector, so a tree only fits rows laid out like the field list it was compiled against. Malformed
 * text throws DataSetError from either stage.
 */
#include "platform/datasetfilter.h"

#include <QRegularExpression>

namespace vorta {

namespace {

enum class Tok { End, Name, Text, Number, Op, LParen, RParen, And, Or, Not, Like, Is, Null };

struct Token
{
    Tok kind = Tok::End;
    QString text;
};

class Lexer
{
public:
    explicit Lexer(const QString &s)
        : m_s(s)
    { }

    // Scans the text once, left to right, and finishes with an End token that the Parser uses to
    // detect the end of the text; any character that starts no token throws.
    QList<Token> run()
    {
        QList<Token> out;
        while (true) {
            skipBlanks();
            if (m_i >= m_s.size()) {
                out << Token {Tok::End, {}};
                return out;
            }
            const QChar c = m_s.at(m_i);
            if (c == QLatin1Char('(')) {
                out << Token {Tok::LParen, QStringLiteral("(")};
                ++m_i;
            } else if (c == QLatin1Char(')')) {
                out << Token {Tok::RParen, QStringLiteral(")")};
                ++m_i;
            } else if (c == QLatin1Char('\'')) {
                out << Token {Tok::Text, quoted()};
            } else if (c == QLatin1Char('[')) {
                // A bracketed name runs to the first ']', so it may hold spaces or keywords but
                // never ']' itself: "[Due Date]" gives the Name token "Due Date".
                const qsizetype end = m_s.indexOf(QLatin1Char(']'), m_i);
                if (end < 0)
                    throw DataSetError(QStringLiteral("Filter: missing ] in \"%1\"").arg(m_s));
                out << Token {Tok::Name, m_s.mid(m_i + 1, end - m_i - 1)};
                m_i = end + 1;
            } else if (QStringLiteral("=<>!").contains(c)) {
                QString op(c);
                ++m_i;
                if (m_i < m_s.size()
                    && (m_s.at(m_i) == QLatin1Char('=')
                        || (c == QLatin1Char('<') && m_s.at(m_i) == QLatin1Char('>')))) {
                    op += m_s.at(m_i);
                    ++m_i;
                }
                if (op == QLatin1String("!="))
                    op = QStringLiteral("<>");
                if (op == QLatin1String("!") || op == QLatin1String("=="))
                    throw DataSetError(QStringLiteral("Filter: unknown operator %1").arg(op));
                out << Token {Tok::Op, op};
            } else if (c.isDigit() || c == QLatin1Char('.')
                       || (c == QLatin1Char('-') && m_i + 1 < m_s.size()
                           && (m_s.at(m_i + 1).isDigit() || m_s.at(m_i + 1) == QLatin1Char('.')))) {
                const qsizetype start = m_i++;
                while (m_i < m_s.size()
                       && (m_s.at(m_i).isDigit() || m_s.at(m_i) == QLatin1Char('.')))
                    ++m_i;
                out << Token {Tok::Number, m_s.mid(start, m_i - start)};
            } else if (c.isLetter() || c == QLatin1Char('_')) {
                const qsizetype start = m_i;
                while (m_i < m_s.size()
                       && (m_s.at(m_i).isLetterOrNumber() || m_s.at(m_i) == QLatin1Char('_')))
                    ++m_i;
                const QString word = m_s.mid(start, m_i - start);
                const QString up = word.toUpper();
                Tok k = Tok::Name;
                if (up == QLatin1String("AND"))
                    k = Tok::And;
                else if (up == QLatin1String("OR"))
                    k = Tok::Or;
                else if (up == QLatin1String("NOT"))
                    k = Tok::Not;
                else if (up == QLatin1String("LIKE"))
                    k = Tok::Like;
                else if (up == QLatin1String("IS"))
                    k = Tok::Is;
                else if (up == QLatin1String("NULL"))
                    k = Tok::Null;
                out << Token {k, word};
            } else {
                throw DataSetError(
                    QStringLiteral("Filter: unexpected \"%1\" in \"%2\"").arg(c).arg(m_s));
            }
        }
    }

private:
    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s.at(m_i).isSpace())
            ++m_i;
    }
    // Called on the opening quote. A doubled quote inside the text yields one quote, so 'O''Neil'
    // reads O'Neil; reaching the end of the text without a closing quote throws.
    QString quoted()
    {
        QString out;
        ++m_i;
        while (m_i < m_s.size()) {
            const QChar c = m_s.at(m_i++);
            if (c == QLatin1Char('\'')) {
                if (m_i < m_s.size() && m_s.at(m_i) == QLatin1Char('\'')) {
                    out += c;
                    ++m_i;
                    continue;
                }
                return out;
            }
            out += c;
        }
        throw DataSetError(QStringLiteral("Filter: unterminated text in \"%1\"").arg(m_s));
    }

    // Held by reference, so the text must outlive the Lexer's run().
    const QString &m_s;
    qsizetype m_i = 0;
};

// An operand: a field of the row, a constant, or NULL.
struct Operand
{
    // When field is 0 or more, get() reads that position of the row; otherwise it uses constant.
    // isNull marks the Null keyword, which the Parser turns into a NullTest where it can.
    int field = -1;
    QVariant constant;
    bool isNull = false;
    // Returns a reference into the row or into this operand's own constant, so no value is copied
    // per row.
    const QVariant &get(const QVector<QVariant> &row) const
    {
        return field >= 0 ? row[field] : constant;
    }
};

class Constant final : public RowFilter
{
public:
    explicit Constant(bool value)
        : m_value(value)
    { }
    bool matches(const QVector<QVariant> &) const override { return m_value; }

private:
    bool m_value;
};

class AndNode final : public RowFilter
{
public:
    // Serves for both And and Or, chosen by isOr. The operators short-circuit, so the right side
    // is not evaluated once the left decides.
    AndNode(std::shared_ptr<const RowFilter> a, std::shared_ptr<const RowFilter> b, bool isOr)
        : m_a(std::move(a))
        , m_b(std::move(b))
        , m_or(isOr)
    { }
    bool matches(const QVector<QVariant> &row) const override
    {
        return m_or ? (m_a->matches(row) || m_b->matches(row))
                    : (m_a->matches(row) && m_b->matches(row));
    }

private:
    std::shared_ptr<const RowFilter> m_a, m_b;
    bool m_or;
};

class NotNode final : public RowFilter
{
public:
    explicit NotNode(std::shared_ptr<const RowFilter> a)
        : m_a(std::move(a))
    { }
    bool matches(const QVector<QVariant> &row) const override { return !m_a->matches(row); }

private:
    std::shared_ptr<const RowFilter> m_a;
};

class NullTest final : public RowFilter
{
public:
    NullTest(Operand o, bool wantNull)
        : m_o(std::move(o))
        , m_wantNull(wantNull)
    { }
    // wantNull is true for "Is Null" and "= Null", and false for "Is Not Null" and "<> Null".
    bool matches(const QVector<QVariant> &row) const override
    {
        return isNullValue(m_o.get(row)) == m_wantNull;
    }

private:
    Operand m_o;
    bool m_wantNull;
};

class Compare final : public RowFilter
{
public:
    Compare(Operand a, Operand b, QString op, FieldType type, bool ci)
        : m_a(std::move(a))
        , m_b(std::move(b))
        , m_type(type)
        , m_ci(ci)
    {
        // The operator text is mapped once to a Want value, so matches() only switches. The Lexer
        // yields just six operator texts, and the last of them, ">=", falls to Ge.
        if (op == QLatin1String("="))
            m_want = Eq;
        else if (op == QLatin1String("<>"))
            m_want = Ne;
        else if (op == QLatin1String("<"))
            m_want = Lt;
        else if (op == QLatin1String(">"))
            m_want = Gt;
        else if (op == QLatin1String("<="))
            m_want = Le;
        else
            m_want = Ge;
    }
    bool matches(const QVector<QVariant> &row) const override
    {
        const QVariant &a = m_a.get(row);
        const QVariant &b = m_b.get(row);
        // A null on either side makes every comparison false, <> included, so "qty <> 5" passes no
        // row whose qty is null.
        if (isNullValue(a) || isNullValue(b))
            return false;
        // compareValues orders the two values by the chosen type, honouring case-insensitivity;
        // only the sign of the result is used below.
        const int c = compareValues(a, b, m_type, m_ci);
        switch (m_want) {
        case Eq:
            return c == 0;
        case Ne:
            return c != 0;
        case Lt:
            return c < 0;
        case Gt:
            return c > 0;
        case Le:
            return c <= 0;
        case Ge:
            return c >= 0;
        }
        return false;
    }

private:
    enum Want { Eq, Ne, Lt, Gt, Le, Ge };
    Operand m_a, m_b;
    FieldType m_type;
    bool m_ci;
    Want m_want = Eq;
};

class LikeNode final : public RowFilter
{
public:
    LikeNode(Operand a, const QString &pattern, bool ci, FieldType type)
        : m_a(std::move(a))
        , m_type(type)
    {
        // The pattern becomes a regular expression: % becomes ".*", _ becomes ".", and every other
        // character is escaped so it matches literally. The expression is anchored, so the whole
        // text must match: 'AB%' matches "ABC" but not "XABC".
        QString re;
        for (QChar c : pattern) {
            if (c == QLatin1Char('%'))
                re += QLatin1String(".*");
            else if (c == QLatin1Char('_'))
                re += QLatin1Char('.');
            else
                re += QRegularExpression::escape(QString(c));
        }
        // DotMatchesEverything lets % and _ also span line breaks in multi-line text.
        QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
        if (ci)
            options |= QRegularExpression::CaseInsensitiveOption;
        m_re = QRegularExpression(QRegularExpression::anchoredPattern(re), options);
        m_re.optimize();
    }
    bool matches(const QVector<QVariant> &row) const override
    {
        const QVariant &a = m_a.get(row);
        if (isNullValue(a))
            return false;
        // Matched against the text the grid shows, so dates read "YYYY-MM-DD HH:MM:SS".
        return m_re.match(displayText(a, m_type)).hasMatch();
    }

private:
    Operand m_a;
    FieldType m_type;
    QRegularExpression m_re;
};

class Parser
{
public:
    // The text is tokenised here, so lexing errors throw from the constructor. Text and fields are
    // held by reference and must outlive the Parser.
    Parser(const QString &text, const QList<Field> &fields, bool ci)
        : m_text(text)
        , m_fields(fields)
        , m_ci(ci)
        , m_tokens(Lexer(text).run())
    { }

    std::shared_ptr<const RowFilter> parse()
    {
        auto e = orExpr();
        if (peek().kind != Tok::End)
            fail(QStringLiteral("unexpected \"%1\"").arg(peek().text));
        return e;
    }

private:
    const Token &peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos++]; }
    [[noreturn]] void fail(const QString &why) const
    {
        throw DataSetError(QStringLiteral("Filter \"%1\": %2").arg(m_text, why));
    }

    // Or chains to the left and binds more loosely than And: "a=1 or b=2 and c=3" parses as a=1 or
    // (b=2 and c=3).
    std::shared_ptr<const RowFilter> orExpr()
    {
        auto left = andExpr();
        while (peek().kind == Tok::Or) {
            take();
            left = std::make_shared<AndNode>(left, andExpr(), true);
        }
        return left;
    }
    std::shared_ptr<const RowFilter> andExpr()
    {
        auto left = notExpr();
        while (peek().kind == Tok::And) {
            take();
            left = std::make_shared<AndNode>(left, notExpr(), false);
        }
        return left;
    }
    // Not is a recursive prefix, so "not not x" parses. A parenthesis starts over at orExpr and
    // must be closed by ')'.
    std::shared_ptr<const RowFilter> notExpr()
    {
        if (peek().kind == Tok::Not) {
            take();
            return std::make_shared<NotNode>(notExpr());
        }
        if (peek().kind == Tok::LParen) {
            take();
            auto e = orExpr();
            if (take().kind != Tok::RParen)
                fail(QStringLiteral("missing )"));
            return e;
        }
        return comparison();
    }

    Operand operand()
    {
        const Token t = take();
        Operand o;
        switch (t.kind) {
        case Tok::Name:
            o.field = indexOfField(m_fields, t.text);
            if (o.field < 0)
                fail(QStringLiteral("no field \"%1\"").arg(t.text));
            break;
        case Tok::Text:
            o.constant = t.text;
            break;
        case Tok::Number: {
            bool ok = false;
            const double d = t.text.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("bad number %1").arg(t.text));
            o.constant = d;
            break;
        }
        case Tok::Null:
            o.isNull = true;
            break;
        default:
            fail(QStringLiteral("expected a field or a value, found \"%1\"").arg(t.text));
        }
        return o;
    }

    // Accepts three forms: an operand followed by Is [Not] Null, by [Not] Like and a quoted
    // pattern, or by an operator and a second operand.
    std::shared_ptr<const RowFilter> comparison()
    {
        Operand a = operand();
        const Token t = take();
        if (t.kind == Tok::Is) {
            bool negate = false;
            if (peek().kind == Tok::Not) {
                take();
                negate = true;
            }
            if (take().kind != Tok::Null)
                fail(QStringLiteral("expected Null after Is"));
            return std::make_shared<NullTest>(a, !negate);
        }
        bool negateLike = false;
        Token op = t;
        // Not followed by Like wraps the LikeNode in a NotNode. Since LikeNode fails on null, a
        // null value passes Not Like.
        if (t.kind == Tok::Not && peek().kind == Tok::Like) {
            negateLike = true;
            op = take();
        }
        if (op.kind == Tok::Like) {
            const Token pattern = take();
            if (pattern.kind != Tok::Text)
                fail(QStringLiteral("Like needs a quoted pattern"));
            // A field's type decides the text Like sees, while a constant is matched as a String.
            const FieldType type = a.field >= 0 ? m_fields[a.field].type : FieldType::String;
            std::shared_ptr<const RowFilter> like
                = std::make_shared<LikeNode>(a, pattern.text, m_ci, type);
            return negateLike ? std::make_shared<NotNode>(like) : like;
        }
        if (op.kind != Tok::Op)
            fail(QStringLiteral("expected a comparison, found \"%1\"").arg(op.text));
        Operand b = operand();
        // Null on either side of = or <> becomes a NullTest of the other operand, so "Null = a"
        // means the same as "a Is Null". Any other operator with Null throws.
        if (a.isNull || b.isNull) {
            if (op.text != QLatin1String("=") && op.text != QLatin1String("<>"))
                fail(QStringLiteral("Null compares only with = or <>"));
            const Operand &other = a.isNull ? b : a;
            return std::make_shared<NullTest>(other, op.text == QLatin1String("="));
        }
        // Constants take the type of the field they are compared with.
        FieldType type = FieldType::String;
        // The first field found gives the type. Two number constants compare as Float, and
        // anything else compares as String: "1 < 2" is Float and "'a' = 'b'" is String.
        if (a.field >= 0)
            type = m_fields[a.field].type;
        else if (b.field >= 0)
            type = m_fields[b.field].type;
        else if (a.constant.typeId() == QMetaType::Double
                 && b.constant.typeId() == QMetaType::Double)
            type = FieldType::Float;
        // A fractional number against an integer field compares as a number, not truncated.
        const auto coerce = [type](Operand &o) {
            // Each constant is converted to the chosen type through coerceValue, except a Double
            // set against an Integer field.
            if (o.field < 0
                && !(type == FieldType::Integer && o.constant.typeId() == QMetaType::Double))
                o.constant = coerceValue(o.constant, type);
        };
        coerce(a);
        coerce(b);
        // Text that is no number (or no date) never equals a value of a numeric or date
        // field: '' must not read as 0.
        const auto foreign = [type](const Operand &o) {
            // A constant still holding a QString after coercion to a type other than String or
            // Blob makes the whole test a Constant. That Constant is true only for <>, so "qty <>
            // 'abc'" passes every row, null ones included, and "qty = 'abc'" passes none.
            return o.field < 0 && type != FieldType::String && type != FieldType::Blob
                && o.constant.typeId() == QMetaType::QString;
        };
        if (foreign(a) || foreign(b))
            return std::make_shared<Constant>(op.text == QLatin1String("<>"));
        return std::make_shared<Compare>(a, b, op.text, type, m_ci);
    }

    const QString &m_text;
    const QList<Field> &m_fields;
    bool m_ci;
    QList<Token> m_tokens;
    int m_pos = 0;
};

// Returned for blank text, so an empty filter keeps every row.
class AcceptAll final : public RowFilter
{
public:
    bool matches(const QVector<QVariant> &) const override { return true; }
};

} // namespace

std::shared_ptr<const RowFilter> RowFilter::compile(const QString &text, const QList<Field> &fields,
                                                    bool caseInsensitive)
{
    // Text made only of whitespace never reaches the Lexer. Any other text is parsed in full, and
    // errors propagate as DataSetError.
    if (text.trimmed().isEmpty())
        return std::make_shared<AcceptAll>();
    return Parser(text, fields, caseInsensitive).parse();
}

} // namespace vorta
