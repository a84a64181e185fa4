#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vorta {

class Connection;
struct Session;

// The print templates of an account book (XTReport), several per window, keyed by the
// window's module. Template bytes are stored and handed back exactly as given.
struct TemplateRow
{
    int reportNo = 0;
    QString moduleNo;
    QString reportName;
    bool isDefault = false; // shipped with the book: cannot be renamed or deleted
};

QList<TemplateRow> ListTemplates(Connection &book, const QString &moduleNo);
// The stored bytes; found false when the template is gone.
QByteArray LoadTemplate(Connection &book, int reportNo, bool *found = nullptr);
int AddTemplate(Connection &book, const QString &moduleNo, const QString &reportName,
                const QByteArray &bytes);
// False when the template is gone (another workstation deleted it).
bool SaveTemplate(Connection &book, int reportNo, const QString &reportName,
                  const QByteArray &bytes);
// Empty when done, else the message for the operator.
QString RenameTemplate(Connection &book, int reportNo, const QString &newName);
QString DeleteTemplate(Connection &book, int reportNo);

// Template files (".frf"): the name of a template imported from a file is the file name with
// its first ".frf" (any case) taken out.
QString TemplateNameFromFile(const QString &fileName);
// The file an export writes: ".frf" added when the chosen name lacks it.
QString TemplateExportPath(const QString &chosen);

// Designing, importing, renaming and deleting templates: administrators and holders of the
// "ReportDesign" right.
bool CanDesignReports(Connection &book, const Session &session);

// Copies into target every template of source whose module and name target lacks, in one
// transaction of target; target's own templates win. Returns how many were added.
int MergeTemplates(Connection &source, Connection &target);

// A template shipped with the program, marked IsDefault in every new book.
struct ShippedTemplate
{
    QString moduleNo;
    QString reportName;
    QByteArray bytes;
};
// Puts the shipped templates of a module (all modules when empty) back as shipped: missing
// ones are added, changed ones get their shipped bytes again. An operator's own template of
// the same name is left alone. AddMissing only adds the ones the book lacks by name, as an
// upgrade does: a shipped template an operator redesigned keeps the design. Returns how many
// rows it wrote. Runs in the caller's transaction when there is one.
enum class ShippedTemplateMode { Restore, AddMissing };
int RestoreShippedTemplates(Connection &book, const QList<ShippedTemplate> &shipped,
                            const QString &moduleNo = {},
                            ShippedTemplateMode mode = ShippedTemplateMode::Restore);

inline constexpr const char *RenameDefaultMessage
    = "System administrator's data can not be rename! ";
inline constexpr const char *DeleteDefaultMessage
    = "System administrator's data can not be deleted! ";

} // namespace vorta
