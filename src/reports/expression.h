#pragma once

#include <QDateTime>

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vorta::reports {

// Template expressions: numbers, 'texts', fields and variables by name (or [Name] for names
// with blanks), + - * / mod, comparisons, and/or/not, and a fixed set of functions
// (ChangeToCh, SUM, COUNT, AVG, MIN, MAX, FormatFloat, FormatDateTime, IIF, Round, Abs,
// Int, Trim, Copy, Length, UpperCase, LowerCase, Page, PageCount, Line, Date, Time). Parsing
// builds a tree of these and nothing else: an expression can read values, never run code.

class ExpressionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Where names get their values while an expression is evaluated.
class Scope
{
public:
    virtual ~Scope() = default;
    // A field of the current row or a variable; nullopt when the name is unknown.
    virtual std::optional<QVariant> lookup(const QString &name) const = 0;
    // SUM and its kin: calls fn once per row of the data being summed, with a scope that
    // sees that row. The default has no rows.
    virtual void forEachRow(const std::function<void(const Scope &)> &fn) const { (void)fn; }
    virtual int page() const { return 1; }
    virtual int pageCount() const { return 1; }
    virtual int line() const { return 0; } // the data row's number, from 1
};

// A scope of plain values, for variables alone and for tests.
// A value the host gives (a variable typed on a command line, a window's variable): text
// that is a number acts as one, except codes with leading zeros.
QVariant HostValue(const QVariant &value);
// FormatDateTime of the templates: yyyy, yy, m, mm, mmm, mmmm (minutes right after h), d …
// dddd, h, hh, n, nn, s, ss, z, zzz, and quoted text. Empty for an invalid date.
QString FormatDateTime(const QString &format, const QDateTime &value);

class MapScope : public Scope
{
public:
    explicit MapScope(QVariantMap values = {})
        : m_values(std::move(values))
    { }
    std::optional<QVariant> lookup(const QString &name) const override;

private:
    QVariantMap m_values;
};

struct Node;

class Expression
{
public:
    // Throws ExpressionError for a malformed or oversized text.
    static Expression parse(const QString &text);
    QVariant evaluate(const Scope &scope) const;
    const QString &text() const { return m_text; }

private:
    std::shared_ptr<const Node> m_root;
    QString m_text;
};

// The text of a value as a template prints it: numbers by a FormatFloat picture (or every
// digit), dates by a Qt pattern (or ISO), the rest as text.
QString FormatValue(const QVariant &value, const QString &numberFormat = {},
                    const QString &dateFormat = {});

// Expands a text object's text: every [expression] part is replaced by its value. Parsed
// expressions are kept in cache. A part that fails shows "#ERROR"; strict rethrows instead.
class TextExpander
{
public:
    QString expand(const QString &text, const Scope &scope, const QString &numberFormat = {},
                   const QString &dateFormat = {}, bool strict = false);

private:
    QHash<QString, Expression> m_cache;
};

} // namespace vorta::reports
