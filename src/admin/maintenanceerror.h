#pragma once

#include <QString>

#include <stdexcept>

namespace vorta {

// Maintenance that was refused before it changed anything: a bad file, a wrong password, an
// operator who answered No. text is the message the operator sees.
class MaintenanceRefused : public std::runtime_error
{
public:
    explicit MaintenanceRefused(const QString &message)
        : std::runtime_error(message.toStdString())
        , text(message)
    { }
    QString text;
};

} // namespace vorta
