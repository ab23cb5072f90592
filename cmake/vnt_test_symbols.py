#!/usr/bin/env python3
"""Names a test source makes visible to the linker, for vnt_add_test.

    vnt_test_symbols.py --test <name> <sources...> [--test <name> <sources...>]...

Prints "<test> <kind> <name>" for every class or struct defined, and every
function defined, outside anonymous namespaces and not static or inline. Two
test classes whose sources share such a name cannot be linked into one
program (a duplicate symbol, or two different types of one name), so
cmake/VntBuild.cmake leaves one of them in a program of its own. This is a
token-level scan, not a parser: it errs towards reporting a name.
"""

import re
import sys

SKIP_FIRST = {"static", "inline", "constexpr", "template", "class", "struct", "enum", "union",
              "extern", "using", "typedef", "namespace", "return", "if", "for", "while", "switch"}


def visible_names(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            src = f.read()
    except OSError:
        return set()
    src = re.sub(r"/\*.*?\*/", " ", src, flags=re.S)
    src = re.sub(r"//[^\n]*", " ", src)
    src = re.sub(r'R"(\w*)\(.*?\)\1"', '""', src, flags=re.S)
    src = re.sub(r'"(\\.|[^"\\\n])*"', '""', src)
    src = re.sub(r"'(\\.|[^'\\\n])*'", "''", src)
    src = re.sub(r"^[ \t]*#[^\n]*(\\\n[^\n]*)*", " ", src, flags=re.M)
    names = set()
    scopes = []      # "ns" (named namespace), "anon", "block"
    statement = []
    for tok in re.findall(r"[A-Za-z_]\w*|::|\S", src):
        if tok == "{":
            visible = all(s == "ns" for s in scopes)
            kind = "block"
            if statement and statement[0] == "namespace":
                kind = "ns" if len(statement) >= 2 else "anon"
            elif visible and statement:
                if statement[0] in ("class", "struct") and len(statement) > 1:
                    names.add("type " + statement[1])
                elif "(" in statement and statement[0] not in SKIP_FIRST:
                    j = statement.index("(")
                    name = statement[j - 1] if j > 0 else ""
                    qualified = j >= 2 and statement[j - 2] == "::"
                    macro = re.fullmatch(r"[A-Z0-9_]+", name or "_") is not None
                    if name and not qualified and not macro and name != "main":
                        names.add("function " + name)
            scopes.append(kind)
            statement = []
        elif tok == "}":
            if scopes:
                scopes.pop()
            statement = []
        elif tok == ";":
            statement = []
        else:
            statement.append(tok)
    return names


def main(argv):
    test = None
    seen = set()     # a source shared by several tests counts for the first
    for arg in argv[1:]:
        if arg == "--test":
            test = None
            continue
        if test is None:
            test = arg
            continue
        if arg in seen:
            continue
        seen.add(arg)
        for name in sorted(visible_names(arg)):
            print(f"{test} {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
