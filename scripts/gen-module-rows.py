#!/usr/bin/env python3
"""Makes the module, module-group and group-right rows of the account-book template from the
menu table (data/menu.tsv), so every window the menu opens has its module row.
Run after changing the menu table: scripts/gen-module-rows.py"""
import csv
import os
import re

top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
rows_dir = os.path.join(top, "data", "book", "rows")

with open(os.path.join(top, "data", "menu.tsv"), encoding="utf-8") as f:
    menu = list(csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE))

def plain(caption):
    return re.sub(r"\(&.\)|&", "", caption).strip()

groups, modules = [], []
seen = set()
for row in menu:
    group = row["Group"]
    if group not in [g for g, _ in groups]:
        groups.append((group, "%04d" % (len(groups) + 1)))
    if not row["ModuleNo"] or row["ModuleNo"] in seen:
        continue
    seen.add(row["ModuleNo"])
    code = dict(groups)[group]
    modules.append((row["ModuleNo"], plain(row["CaptionPath"].split(" > ")[-1]), code))

# Windows every operator opens, and the rights that are not windows.
extra = [("frmChangePasswoed", "Change Password", 1), ("frmAbout", "About", 1),
         ("CostPriceView", "Cost price view", 0), ("SeeShopMoney", "Shop takings", 0),
         ("SeeMonthMoney", "Month takings", 0), ("ReportDesign", "Report design", 0)]

def write(name, header, rows):
    with open(os.path.join(rows_dir, name + ".tsv"), "w", encoding="utf-8") as f:
        f.write("\t".join(header) + "\n")
        for r in rows:
            f.write("\t".join(str(v) for v in r) + "\n")

write("XTModuleGroup", ["GroupNo", "ParentNo", "GropName", "AutoCode", "VisableFlag"],
      [("G" + code, "0", plain(g), code, 0) for g, code in groups] + [("G9999", "0", "System rights", "9999", 0)])
module_rows = [("M%04d" % (i + 1), no, name, 1, "G" + code) for i, (no, name, code) in enumerate(modules)]
for j, (no, name, main) in enumerate(extra):
    if no not in seen:
        module_rows.append(("M%04d" % (len(module_rows) + 1), no, name, main, "G9999"))
write("XTModule", ["ModuleId", "ModuleNo", "ModuleName", "IsMain", "GroupNo"], module_rows)
rights = ["R00", "R01", "R02", "R03", "R04", "R05", "R06", "R07", "R08", "R09", "R10", "R11", "R12"]
write("XTGroupRight", ["GroupNo", "RightTypeNo"],
      [("G" + code, r) for _, code in groups for r in rights] + [("G9999", "R00")])
