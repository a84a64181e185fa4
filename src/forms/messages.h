#pragma once

#include "core/dbroutines.h"

#include <QString>

class QWidget;

namespace vorta {

// The three standard boxes: one OK button, the information icon, their fixed captions.
void ShowError(const QString &text, QWidget *parent = nullptr); // "Error!"
void ShowHint(const QString &text, QWidget *parent = nullptr); // "Hint!"
void ShowNotice(const QString &text, QWidget *parent = nullptr); // "Notice!"
// A message a headless routine left, with the caption it chose.
void ShowRoutineNotice(const Notice &notice, QWidget *parent = nullptr);
// The yes/no question windows ask, captioned "Hint"; true for yes.
bool AskQuestion(const QString &text, QWidget *parent = nullptr, bool defaultNo = false);
// True when an open window of the application has exactly that object name.
bool IsFormOpen(const QString &name);

} // namespace vorta
