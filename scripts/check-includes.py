#!/usr/bin/env python3
"""Fails when an include line crosses a border that ARCHITECTURE.md forbids.

core/ knows nothing of app/, GTK, WebKit or GLib, and each core folder uses only the folders its
row allows; app/framework/ knows nothing of the application around it; tvine/ uses core/ only.
Run from anywhere; prints one line per forbidden include and exits 1 when there is any.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Which core folders each core folder may include (besides itself). testing/ holds test helpers and
# may use anything in core; only tests include it.
CORE_ALLOWED = {
    "base": set(),
    "agents": {"base"},
    "i18n": {"base"},
    "settings": {"base", "agents"},
    "control": {"base", "agents"},
    "documents": {"base", "i18n", "settings"},
    "watch": {"base", "documents"},
    "testing": {"base", "agents", "i18n", "settings", "control", "documents", "watch"},
}

# Platform libraries that only the desktop host's framework layer may touch.
PLATFORM = re.compile(r"^(gtk|gdk|glib|gio|gobject|webkit2?|JavaScriptCore|jsc|libsoup|enchant)[-/.0-9]*", re.I)
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def problems_of(path: pathlib.Path, rel: pathlib.PurePosixPath):
    parts = rel.parts
    for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        target = m.group(2)
        where = f"{rel}:{number}: {target}"
        is_test = rel.name.endswith("_test.cpp")
        if parts[0] == "core":
            if target.startswith("app/") or target.startswith("tvine/"):
                yield f"{where}: core/ must not include the programs built on it"
            elif m.group(1) == "<" and PLATFORM.match(target):
                yield f"{where}: core/ must not include GTK, WebKit or GLib"
            elif target.startswith("core/"):
                folder, used = parts[1], pathlib.PurePosixPath(target).parts[1]
                if folder not in CORE_ALLOWED:
                    yield f"{rel}: core/{folder}/ has no row in the include table"
                elif used == "testing" and not is_test and folder != "testing":
                    yield f"{where}: only tests include core/testing/"
                elif used != folder and used != "testing" and used not in CORE_ALLOWED[folder]:
                    yield f"{where}: core/{folder}/ may not use core/{used}/"
        elif parts[:2] == ("app", "framework"):
            if target.startswith("app/") and not target.startswith("app/framework/"):
                yield f"{where}: app/framework/ knows nothing of the application around it"
            elif target.startswith("core/") and not target.startswith("core/base/"):
                yield f"{where}: app/framework/ may use core/base/ only"
        elif parts[0] == "tvine":
            if target.startswith("app/"):
                yield f"{where}: tvine/ talks to the app through the control socket only"
            elif m.group(1) == "<" and PLATFORM.match(target):
                yield f"{where}: tvine/ must not include GTK, WebKit or GLib"


def main() -> int:
    found = []
    for top in ("core", "app/framework", "tvine"):
        for path in sorted((ROOT / top).rglob("*")):
            if path.suffix in (".h", ".cpp") and path.is_file():
                found += problems_of(path, pathlib.PurePosixPath(path.relative_to(ROOT).as_posix()))
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
