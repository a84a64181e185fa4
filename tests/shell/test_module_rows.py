#!/usr/bin/env python3
"""Module ids: the template's module rows are what scripts/gen-module-rows.py makes of the
menu table, and a menu row added in the middle or a module taken out moves no id."""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
script = os.path.join(top, "scripts", "gen-module-rows.py")
files = ["menu.tsv", "modules.tsv", "book/rows/XTModule.tsv", "book/rows/XTModuleGroup.tsv",
         "book/rows/XTGroupRight.tsv"]


def copy_data(folder):
    for f in files:
        os.makedirs(os.path.dirname(os.path.join(folder, f)), exist_ok=True)
        shutil.copy(os.path.join(top, "data", f), os.path.join(folder, f))


def generate(folder):
    subprocess.run([sys.executable, script, folder], check=True)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def modules(folder):
    with open(os.path.join(folder, "book/rows/XTModule.tsv"), encoding="utf-8") as f:
        return {r["ModuleId"]: r["ModuleNo"]
                for r in csv.DictReader(f, delimiter="\t", quoting=csv.QUOTE_NONE)}


failures = []
with tempfile.TemporaryDirectory() as d:
    copy_data(d)
    generate(d)
    for f in files:
        if read(os.path.join(d, f)) != read(os.path.join(top, "data", f)):
            failures.append("data/%s is not what scripts/gen-module-rows.py makes of the menu "
                            "table: run it and commit the result" % f)

with tempfile.TemporaryDirectory() as d:
    copy_data(d)
    before = modules(d)
    menu = read(os.path.join(d, "menu.tsv")).split("\n")
    middle = len(menu) // 2
    menu.insert(middle, "Sales(&D) > New Window\tTfrmNewWindow\tfrmNewWindow\tS\tSales(&D)\t")
    removed = menu.pop(1)  # the first module of the menu leaves it
    with open(os.path.join(d, "menu.tsv"), "w", encoding="utf-8") as f:
        f.write("\n".join(menu))
    generate(d)
    after = modules(d)
    for module_id, module in before.items():
        if after.get(module_id) != module:
            failures.append("%s moved from %s to %s" % (module_id, module, after.get(module_id)))
    new_ids = [i for i, m in after.items() if m == "frmNewWindow"]
    highest = max(int(i[1:]) for i in before)
    if new_ids != ["M%04d" % (highest + 1)]:
        failures.append("the new module got %s, not the next id never used" % new_ids)
    if "frmNewWindow\tS\tSales(&D)\t" + new_ids[0] not in read(os.path.join(d, "menu.tsv")):
        failures.append("the new id was not written into the menu table")
    if removed.split("\t")[2] not in after.values():
        failures.append("a module that left the menu lost its row")

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
