/*
 * Keeps an INI file as its list of text lines and edits that list in place, so untouched lines,
 * comments and blanks among them, go back to disk unchanged. load() fills the list and save()
 * writes it, while lookups and edits work only in memory. Each of them finds a header with
 * findSection, bounds the section with sectionEnd at the next header and scans that range with
 * findKey. ReadIniString and WriteIniString wrap one load, one lookup or change and, after a
 * change, one save.
 */
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace vorta {

static bool isComment(const QString &trimmed)
{
    return trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'));
}

static QString headerName(const QString &line)
{
    // A header is a trimmed line in brackets; its name is the text between them, trimmed again, so
    // "[ Main ]" names Main.
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

static bool isHeader(const QString &line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{ }

bool IniFile::load()
{
    // The lines are cleared first, so a missing or unreadable file leaves nothing of an earlier
    // load in memory.
    m_lines.clear();
    QFile f(m_path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(f.readAll());
    // A UTF-8 byte order mark is dropped so it does not become part of the first line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_lines = text.split(QLatin1Char('\n'));
    // A file ending in a newline splits into a last empty string; dropping it lets save(), which
    // ends every line with a newline, give back the same text.
    if (!m_lines.isEmpty() && m_lines.last().isEmpty())
        m_lines.removeLast();
    return true;
}

bool IniFile::save() const
{
    // QSaveFile writes a temporary file and commit() puts it in place, so a failed write leaves
    // the old file as it was.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : m_lines) {
        f.write(line.toUtf8());
        f.write("\n");
    }
    return f.commit();
}

int IniFile::findSection(const QString &section) const
{
    // Only the first header of that name counts; a second section with the same name is never
    // searched.
    for (int i = 0; i < m_lines.size(); ++i) {
        if (isHeader(m_lines[i])
            && headerName(m_lines[i]).compare(section.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    int i = header + 1;
    // Returns the next header's index, or the line count when the section is the last one.
    while (i < m_lines.size() && !isHeader(m_lines[i]))
        ++i;
    return i;
}

int IniFile::findKey(int header, const QString &key) const
{
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const QString t = m_lines[i].trimmed();
        if (t.isEmpty() || isComment(t))
            continue;
        // eq > 0 skips lines without '=' and lines that begin with it, which have no key.
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (eq > 0 && t.left(eq).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString IniFile::value(const QString &section, const QString &key, bool *found) const
{
    if (found)
        *found = false;
    const int header = findSection(section);
    if (header < 0)
        return {};
    const int line = findKey(header, key);
    if (line < 0)
        return {};
    if (found)
        *found = true;
    const QString &l = m_lines[line];
    // Everything after the first '=' is the value, so "Path = a=b" gives "a=b".
    return l.mid(l.indexOf(QLatin1Char('=')) + 1).trimmed();
}

bool IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    bool found = false;
    // Returns false only when the key exists and its value already equals the new one, both
    // trimmed; nothing then changes.
    if (this->value(section, key, &found) == value.trimmed() && found)
        return false;
    const QString line = key.trimmed() + QLatin1Char('=') + value;
    int header = findSection(section);
    if (header < 0) {
        // A new section goes at the end, after a blank line unless the list is empty or already
        // ends in one.
        if (!m_lines.isEmpty() && !m_lines.last().trimmed().isEmpty())
            m_lines << QString();
        m_lines << QLatin1Char('[') + section.trimmed() + QLatin1Char(']') << line;
        return true;
    }
    const int at = findKey(header, key);
    if (at >= 0) {
        // The whole line is rewritten as key=value, so blanks the old line had around its '=' are
        // not kept.
        m_lines[at] = line;
        return true;
    }
    // After the last non-blank line of the section, so blank separators stay between sections.
    int insert = sectionEnd(header);
    while (insert > header + 1 && m_lines[insert - 1].trimmed().isEmpty())
        --insert;
    m_lines.insert(insert, line);
    return true;
}

bool IniFile::remove(const QString &section, const QString &key)
{
    const int header = findSection(section);
    const int line = header < 0 ? -1 : findKey(header, key);
    if (line < 0)
        return false;
    // Only the first matching line goes; a duplicate of the key further down stays.
    m_lines.removeAt(line);
    return true;
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const QString &l : m_lines) {
        if (isHeader(l))
            out << headerName(l);
    }
    return out;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList out;
    const int header = findSection(section);
    if (header < 0)
        return out;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const QString t = m_lines[i].trimmed();
        const qsizetype eq = t.indexOf(QLatin1Char('='));
        if (!t.isEmpty() && !isComment(t) && eq > 0)
            out << t.left(eq).trimmed();
    }
    return out;
}

QString ReadIniString(const QString &file, const QString &section, const QString &key)
{
    IniFile ini(file);
    // The result of load() is not checked: an unreadable file reads as empty and gives an empty
    // value.
    ini.load();
    return ini.value(section, key);
}

bool WriteIniString(const QString &file, const QString &section, const QString &key,
                    const QString &value)
{
    IniFile ini(file);
    if (!ini.load())
        return false;
    // An unchanged value returns true without saving, so the file is not rewritten.
    if (!ini.setValue(section, key, value))
        return true;
    return ini.save();
}

} // namespace vorta
