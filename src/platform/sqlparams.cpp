/*
 * Scans SQL text one character at a time, copying quoted strings and comments through untouched
 * and examining only the rest. parseNamedParams turns each :name marker into a positional ? and
 * records the marker's name, start and length. isSingleReadStatement blanks out the same quoted
 * and commented spans, then checks that what remains is a lone SELECT or WITH. Both rely on
 * closingQuote to find where a quoted span ends. paramValue resolves a marker name against the
 * bound values, and the identifier checks guard names that are spliced into SQL text.
 */
#include "platform/sqlparams.h"

#include "platform/dberror.h"

#include <QRegularExpression>

namespace vorta {

// A marker name must begin with a letter or underscore, so ":1" or a colon followed by a space
// stays literal text.
static bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

// The first character that is not a letter, digit or underscore ends the marker, so ":id)" yields
// the name id.
static bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index of the quote closing the quoted text that starts at open, or -1. A doubled quote
// stays inside; in PostgreSQL's E'…' strings a backslash escapes the next character too.
static qsizetype closingQuote(const QString &sql, qsizetype open)
{
    // The character at open is the quote itself, single or double, and only the same character can
    // close the span.
    const QChar q = sql.at(open);
    // An E or e directly before a single quote turns on backslash escapes, but only when that
    // letter is not the tail of a longer word: in E'a' the E counts, while in name'x' the e does
    // not, because the m before it is a name character.
    const bool backslashEscapes = q == QLatin1Char('\'') && open > 0
        && (sql.at(open - 1) == QLatin1Char('E') || sql.at(open - 1) == QLatin1Char('e'))
        && (open < 2 || !isNameChar(sql.at(open - 2)));
    for (qsizetype j = open + 1; j < sql.size(); ++j) {
        const QChar c = sql.at(j);
        if (backslashEscapes && c == QLatin1Char('\\')) {
            // Skips the escaped character, so in E'it\'s' the quote after the backslash does not
            // close the span.
            ++j;
        } else if (c == q) {
            // Two quotes in a row are one literal quote: in 'it''s' the scan steps over both and
            // closes at the final quote.
            if (j + 1 < sql.size() && sql.at(j + 1) == q)
                ++j;
            else
                return j;
        }
    }
    // Reaching the end means the quote never closes, and each caller decides what that means.
    return -1;
}

ParsedSql parseNamedParams(const QString &sql)
{
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // Every input character is copied except a marker, which becomes a single ?, so offsets in
    // out.sql drift from the original after the first marker.
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = closingQuote(sql, i);
            // An unclosed quote swallows the rest of the text, so no marker after it is taken.
            if (j < 0)
                j = n - 1;
            out.sql += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            // A -- comment runs up to the newline, which is then copied on the next pass.
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.sql += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':')) {
            // A cast such as x::int is copied whole, so the int after it is not read as a marker.
            if (i + 1 < n && sql.at(i + 1) == QLatin1Char(':')) {
                out.sql += QLatin1String("::");
                i += 2;
            } else if (i + 1 < n && isNameStart(sql.at(i + 1))) {
                qsizetype j = i + 1;
                while (j < n && isNameChar(sql.at(j)))
                    ++j;
                // For "WHERE id = :id" with i at the colon, names gets id, positions gets the
                // colon's index in the original text, and lengths gets 3, the colon plus two
                // letters.
                out.names << sql.mid(i + 1, j - i - 1);
                out.positions << i;
                out.lengths << (j - i);
                out.sql += QLatin1Char('?');
                i = j;
            } else {
                // A lone colon, such as one at the very end, is kept as written.
                out.sql += c;
                ++i;
            }
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

QVariant paramValue(const Params &params, const QString &name, bool *found)
{
    // An exact match is tried first; only on a miss does a linear scan compare without case, and
    // among keys differing only in case the first in the map's sorted order wins.
    auto it = params.constFind(name);
    if (it == params.cend()) {
        for (it = params.cbegin(); it != params.cend(); ++it) {
            if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                break;
        }
    }
    *found = it != params.cend();
    // found is written unconditionally, so callers must pass a non-null pointer.
    return *found ? it.value() : QVariant();
}

bool isSingleReadStatement(const QString &sql)
{
    // Blank out quoted text and comments, then look at what is left.
    QString code;
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype j = closingQuote(sql, i);
            if (j < 0)
                return false; // unterminated
            // Each quoted span becomes " x ", so a semicolon or keyword inside a string cannot
            // count, and the spaces keep neighbouring words apart.
            code += QLatin1String(" x ");
            i = j + 1;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            i = j < 0 ? n : j;
            code += QLatin1Char(' ');
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment could hide anything, so the statement is refused.
            if (j < 0)
                return false;
            i = j + 2;
            code += QLatin1Char(' ');
        } else if (c == QLatin1Char('$')) {
            return false; // PostgreSQL dollar quoting can hide a second statement
        } else {
            code += c;
            ++i;
        }
    }
    code = code.trimmed();
    // Only one trailing semicolon is dropped, so "SELECT 1;;" still has one left and is refused.
    if (code.endsWith(QLatin1Char(';')))
        code.chop(1);
    if (code.contains(QLatin1Char(';')))
        return false;
    // Opening parentheses may come before the keyword, so "(SELECT 1) UNION SELECT 2" passes; the
    // word boundary keeps SELECTED from matching.
    static const QRegularExpression first(QStringLiteral("^\\(*\\s*(SELECT|WITH)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return first.match(code).hasMatch();
}

bool isSqlIdentifier(const QString &name)
{
    // One name, or schema.name, of ASCII letters, digits and underscores that does not start with
    // a digit: public.items passes, while a.b.c and names with spaces or quotes fail.
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    return pattern.match(name).hasMatch();
}

void requireIdentifier(const QString &name)
{
    // A failing name raises a DbError of kind Usage instead of returning a result, so callers need
    // no check of their own.
    if (!isSqlIdentifier(name))
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("\"%1\" is not a table or column name").arg(name));
}

} // namespace vorta
