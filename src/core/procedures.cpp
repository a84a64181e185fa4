#include "core/procedures.h"

#include "core/dbroutines.h"
#include "core/operators.h"
#include "core/userlog.h"

#include <QMap>

namespace vorta {

namespace {

QVariant required(const Params &params, const QString &procedure, const QString &name)
{
    bool found = false;
    const QVariant v = paramValue(params, name, &found);
    if (!found)
        throw DbError(DbError::Kind::Usage,
                      QStringLiteral("%1 needs the parameter %2").arg(procedure, name));
    return v;
}

Params P_InsertUserLog(Connection &conn, const Params &p)
{
    const QString name = QStringLiteral("P_InsertUserLog");
    const QVariant caption = required(p, name, QStringLiteral("Caption"));
    required(p, name, QStringLiteral("ModuleNo"));
    InsertModuleUse(conn, caption, required(p, name, QStringLiteral("UserNo")),
                    required(p, name, QStringLiteral("Computer")));
    return {};
}

// Row-returning procedures hand their rows back under "rows", one map per row.
Params P_GroupRightCall(Connection &conn, const Params &p)
{
    QVariantList rows;
    for (const RightType &r : P_GroupRight(
             conn,
             required(p, QStringLiteral("P_GroupRight"), QStringLiteral("GroupCode")).toString()))
        rows << QVariantMap {{QStringLiteral("RightTypeNo"), r.RightTypeNo},
                             {QStringLiteral("AsRightName"), r.AsRightName},
                             {QStringLiteral("RightTypeName"), r.RightTypeName},
                             {QStringLiteral("SysFlag"), int(r.SysFlag)}};
    return {{QStringLiteral("rows"), rows}};
}

Params P_IniModuleNameCall(Connection &conn, const Params &p)
{
    QVariantList rows;
    for (const ModuleEntry &m : P_IniModuleName(
             conn,
             required(p, QStringLiteral("P_IniModuleName"), QStringLiteral("UserNo")).toString(),
             required(p, QStringLiteral("P_IniModuleName"), QStringLiteral("AutoCode")).toString()))
        rows << QVariantMap {{QStringLiteral("ModuleID"), m.ModuleID},
                             {QStringLiteral("ModuleName"), m.ModuleName},
                             {QStringLiteral("SelectFlag"), int(m.SelectFlag)}};
    return {{QStringLiteral("rows"), rows}};
}

const QMap<QString, Procedure> &procedures()
{
    // Keyed in lower case: callers name procedures in any case.
    static const QMap<QString, Procedure> table = {
        {QStringLiteral("p_insertuserlog"), P_InsertUserLog},
        {QStringLiteral("p_groupright"), P_GroupRightCall},
        {QStringLiteral("p_inimodulename"), P_IniModuleNameCall},
    };
    return table;
}

} // namespace

Params CallProcedure(Connection &conn, const QString &name, const Params &params)
{
    const auto it = procedures().constFind(name.toLower());
    if (it == procedures().cend())
        throw DbError(DbError::Kind::Usage, QStringLiteral("no procedure %1").arg(name));
    return it.value()(conn, params);
}

QStringList ProcedureNames()
{
    return procedures().keys();
}

} // namespace vorta
