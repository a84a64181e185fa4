#pragma once

#include <QList>
#include <QPointer>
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

// Gives the keyboard focus back, when a modal box or picker has closed, to where it was: the
// widget that had it or, when that is gone (a grid's cell editor), the nearest of its parents
// still shown that takes the focus. Held across the modal call.
class FocusReturn
{
public:
    FocusReturn();
    ~FocusReturn();
    FocusReturn(const FocusReturn &) = delete;
    FocusReturn &operator=(const FocusReturn &) = delete;

private:
    QList<QPointer<QWidget>> m_chain;
};

} // namespace vorta
