#!/usr/bin/env python3
"""The main program's import table: the document file library QorNeloFile is
imported by ordinal only, the file database QorNeloDb by name.

check_imports.py OBJDUMP PROGRAM"""
import re
import subprocess
import sys


def imports(objdump, program):
    """{dll name (lower case): [(ordinal or None, name or None), ...]} from objdump -p."""
    text = subprocess.run([objdump, "-p", program], check=True, capture_output=True, text=True).stdout
    table = {}
    entries = None
    for line in text.splitlines():
        m = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if m:
            entries = table.setdefault(m.group(1).lower(), [])
            continue
        if entries is None:
            continue
        if not line.strip():
            entries = None
            continue
        if re.match(r"\s*vma:", line):
            continue
        # by name: "<hint-name vma>  <hint>  <name>"; by ordinal: "<thunk>  <ordinal, hexadecimal>  <none>"
        m = re.match(r"\s*[0-9a-fA-F]+\s+([0-9a-fA-F]+)\s+<none>\s*$", line)
        if m:
            entries.append((int(m.group(1), 16), None))
            continue
        m = re.match(r"\s*[0-9a-fA-F]+\s+(\d+)\s+(\S+)\s*$", line)
        if m:
            entries.append((None, m.group(2)))
            continue
        entries = None
    return table


def main():
    objdump, program = sys.argv[1], sys.argv[2]
    table = imports(objdump, program)
    faults = []
    file_imports = table.get("qornelofile.dll", [])
    db_imports = table.get("qornelodb.dll", [])
    if not file_imports:
        faults.append("QorNeloFile.dll is not imported at all")
    for ordinal, name in file_imports:
        if name is not None:
            faults.append("QorNeloFile.dll: %s imported by name" % name)
    if not db_imports:
        faults.append("QorNeloDb.dll is not imported at all")
    for ordinal, name in db_imports:
        if name is None:
            faults.append("QorNeloDb.dll: ordinal %d imported by ordinal" % ordinal)
    for f in faults:
        print(f)
    print("QorNeloFile.dll: %d imports, QorNeloDb.dll: %d imports" % (len(file_imports), len(db_imports)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
