"""The second tree of a build: a copy of the sources in another folder with a build of its own
(TREE/quillory, built in TREE/quillory/build/PRESET, packages in TREE/packages). The
reproducibility check makes it from nothing and compares its artefacts with the first
build's; the previous-version build then reconfigures the same tree for the older version,
so that only what depends on the version is compiled again.
"""
import os
import re
import shutil
import subprocess

# Cache entries that change what is built: copied from the first build into the second.
DEPLOYMENT = ("QUILLORY_SERVICE_DOMAIN", "QUILLORY_IDENTIFIER", "QUILLORY_AUTHOR", "QUILLORY_PUBLISHER",
              "QUILLORY_COPYRIGHT_YEAR", "QUILLORY_RELEASE_DATE", "QUILLORY_VERSION", "QUILLORY_BUILD_TESTS",
              "QUILLORY_BUILD_INSTALLER", "QUILLORY_WERROR")


class Tree:
    def __init__(self, root, preset):
        self.root = os.path.abspath(root)
        self.source = os.path.join(self.root, "quillory")
        self.build = os.path.join(self.source, "build", preset)
        self.packages = os.path.join(self.root, "packages")
        self.preset = preset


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


def _same_file(src, dst):
    if os.path.islink(src) or os.path.islink(dst):
        return os.path.islink(src) and os.path.islink(dst) and os.readlink(src) == os.readlink(dst)
    if not os.path.isfile(dst) or os.path.getsize(src) != os.path.getsize(dst):
        return False
    with open(src, "rb") as a, open(dst, "rb") as b:
        return a.read() == b.read()


def copy_sources(source, dest, fresh):
    """Copies the checkout into dest. fresh: dest is emptied first, so that every file takes
    the time of copying, not the checkout's. Otherwise only files whose content differs are
    copied and files the checkout no longer has are removed, so that the build in dest sees
    exactly the changed sources as changed."""
    if fresh:
        shutil.rmtree(dest, ignore_errors=True)
    wanted = set(source_files(source))
    if not fresh and os.path.isdir(dest):
        for root, dirs, names in os.walk(dest):
            dirs[:] = [d for d in dirs if not (root == dest and d == "build")]
            for name in names:
                path = os.path.join(root, name)
                if os.path.relpath(path, dest) not in wanted:
                    os.remove(path)
    for rel in sorted(wanted):
        src, dst = os.path.join(source, rel), os.path.join(dest, rel)
        if not fresh and os.path.lexists(dst) and _same_file(src, dst):
            continue
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        if os.path.isdir(dst) and not os.path.islink(dst):
            shutil.rmtree(dst)
        elif os.path.lexists(dst):
            os.remove(dst)
        if os.path.islink(src):
            os.symlink(os.readlink(src), dst)
        else:
            shutil.copy(src, dst)


def source_date_epoch(source):
    """The commit's date, as the first build took it; the copy has no repository."""
    return os.environ.get("SOURCE_DATE_EPOCH") or subprocess.run(
        [os.path.join(source, "packaging", "source-date-epoch"), source], check=True, capture_output=True,
        text=True).stdout.strip()


def configure_defines(cache, tree, overrides=()):
    """The first build's deployment settings (with overrides, NAME=VALUE) for the second tree."""
    skip = {o.split("=", 1)[0] for o in overrides}
    defines = [f"-D{k}:{cache[k][0]}={cache[k][1]}" for k in DEPLOYMENT if k in cache and k not in skip]
    defines += [f"-D{o}" for o in overrides]
    defines.append(f"-DQUILLORY_PACKAGE_DIR:PATH={tree.packages}")
    if "QUILLORY_SHARED_DIR" in cache:
        defines.append(f"-DQUILLORY_SHARED_DIR:PATH={cache['QUILLORY_SHARED_DIR'][1]}")
    return defines
