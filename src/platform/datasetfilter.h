#pragma once

#include "platform/datafield.h"

#include <QVector>
#include <memory>
#include <stdexcept>

namespace vorta {

class DataSetError : public std::runtime_error
{
public:
    explicit DataSetError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A compiled filter text. The syntax is the client data set's: comparisons with = <> < >
// <= >=, Like with % and _, Is [Not] Null and "= Null", And, Or, Not and parentheses;
// fields by name or [name], text in single quotes ('' for a quote), numbers.
class RowFilter
{
public:
    virtual ~RowFilter() = default;
    virtual bool matches(const QVector<QVariant> &row) const = 0;

    // Throws DataSetError for a malformed text or an unknown field.
    static std::shared_ptr<const RowFilter> compile(const QString &text, const QList<Field> &fields,
                                                    bool caseInsensitive = false);
};

} // namespace vorta
