#!/usr/bin/env python3
"""The files the programs open from their own folder (the list of
cmake/ProgramFolder.cmake): every folder the build lays the programs out in
holds each of them as the build made it, and the programs' sources still name
each of them.

Usage: program_folder_test.py MANIFEST SOURCE_DIR
MANIFEST: one line per folder and file, "folder<TAB>name<TAB>made file".
"""
import filecmp
import os
import re
import sys

PROGRAM_SOURCES = ("app", "common", "docfile", "filedb", "framework", "net", "scanctl", "tools", "ui",
                   "updater", "views")


def source_literals(source_dir):
    literals = set()
    for top in PROGRAM_SOURCES:
        for root, _, files in os.walk(os.path.join(source_dir, top)):
            for f in files:
                if not f.endswith((".cpp", ".h")):
                    continue
                with open(os.path.join(root, f), encoding="utf-8", errors="replace") as src:
                    for m in re.finditer(r'"((?:[^"\\\n]|\\.)*)"', src.read()):
                        literals.add(m.group(1).replace("\\\\", "\\"))
    return literals


def main():
    manifest, source_dir = sys.argv[1], sys.argv[2]
    faults = []
    folders, names = set(), set()
    with open(manifest, encoding="utf-8") as f:
        for line in f:
            folder, name, made = line.rstrip("\n").split("\t")
            folders.add(folder)
            names.add(name)
            laid = os.path.join(folder, name)
            if not os.path.isfile(made):
                faults.append("%s: the build did not make it" % made)
            elif not os.path.isfile(laid):
                faults.append("%s: missing" % laid)
            elif not filecmp.cmp(laid, made, shallow=False):
                faults.append("%s: not the file the build made (%s)" % (laid, made))
    if not folders:
        faults.append("%s: no folder is laid out" % manifest)
    literals = source_literals(source_dir)
    for name in sorted(names):
        base = name.split("/")[-1]
        if not any(l == base or l.endswith("\\" + base) for l in literals):
            faults.append("%s: no program's source names it any more" % name)
    for fault in faults:
        print(fault)
    print("%d files in %d folders checked, %d faults" % (len(names), len(folders), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
