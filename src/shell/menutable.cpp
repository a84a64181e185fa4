/*
 * Reads the built-in tab-separated menu table once, on the first call, and keeps the entries for
 * the rest of the program. The first line is a header and is skipped, as is any line with fewer
 * than five cells.
 */
#include "shell/menutable.h"

#include <QFile>
#include <stdexcept>

namespace vorta {

const QList<MenuEntry> &MenuTable()
{
    // A function-local static is initialised once. If the lambda throws, it stays uninitialised
    // and the next call tries again.
    static const QList<MenuEntry> table = [] {
        QFile f(QStringLiteral(":/template/menu.tsv"));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("the built-in menu table is missing");
        QList<MenuEntry> out;
        const QStringList lines
            = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList cells = lines[i].split(QLatin1Char('\t'));
            if (cells.size() < 5)
                continue;
            // The first cell is split on " > " into the caption path. The sixth cell is optional:
            // value(5) gives an empty string when it is absent, and trimming also drops a carriage
            // return at the end of the line.
            out << MenuEntry {cells[0].split(QStringLiteral(" > ")),
                              cells[1],
                              cells[2],
                              cells[3],
                              cells[4],
                              cells.value(5).trimmed()};
        }
        return out;
    }();
    return table;
}

} // namespace vorta
