#!/usr/bin/env python3
"""Every environment variable the sources read is named in the manual page's ENVIRONMENT.

Usage: environment_check.py SRC_DIR PAGE

A read is a getenv or GetEnvironment call. Its name is the string literal it is given, or,
for a variable, the literals of that variable's last assignment above the call (a literal
joined to more with + is a prefix, such as "GEARWICK_DRIVE_" + letter, which the page must
name a variable beginning with). A read whose name cannot be found so fails, and so does
every name the page lacks; the lines of both are printed.
"""
import pathlib
import re
import sys

READ = re.compile(r"\b(?:getenv|GetEnvironment)\s*\(\s*(?:std::string\()?\s*(\"[^\"]*\"|\w+)")
LITERAL = re.compile(r"\"([A-Za-z_][A-Za-z0-9_]*)\"(\s*\)?\s*\+)?")
# A function defined at the start of a line, as the sources write them.
DEFINITION = re.compile(r"^[A-Za-z].*?\b(\w+)\(.*\)\s*(?:const\s*)?\{\s*$")
# What stands before a function's name where it is declared or defined, not called.
RETURN_TYPE = re.compile(r"^\s*(?:[\w:<>*&]+\s+)+$")
# Functions that only pass their caller's name on: their callers are the reads.
FORWARDERS = {"GetEnvironment"}


def enclosing_function(lines, index):
    for line in reversed(lines[: index + 1]):
        match = DEFINITION.match(line)
        if match:
            return match.group(1)
    return None


def names_read(src):
    """(path, line number, name, is_prefix) for each name read; unresolved reads apart."""
    reads, unresolved = [], []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        lines = text.split("\n")
        for match in READ.finditer(text):
            line = text.count("\n", 0, match.start())
            before = text[text.rfind("\n", 0, match.start()) + 1 : match.start()]
            if RETURN_TYPE.match(before) and before.split()[-1] != "return":
                continue
            argument = match.group(1)
            if argument.startswith('"'):
                reads.append((path, line + 1, argument.strip('"'), False))
                continue
            if enclosing_function(lines, line) in FORWARDERS:
                continue
            binding = re.compile(r"\b%s\s*(?:=\s*([^;]*);|:\s*\{([^}]*)\})" % re.escape(argument))
            found = [b for b in binding.finditer(text, 0, match.start())]
            literals = []
            if found:
                expression = found[-1].group(1) or found[-1].group(2)
                literals = LITERAL.findall(expression)
            if not literals:
                unresolved.append((path, line + 1, argument))
            for name, joined in literals:
                reads.append((path, line + 1, name, bool(joined)))
    return reads, unresolved


def names_in_page(page):
    """The variable names in the ENVIRONMENT section's tags (the lines after .TP)."""
    text = page.read_text(encoding="utf-8")
    section = re.search(r"^\.SH ENVIRONMENT\n(.*?)^\.SH ", text, re.S | re.M)
    if not section:
        return None
    lines = section.group(1).split("\n")
    names = set()
    for previous, line in zip(lines, lines[1:]):
        if previous.strip() == ".TP":
            names.update(re.findall(r"\b[A-Z][A-Z0-9_]*[A-Z0-9]\b", line))
    return names


def main():
    src, page = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    reads, unresolved = names_read(src)
    named = names_in_page(page)
    if named is None:
        print(f"{page} has no ENVIRONMENT section")
        return 1
    failures = [f"{p}:{n}: reads a variable through '{a}', whose name this check cannot find; "
                "read it by a string literal or a variable assigned from one"
                for p, n, a in unresolved]
    for path, line, name, prefix in reads:
        present = (any(n.startswith(name) and n != name for n in named) if prefix
                   else name in named)
        if not present:
            what = f"a variable beginning {name}" if prefix else name
            failures.append(f"{path}:{line}: reads {what}, which the ENVIRONMENT section of "
                            f"{page} does not name")
    for failure in failures:
        print(failure)
    if not reads:
        print(f"no environment reads found under {src}")
        return 1
    if not failures:
        print(f"{len({r[2] for r in reads})} names read under {src}, all in {page.name}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
