#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace vorta {

// How a window speaks to the operator. Windows hold one, so tests can answer questions and
// read messages without modal boxes.
struct MessageSink
{
    std::function<void(const QString &caption, const QString &text)> show;
    std::function<bool(const QString &text)> ask; // yes/no, captioned "Hint"

    void error(const QString &text) const { show(QStringLiteral("Error!"), text); }
    void hint(const QString &text) const { show(QStringLiteral("Hint!"), text); }

    static MessageSink boxes(QWidget *parent);
};

} // namespace vorta
