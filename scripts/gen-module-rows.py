#!/usr/bin/env python3
"""Makes the module, module-group and group-right rows of the account-book template from the
menu table (data/menu.tsv) and the rights that are not windows (data/modules.tsv), so every
window the menu opens has its module row.

Rights point at modules by ModuleId, so an id never moves and is never given twice: it is
kept in the ModuleId column of the menu table (rows of one module share it). A menu row of a
new module may leave the column empty; this script gives it the next id never used and
writes it back into the menu table. Modules that left the menu keep their rows and ids.
Group numbers are kept the same way, by the group's caption.

Run after changing the menu table: scripts/gen-module-rows.py [DATA_FOLDER]"""
import csv
import os
import re
import sys

data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")
rows_dir = os.path.join(data, "book", "rows")


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        lines = [l for l in f.read().split("\n") if l and not l.startswith("#")]
    return list(csv.DictReader(lines, delimiter="\t", quoting=csv.QUOTE_NONE))


def write_tsv(path, header, rows):
    with open(path, "w", encoding="utf-8") as f:
        f.write("\t".join(header) + "\n")
        for r in rows:
            values = [r[h] for h in header] if isinstance(r, dict) else r
            f.write("\t".join(str(v) for v in values) + "\n")


def plain(caption):
    return re.sub(r"\(&.\)|&", "", caption).strip()


def number(module_id):
    return int(module_id[1:])


menu_path = os.path.join(data, "menu.tsv")
menu = read_tsv(menu_path)
pseudo = read_tsv(os.path.join(data, "modules.tsv"))
old_modules = read_tsv(os.path.join(rows_dir, "XTModule.tsv"))
old_groups = read_tsv(os.path.join(rows_dir, "XTModuleGroup.tsv"))

# Ids already given: in the menu, to rights that are not windows, and in the template rows.
given = {}
for row in menu:
    if row["ModuleNo"] and row["ModuleId"]:
        if given.setdefault(row["ModuleNo"], row["ModuleId"]) != row["ModuleId"]:
            sys.exit("menu.tsv: %s has two module ids" % row["ModuleNo"])
for row in pseudo:
    given.setdefault(row["ModuleNo"], row["ModuleId"])
used = {r["ModuleId"] for r in old_modules} | set(given.values())
owners = {}
for module, module_id in given.items():
    if owners.setdefault(module_id, module) != module:
        sys.exit("%s is given to both %s and %s" % (module_id, owners[module_id], module))
next_id = max([number(i) for i in used] + [0]) + 1
for row in menu:
    if row["ModuleNo"] and not row["ModuleId"]:
        if row["ModuleNo"] not in given:
            given[row["ModuleNo"]] = "M%04d" % next_id
            next_id += 1
        row["ModuleId"] = given[row["ModuleNo"]]

group_codes = {r["GropName"]: r["AutoCode"] for r in old_groups}
next_group = max([int(c) for c in group_codes.values() if c != "9999"] + [0]) + 1
groups, modules, seen = [], [], set()
for row in menu:
    name = plain(row["Group"])
    if name not in group_codes:
        group_codes[name] = "%04d" % next_group
        next_group += 1
    if name not in groups:
        groups.append(name)
    if not row["ModuleNo"] or row["ModuleNo"] in seen:
        continue
    seen.add(row["ModuleNo"])
    modules.append((row["ModuleId"], row["ModuleNo"], plain(row["CaptionPath"].split(" > ")[-1]),
                    1, "G" + group_codes[name]))
for row in pseudo:
    modules.append((row["ModuleId"], row["ModuleNo"], row["ModuleName"], 0, "G9999"))
made = {m[0] for m in modules}
for row in old_modules:  # modules that left the menu keep their ids
    if row["ModuleId"] not in made:
        modules.append((row["ModuleId"], row["ModuleNo"], row["ModuleName"], row["IsMain"],
                        row["GroupNo"]))
modules.sort(key=lambda m: number(m[0]))

header = ["CaptionPath", "WindowClass", "ModuleNo", "OpenRule", "Group", "ModuleId"]
write_tsv(menu_path, header, menu)
ordered = sorted(groups, key=lambda g: group_codes[g])
write_tsv(os.path.join(rows_dir, "XTModuleGroup.tsv"),
          ["GroupNo", "ParentNo", "GropName", "AutoCode", "VisableFlag"],
          [("G" + group_codes[g], "0", g, group_codes[g], 0) for g in ordered]
          + [("G9999", "0", "System rights", "9999", 0)])
write_tsv(os.path.join(rows_dir, "XTModule.tsv"),
          ["ModuleId", "ModuleNo", "ModuleName", "IsMain", "GroupNo"], modules)
rights = ["R%02d" % i for i in range(13)]
write_tsv(os.path.join(rows_dir, "XTGroupRight.tsv"), ["GroupNo", "RightTypeNo"],
          [("G" + group_codes[g], r) for g in ordered for r in rights] + [("G9999", "R00")])
