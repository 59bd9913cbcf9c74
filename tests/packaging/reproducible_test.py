#!/usr/bin/python3
"""Two builds of the same sources give the same bytes. The build under test has made its
artefacts; this test copies the sources into another folder (new file dates, another path),
configures a second build there from nothing with the same preset and deployment settings,
builds only the packaged targets, at a later time, and compares each artefact byte for byte.
A difference names the file, the first differing offset and how many bytes differ. No object
file, cache or folder is shared between the two builds: anything the second one took from
the first would hide the very differences this test is for.

Usage: reproducible_test.py --preset P --source DIR --build DIR --tree DIR --targets T... --artefacts REL...
  --deb: also make the Debian package in both builds (CPack) and compare it.
Artefact paths are relative to the build folder; "@packages/NAME" is relative to the
build's package folder. The second tree (--tree, see second_tree.py) stays for the
previous-version build, which reuses what does not depend on the version.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from second_tree import Tree, cache_values, configure_defines, copy_sources, source_date_epoch  # noqa: E402


def first_difference(a, b):
    """(first differing offset, number of differing bytes) or None when equal."""
    if a == b:
        return None
    n = min(len(a), len(b))
    first = next((i for i in range(n) if a[i] != b[i]), n)
    differing = sum(1 for i in range(first, n) if a[i] != b[i]) + abs(len(a) - len(b))
    return first, differing


def run(args, log, **kwargs):
    log.write(f"$ {' '.join(args)}\n")
    log.flush()
    result = subprocess.run(args, stdout=log, stderr=subprocess.STDOUT, **kwargs)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(args)} failed with exit code {result.returncode}; see {log.name}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preset", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("--targets", nargs="+", required=True)
    parser.add_argument("--artefacts", nargs="+", required=True)
    parser.add_argument("--deb", action="store_true")
    args = parser.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)
    cache = cache_values(build)
    packages = cache["QUILLORY_PACKAGE_DIR"][1]

    tree = Tree(args.tree, args.preset)
    # Nothing of an earlier second build may remain: the comparison is between two builds
    # made from nothing.
    for path in (tree.source, tree.packages, os.path.join(tree.root, "deb-first"), os.path.join(tree.root, "deb-second")):
        shutil.rmtree(path, ignore_errors=True)
    os.makedirs(tree.root, exist_ok=True)
    env = dict(os.environ, SOURCE_DATE_EPOCH=source_date_epoch(source))
    started = time.monotonic()
    log = open(os.path.join(tree.root, "reproducible.log"), "w")
    try:
        first = {}
        paths = []
        for rel in args.artefacts:
            if rel.startswith("@packages/"):
                name = rel[len("@packages/"):]
                paths.append((rel, os.path.join(packages, name), os.path.join(tree.packages, name)))
            else:
                paths.append((rel, os.path.join(build, rel), os.path.join(tree.build, rel)))
        if args.deb:
            # The first build's package is made here too, from its current build.
            deb_first = os.path.join(tree.root, "deb-first")
            run(["cpack", "-G", "DEB", "-B", deb_first, "--config", os.path.join(build, "CPackConfig.cmake")], log,
                cwd=build, env=env)
            for deb in sorted(glob.glob(os.path.join(deb_first, "*.deb"))):
                name = os.path.basename(deb)
                paths.append((name, deb, os.path.join(tree.root, "deb-second", name)))
        for rel, a, _ in paths:
            if not os.path.isfile(a):
                print(f"{rel}: missing in the first build ({a}); build it first", file=sys.stderr)
                return 1
            with open(a, "rb") as f:
                first[rel] = f.read()

        copy_sources(source, tree.source, fresh=True)
        configured = time.monotonic()
        run(["cmake", "--preset", args.preset, *configure_defines(cache, tree)], log, cwd=tree.source, env=env)
        run(["cmake", "--build", tree.build, "--target", *args.targets], log, cwd=tree.source, env=env)
        if args.deb:
            run(["cpack", "-G", "DEB", "-B", os.path.join(tree.root, "deb-second"), "--config",
                 os.path.join(tree.build, "CPackConfig.cmake")], log, cwd=tree.build, env=env)
        built = time.monotonic()

        failures = []
        for rel, _, b in paths:
            if not os.path.isfile(b):
                failures.append(f"{rel}: the second build made no {b}")
                continue
            with open(b, "rb") as f:
                second = f.read()
            diff = first_difference(first[rel], second)
            if diff:
                failures.append(f"{rel}: differs from offset {diff[0]:#x} ({diff[0]}); {diff[1]} bytes differ "
                                f"(sizes {len(first[rel])} and {len(second)})")
            else:
                print(f"{rel}: {len(second)} bytes, identical")
        print(f"second build of {' '.join(args.targets)}{' and the package' if args.deb else ''} in "
              f"{built - configured:.0f} s; whole check {time.monotonic() - started:.0f} s")
        if failures:
            print("\n".join(failures), file=sys.stderr)
            print(f"second tree kept in {tree.root}", file=sys.stderr)
            return 1
        return 0
    except RuntimeError as e:
        print(e, file=sys.stderr)
        with open(log.name) as f:
            print(f.read()[-4000:], file=sys.stderr)
        print(f"second tree kept in {tree.root}", file=sys.stderr)
        return 1
    finally:
        log.close()


if __name__ == "__main__":
    sys.exit(main())
