#!/usr/bin/python3
"""Two builds of the same sources give the same bytes. The build under test has made its
artefacts; this test copies the sources into another folder (new file dates, another path),
configures a second build there with the same preset and deployment settings, builds only
the packaged targets, at a later time, and compares each artefact byte for byte. A
difference names the file, the first differing offset and how many bytes differ.

Usage: reproducible_test.py --preset P --source DIR --build DIR --targets T... --artefacts REL...
  --deb: also make the Debian package in both builds (CPack) and compare it.
Artefact paths are relative to the build folder; "@packages/NAME" is relative to the
build's package folder. Set QUILLORY_REPRO_KEEP=1 to keep the second tree for inspection.
"""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Cache entries that change what is built: copied from the first build into the second.
DEPLOYMENT = ("QUILLORY_SERVICE_DOMAIN", "QUILLORY_IDENTIFIER", "QUILLORY_AUTHOR", "QUILLORY_PUBLISHER",
              "QUILLORY_COPYRIGHT_YEAR", "QUILLORY_RELEASE_DATE", "QUILLORY_VERSION", "QUILLORY_BUILD_TESTS",
              "QUILLORY_BUILD_INSTALLER", "QUILLORY_WERROR")


def cache_values(build):
    values = {}
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^([A-Za-z0-9_]+):([A-Z]+)=(.*)$", line.rstrip("\n"))
            if m:
                values[m.group(1)] = (m.group(2), m.group(3))
    return values


def source_files(source):
    """The files of the checkout as they are now (tracked and new ones, committed or not)."""
    if os.path.exists(os.path.join(source, ".git")):
        out = subprocess.run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                             check=True, capture_output=True).stdout
        return [p for p in out.decode().split("\0") if p and os.path.lexists(os.path.join(source, p))]
    files = []
    for root, dirs, names in os.walk(source):
        dirs[:] = [d for d in dirs if not (root == source and d == "build")]
        files += [os.path.relpath(os.path.join(root, n), source) for n in names]
    return files


def copy_sources(source, dest):
    # A plain copy: every file gets the time of copying, not the checkout's.
    for rel in source_files(source):
        src, dst = os.path.join(source, rel), os.path.join(dest, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if os.path.islink(src):
            os.symlink(os.readlink(src), dst)
        else:
            shutil.copy(src, dst)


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


def source_date_epoch(source):
    out = subprocess.run([os.path.join(source, "packaging", "source-date-epoch"), source], check=True,
                         capture_output=True, text=True).stdout.strip()
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--preset", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--targets", nargs="+", required=True)
    parser.add_argument("--artefacts", nargs="+", required=True)
    parser.add_argument("--deb", action="store_true")
    args = parser.parse_args()
    source, build = os.path.abspath(args.source), os.path.abspath(args.build)
    cache = cache_values(build)
    packages = cache["QUILLORY_PACKAGE_DIR"][1]

    work = tempfile.mkdtemp(prefix="quillory-repro-")
    other_source = os.path.join(work, "elsewhere", "quillory")
    other_build = os.path.join(other_source, "build", args.preset)
    other_packages = os.path.join(work, "packages")
    # The commit's date, as the first build took it; the copy has no repository.
    env = dict(os.environ, SOURCE_DATE_EPOCH=os.environ.get("SOURCE_DATE_EPOCH") or source_date_epoch(source))
    started = time.monotonic()
    log = open(os.path.join(work, "build.log"), "w")
    ok = False
    try:
        first = {}
        paths = []
        for rel in args.artefacts:
            if rel.startswith("@packages/"):
                name = rel[len("@packages/"):]
                paths.append((rel, os.path.join(packages, name), os.path.join(other_packages, name)))
            else:
                paths.append((rel, os.path.join(build, rel), os.path.join(other_build, rel)))
        if args.deb:
            # The first build's package is made here too, from its current build.
            deb_first = os.path.join(work, "deb-first")
            run(["cpack", "-G", "DEB", "-B", deb_first, "--config", os.path.join(build, "CPackConfig.cmake")], log,
                cwd=build, env=env)
            for deb in sorted(glob.glob(os.path.join(deb_first, "*.deb"))):
                name = os.path.basename(deb)
                paths.append((name, deb, os.path.join(work, "deb-second", name)))
        for rel, a, _ in paths:
            if not os.path.isfile(a):
                print(f"{rel}: missing in the first build ({a}); build it first", file=sys.stderr)
                return 1
            with open(a, "rb") as f:
                first[rel] = f.read()

        copy_sources(source, other_source)
        defines = [f"-D{k}:{cache[k][0]}={cache[k][1]}" for k in DEPLOYMENT if k in cache]
        defines.append(f"-DQUILLORY_PACKAGE_DIR:PATH={other_packages}")
        if "QUILLORY_SHARED_DIR" in cache:
            defines.append(f"-DQUILLORY_SHARED_DIR:PATH={cache['QUILLORY_SHARED_DIR'][1]}")
        configured = time.monotonic()
        run(["cmake", "--preset", args.preset, *defines], log, cwd=other_source, env=env)
        run(["cmake", "--build", other_build, "--target", *args.targets], log, cwd=other_source, env=env)
        if args.deb:
            run(["cpack", "-G", "DEB", "-B", os.path.join(work, "deb-second"), "--config",
                 os.path.join(other_build, "CPackConfig.cmake")], log, cwd=other_build, env=env)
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
            return 1
        ok = True
        return 0
    except RuntimeError as e:
        print(e, file=sys.stderr)
        with open(log.name) as f:
            print(f.read()[-4000:], file=sys.stderr)
        return 1
    finally:
        log.close()
        if ok and not os.environ.get("QUILLORY_REPRO_KEEP"):
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"second tree kept in {work}", file=sys.stderr)


if __name__ == "__main__":
    sys.exit(main())
