#!/usr/bin/env python3
"""The layering of src/: every include must reach a library its own library may use.

    check-layers.py TOP      check the checkout at TOP; exit 1 listing each violation
    check-layers.py --self-test
                             prove on a small made-up tree that violations are caught

src/layers.txt lists the libraries lowest first with the ones each uses directly; a library
may also use what those use. A file belongs to the library of the longest folder that
holds it. Besides the includes, three rules hold: a library uses only libraries listed
before it, a logic library (neither forms, app nor a ui folder) includes no Qt Widgets
header, and no file of platform/ names a table of the account book (data/book/*.schema).
"""
import glob
import os
import re
import sys
import tempfile

SOURCE = ('.h', '.cpp')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def read_layers(path):
    order, uses, problems = [], {}, []
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        words = line.split('#', 1)[0].split()
        if not words:
            continue
        name, deps = words[0], words[1:]
        for dep in deps:
            if dep not in uses:
                problems.append('%s:%d: %s uses %s, which is not listed before it'
                                % (path, number, name, dep))
        order.append(name)
        uses[name] = deps
    return order, uses, problems


def closure(uses, name):
    seen, stack = set(), list(uses.get(name, []))
    while stack:
        dep = stack.pop()
        if dep in seen:
            continue
        seen.add(dep)
        stack.extend(uses.get(dep, []))
    return seen


def library_of(order, relpath):
    folder = os.path.dirname(relpath)
    best = None
    for name in order:
        if (folder == name or folder.startswith(name + '/')) and (
                best is None or len(name) > len(best)):
            best = name
    return best


def is_window_library(name):
    return name in ('forms', 'app') or name == 'ui' or name.endswith('/ui')


def widget_headers():
    found = glob.glob('/usr/include/*/qt6/QtWidgets') + glob.glob('/usr/include/qt6/QtWidgets')
    if not found:
        return set()
    return {n for n in os.listdir(found[0]) if n[:1] == 'Q'} | {'QtWidgets'}


def book_tables(top):
    names = set()
    for schema in glob.glob(os.path.join(top, 'data', 'book', '*.schema')):
        for line in open(schema, encoding='utf-8'):
            m = re.match(r'(?:table|view)\s+(\w+)', line)
            if m:
                names.add(m.group(1))
    return names


def check(top):
    src = os.path.join(top, 'src')
    order, uses, problems = read_layers(os.path.join(src, 'layers.txt'))
    widgets = widget_headers()
    tables = book_tables(top)
    table_word = (re.compile(r'\b(%s)\b' % '|'.join(sorted(map(re.escape, tables))), re.I)
                  if tables else None)
    for folder, _, files in os.walk(src):
        for f in sorted(files):
            if not f.endswith(SOURCE):
                continue
            path = os.path.join(folder, f)
            rel = os.path.relpath(path, src)
            lib = library_of(order, rel)
            if lib is None:
                problems.append('src/%s: lies in no library of src/layers.txt' % rel)
                continue
            allowed = closure(uses, lib) | {lib}
            text = open(path, encoding='utf-8').read()
            for m in INCLUDE.finditer(text):
                line = text.count('\n', 0, m.start()) + 1
                kind, name = m.group(1), m.group(2)
                if kind == '<':
                    if not is_window_library(lib) and name.split('/')[0] in widgets:
                        problems.append('src/%s:%d: the logic library %s includes the Qt '
                                        'Widgets header <%s>' % (rel, line, lib, name))
                    continue
                if name.endswith('.moc'):
                    continue
                if os.path.exists(os.path.join(src, name)):
                    target = name
                elif os.path.exists(os.path.join(folder, name)):
                    target = os.path.relpath(os.path.join(folder, name), src)
                else:
                    problems.append('src/%s:%d: "%s" is not a file of src/' % (rel, line, name))
                    continue
                target_lib = library_of(order, target)
                if target_lib not in allowed:
                    problems.append('src/%s:%d: %s may not include "%s" of %s (src/layers.txt)'
                                    % (rel, line, lib, name, target_lib))
            if lib == 'platform' and table_word:
                for m in table_word.finditer(text):
                    line = text.count('\n', 0, m.start()) + 1
                    problems.append('src/%s:%d: platform names the account-book table %s'
                                    % (rel, line, m.group(1)))
    return problems


def self_test():
    files = {
        'data/book/10-x.schema': 'table JBThing\n  Key text key\n',
        'src/layers.txt': 'platform\nlow platform\nhigh low\nlow/ui high\n',
        'src/platform/p.h': '#pragma once\n',
        'src/platform/p.cpp': '#include "platform/p.h"\n// reads jbthing\n',
        'src/low/a.h': '#pragma once\n#include "platform/p.h"\n',
        'src/low/a.cpp': '#include "a.h"\n#include "high/b.h"\n#include <QWidget>\n',
        'src/high/b.h': '#pragma once\n#include "low/a.h"\n',
        'src/low/ui/w.cpp': '#include "high/b.h"\n#include <QWidget>\n#include "low/nothere.h"\n',
        'src/stray/s.cpp': '\n',
    }
    with tempfile.TemporaryDirectory() as top:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(top, name)), exist_ok=True)
            with open(os.path.join(top, name), 'w', encoding='utf-8') as out:
                out.write(text)
        found = check(top)
    expected = [
        'src/low/a.cpp:2: low may not include "high/b.h" of high',
        'src/platform/p.cpp:2: platform names the account-book table jbthing',
        'src/low/ui/w.cpp:3: "low/nothere.h" is not a file of src/',
        'src/stray/s.cpp: lies in no library',
    ]
    if widget_headers():
        expected.append('src/low/a.cpp:3: the logic library low includes the Qt Widgets header')
    missing = [e for e in expected if not any(p.startswith(e) for p in found)]
    extra = [p for p in found if not any(p.startswith(e) for e in expected)]
    for m in missing:
        print('not caught: ' + m)
    for e in extra:
        print('reported wrongly: ' + e)
    return 1 if missing or extra else 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    problems = check(argv[1])
    for p in problems:
        print(p)
    if problems:
        print('%d include(s) break the layering of src/layers.txt' % len(problems))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
