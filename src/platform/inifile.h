#pragma once

#include <QString>
#include <QStringList>

namespace vorta {

// A plain INI file: "[Section]" headers, "key=value" lines, ";" or "#" comments. Sections
// and keys match regardless of case; values are kept as written (only the blanks around
// them are dropped, as the Windows routines did), with no escaping. Writing keeps every
// other line, comment and order as it was.
class IniFile
{
public:
    explicit IniFile(QString path);

    bool load(); // false when the file cannot be read (a missing file is simply empty)
    bool save() const;

    QString value(const QString &section, const QString &key, bool *found = nullptr) const;
    // True when the stored text changed.
    bool setValue(const QString &section, const QString &key, const QString &value);
    // True when the key was there.
    bool remove(const QString &section, const QString &key);
    QStringList sections() const;
    QStringList keys(const QString &section) const;

private:
    int findSection(const QString &section) const; // line index of the header, -1
    int sectionEnd(int header) const; // first line after the section
    int findKey(int header, const QString &key) const;

    QString m_path;
    QStringList m_lines;
};

QString ReadIniString(const QString &file, const QString &section, const QString &key);
// Writes only when the stored value differs, so an unchanged file keeps its time stamp.
// False when the file could not be written.
bool WriteIniString(const QString &file, const QString &section, const QString &key,
                    const QString &value);

} // namespace vorta
