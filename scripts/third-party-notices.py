#!/usr/bin/env python3
"""Writes THIRD_PARTY_NOTICES.md: the licences of what the program carries or links.

    third-party-notices.py <web folder> <output file>

The npm packages are the page's run-time packages as its lock file lists them (those not marked
dev-only), each with the licence file it ships in node_modules. The linked libraries are the
system's, each with the licence record its Debian package installs. Packages with the same licence
text share one copy of it. A licence that cannot be found stops the build: notices with a gap would
be shipped as if complete.
"""

import glob
import json
import os
import sys

# The libraries the programs link, by the Debian package that carries each one's licence record.
# A pattern stands for the package's versioned name (libicu72 on Debian 12).
LINKED_LIBRARIES = [
    ("GTK 3", "libgtk-3-0"),
    ("GLib and GIO", "libglib2.0-0"),
    ("WebKitGTK", "libwebkit2gtk-4.1-0"),
    ("JavaScriptCore", "libjavascriptcoregtk-4.1-0"),
    ("libcurl", "libcurl4"),
    ("libsodium", "libsodium[0-9]*"),
    ("libarchive", "libarchive[0-9]*"),
    ("Brotli", "libbrotli[0-9]*"),
    ("Enchant", "libenchant-2-[0-9]*"),
    ("ICU", "libicu[0-9]*"),
    ("{fmt}", "libfmt[0-9]*"),
    ("JSON for Modern C++", "nlohmann-json3-dev"),
    ("simdjson", "libsimdjson[0-9]*"),
    ("utf8proc", "libutf8proc[0-9]*"),
    ("libidn2", "libidn2-[0-9]*"),
]

DOC_ROOT = "/usr/share/doc"
LICENCE_FILE_PREFIXES = ("license", "licence", "copying")


def fail(message):
    print(f"third-party-notices: {message}", file=sys.stderr)
    sys.exit(1)


def read_text(path):
    with open(path, encoding="utf-8", errors="replace") as source:
        return source.read().strip() + "\n"


def npm_packages(web):
    with open(os.path.join(web, "package-lock.json"), encoding="utf-8") as source:
        lock = json.load(source)
    packages = []
    for key, entry in sorted(lock.get("packages", {}).items()):
        if not key or entry.get("dev"):
            continue
        name = key.rsplit("node_modules/", 1)[1]
        folder = os.path.join(web, key)
        files = sorted(name for name in os.listdir(folder)
                       if name.lower().startswith(LICENCE_FILE_PREFIXES)) if os.path.isdir(folder) else []
        if not files:
            fail(f"the npm package {name} has no licence file in {folder}")
        packages.append((f"{name} {entry.get('version', '')}".strip(), entry.get("license", "see below"),
                         read_text(os.path.join(folder, files[0]))))
    return packages


def linked_libraries():
    libraries = []
    for name, package in LINKED_LIBRARIES:
        found = sorted(glob.glob(os.path.join(DOC_ROOT, package, "copyright")))
        if not found:
            fail(f"no licence record of {name} (Debian package {package}) in {DOC_ROOT}")
        libraries.append((name, f"Debian package {os.path.basename(os.path.dirname(found[-1]))}",
                          read_text(found[-1])))
    return libraries


def section(title, entries):
    """The entries grouped by licence text, in the order each text first appears."""
    groups = {}
    for label, kind, text in entries:
        groups.setdefault(text, []).append((label, kind))
    lines = [f"## {title}", ""]
    for text, members in groups.items():
        for label, kind in members:
            lines.append(f"- {label} ({kind})")
        lines += ["", "```text", text.rstrip("\n").replace("```", "'''"), "```", ""]
    return lines


def main():
    if len(sys.argv) != 3:
        fail("usage: third-party-notices.py <web folder> <output file>")
    web, output = sys.argv[1], sys.argv[2]
    lines = ["# Third-party notices", "",
             "Tessaravine carries the following npm packages in its page and links the following libraries.", ""]
    lines += section("Packages of the page", npm_packages(web))
    lines += section("Linked libraries", linked_libraries())
    partial = output + ".tmp"
    with open(partial, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))
    os.replace(partial, output)


if __name__ == "__main__":
    main()
