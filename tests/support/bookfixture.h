#pragma once

#include "core/session.h"
#include "platform/connection.h"
#include "shell/accountbook.h"
#include "support/testenv.h"

#include <memory>

namespace vorta::test {

// A fresh account book made from the template, with the session of its administrator: what
// the tests of bills start from. Only tests that link the shell include it.
struct BookFixture
{
    std::unique_ptr<Connection> registry, book;
    Session session;

    bool open(const ServerProfile &profile, const QString &dbName)
    {
        registry = std::make_unique<Connection>("Registry");
        registry->open(profile, "MSDB");
        if (!CreateAccountBook(*registry, dbName, dbName, "admin pw"))
            return false;
        book = std::make_unique<Connection>("Book");
        book->open(profile, dbName);
        session = Session();
        session.UserNo = "001";
        session.UserCode = "system";
        session.UserName = "Administrator";
        session.OrgDptNo = "1111";
        session.OrderNoLength = 4;
        session.GetBillType = 1; // organisation code, prefix, serial
        return true;
    }
    void close(const ServerProfile &profile)
    {
        book.reset();
        registry.reset();
        emptyServer(profile);
    }
};

} // namespace vorta::test
