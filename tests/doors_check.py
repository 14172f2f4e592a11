#!/usr/bin/env python3
"""Checks that the core's libraries use one another only one way.

    doors_check.py SOURCE_DIR     checks the tree, prints each fault, fails on any
    doors_check.py --self-test    checks that each kind of fault is caught

The build already refuses most wrong includes (each library sees only the
headers of those it links). This catches what include paths cannot: a path
with a folder in it ("../files/journal.h"), a header reached through another
library's public links (the window including a file-layer header through the
session), a library linked against the table, and any cycle among headers
or libraries.
"""
import os
import re
import sys
import tempfile

# Each library's folder under core/, and what it may use.
LIBRARIES = {
    "error": "system/error",
    "system": "system",
    "formats": "formats",
    "rom": "rom",
    "files": "files",
    "session": "session",
}
MAY_USE = {
    "error": set(),
    "system": {"error"},
    "formats": {"error"},
    "rom": {"error"},
    "files": {"system", "error", "formats", "rom"},
    "session": {"rom", "files", "error"},
}
# The programs around the core, and which of its libraries each may include.
USERS = {
    "ui": {"session", "rom"},
    "app": {"session", "rom"},
    "cli": {"files", "system", "error", "formats", "rom"},
}
# Quoted or bracketed: the window could reach a file-layer header either way.
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
SOURCE_ENDINGS = (".h", ".hpp", ".hh", ".inl", ".cpp", ".cc", ".cxx")
LINK = re.compile(r"target_link_libraries\(\s*skyreef_(\w+)([^)]*)\)", re.S)


def library_of(core, path):
    """The library a file of core/ belongs to: the deepest folder that is one."""
    rel = os.path.relpath(os.path.dirname(path), core).replace(os.sep, "/")
    best = None
    for name, folder in LIBRARIES.items():
        if rel == folder and (best is None or len(folder) > len(LIBRARIES[best])):
            best = name
    return best


def sources(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            if name.lower().endswith(SOURCE_ENDINGS):
                yield os.path.join(root, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return INCLUDE.findall(f.read())


def find_cycle(graph):
    """One cycle in graph (node -> set of nodes) as a list, or None."""
    state = {}
    stack = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check(root):
    faults = []
    core = os.path.join(root, "core")
    headers = {}  # header name -> library
    files = {}  # path -> library
    for path in sources(core):
        lib = library_of(core, path)
        if lib is None:
            faults.append(f"{os.path.relpath(path, root)}: in no library's folder")
            continue
        files[path] = lib
        if not path.lower().endswith((".cpp", ".cc", ".cxx")):
            name = os.path.basename(path).lower()
            if name in headers:
                faults.append(f"{name}: in two libraries ({headers[name]}, {lib})")
            headers[name] = lib

    def look(path, allowed, own):
        for quote, name in includes(path):
            where = os.path.relpath(path, root)
            base = re.split(r"[/\\]", name)[-1].lower()
            if quote == "<" and ("/" in name or "\\" in name) and base not in headers:
                continue  # the system's own, as <sys/stat.h>
            if "/" in name or "\\" in name:
                faults.append(f'{where}: includes "{name}" by a path; include by name')
                continue
            lib = headers.get(base)
            if lib is not None and lib != own and lib not in allowed:
                faults.append(f'{where}: includes "{name}" of {lib}, which it may not use')
            yield name, lib

    library_graph = {lib: set() for lib in LIBRARIES}
    header_graph = {}
    for path, lib in files.items():
        for name, other in look(path, MAY_USE[lib], lib):
            if other is not None and other != lib:
                library_graph[lib].add(other)
            if not path.lower().endswith((".cpp", ".cc", ".cxx")) and other is not None:
                header_graph.setdefault(os.path.basename(path).lower(), set()).add(name.lower())
    for user, allowed in USERS.items():
        folder = os.path.join(root, user)
        if os.path.isdir(folder):
            for path in sources(folder):
                list(look(path, allowed, None))

    cycle = find_cycle(library_graph)
    if cycle:
        faults.append("the libraries include one another in a circle: " + " -> ".join(cycle))
    cycle = find_cycle(header_graph)
    if cycle:
        faults.append("headers include one another in a circle: " + " -> ".join(cycle))

    cmake = os.path.join(core, "CMakeLists.txt")
    if os.path.exists(cmake):
        with open(cmake, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for lib, args in LINK.findall(text):
            if lib not in MAY_USE:
                continue
            for used in re.findall(r"skyreef_(\w+)", args):
                if used in MAY_USE and used not in MAY_USE[lib]:
                    faults.append(f"core/CMakeLists.txt: skyreef_{lib} links skyreef_{used}")
    return faults


def self_test():
    """Each kind of fault, alone in a small tree, must be reported."""
    good = {
        "core/system/error/ioerror.h": "",
        "core/system/fileops.h": '#include "ioerror.h"\n',
        "core/formats/patch.h": '#include "ioerror.h"\n',
        "core/rom/romvalues.h": '#include "ioerror.h"\n',
        "core/files/journal.h": '#include "fileops.h"\n#include "patch.h"\n#include "romvalues.h"\n',
        "core/session/editsession.h": '#include "journal.h"\n',
        "ui/mainwindow.h": '#include "editsession.h"\n#include "romvalues.h"\n',
        "core/CMakeLists.txt": "target_link_libraries(skyreef_files PUBLIC skyreef_system)\n",
    }
    faulty = {
        "a relative path": {"core/session/editsession.h": '#include "../files/journal.h"\n'},
        "the ROM layer using the file layer": {"core/rom/romvalues.h": '#include "journal.h"\n'},
        "the system layer using the file layer": {"core/system/fileops.h": '#include "journal.h"\n'},
        "the formats using the system calls": {"core/formats/patch.h": '#include "fileops.h"\n'},
        "the window including a file-layer header": {"ui/mainwindow.h": '#include "journal.h"\n'},
        "a link against the table": {
            "core/CMakeLists.txt": "target_link_libraries(skyreef_rom PUBLIC skyreef_files)\n"},
        "headers in a circle": {
            "core/files/journal.h": '#include "backup.h"\n', "core/files/backup.h": '#include "journal.h"\n'},
        "the window including a file-layer header in brackets": {
            "ui/mainwindow.h": "#include <journal.h>\n"},
        "a bracketed path to a header of ours": {
            "core/session/editsession.h": "#include <../files/journal.h>\n"},
        "the tool using the session": {"cli/commands.cpp": '#include "editsession.h"\n'},
        "a file in no library's folder": {"core/stray.h": ""},
        "one header name in two libraries": {"core/rom/journal.h": ""},
    }
    failed = False
    for what, change in [("nothing wrong", {})] + list(faulty.items()):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in {**good, **change}.items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            faults = check(root)
            if bool(faults) != bool(change):
                print(f"self-test, {what}: {faults or 'not caught'}")
                failed = True
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
