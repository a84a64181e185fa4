/*
 * Builds the "Company Info" dialog as a form of line edits. IniForm fills it from the book, and
 * accept saves it. The save can refuse with a message, and in that case the dialog stays open.
 */
#include "masterdata/ui/organui.h"

#include "core/dmfm.h"
#include "core/session.h"
#include "forms/formcontext.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace vorta {

TfrmOrgan::TfrmOrgan(QWidget *parent)
    : TfrmRootDialog(QStringLiteral("frmOrgan"), parent)
{
    setWindowTitle(QStringLiteral("Company Info"));
    auto *form = new QFormLayout(this);
    // Each call appends one labelled row, so the order of the calls below is the order of the
    // form.
    const auto edit = [&](const QString &label) {
        auto *e = new QLineEdit(this);
        form->addRow(label, e);
        return e;
    };
    organNo = edit(QStringLiteral("Code of the company"));
    organCode = edit(QStringLiteral("COrgan ID"));
    organName = edit(QStringLiteral("Name of the company"));
    telephone = edit(QStringLiteral("Telephone"));
    fax = edit(QStringLiteral("Fax"));
    legMan = edit(QStringLiteral("Legal person"));
    address = edit(QStringLiteral("Address"));
    email = edit(QStringLiteral("Email"));
    url = edit(QStringLiteral("Url"));
    memo = edit(QStringLiteral("Memo"));
    // Digits only, four at most.
    organCode->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmOrgan::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

void TfrmOrgan::IniForm()
{
    FormContext &c = FormContext::current();
    if (!c.dmfm)
        return;
    try {
        const OrganRecord r = LoadOrgan(c.dmfm->PADOConnetion1());
        organNo->setText(r.organNo);
        // When the stored organisation code is empty and someone is logged in, the box is filled
        // with the session's OrgDptNo.
        organCode->setText(r.organCode.isEmpty() && c.session ? c.session->OrgDptNo : r.organCode);
        organName->setText(r.organName);
        telephone->setText(r.telephone);
        fax->setText(r.fax);
        legMan->setText(r.legMan);
        address->setText(r.address);
        email->setText(r.email);
        url->setText(r.url);
        memo->setText(r.memo);
        // The code box becomes read-only when OrganCodeLocked reports so for the book.
        organCode->setReadOnly(OrganCodeLocked(c.dmfm->PADOConnetion1()));
    } catch (const DbError &e) {
        messages.error(e.message());
    }
}

void TfrmOrgan::accept()
{
    FormContext &c = FormContext::current();
    const OrganRecord r {organNo->text(), organCode->text(), organName->text(), telephone->text(),
                         fax->text(),     legMan->text(),    address->text(),   email->text(),
                         url->text(),     memo->text()};
    // SaveOrgan returns a problem text. A non-empty one is shown as a hint, and the dialog does
    // not close.
    const QString problem = SaveOrgan(c.dmfm->PADOConnetion1(), c.dmfm->registry(), *c.session, r);
    if (!problem.isEmpty()) {
        messages.hint(problem);
        return;
    }
    TfrmRootDialog::accept();
}

} // namespace vorta
