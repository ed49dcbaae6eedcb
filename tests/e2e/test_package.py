"""The Debian package: built from a separate configuration, checked, unpacked and run.

The source is configured for /usr without tests and benchmarks, built with Ninja and
packed with "cpack -G DEB"; the .deb's control fields and file list are read with
dpkg-deb, and the package is unpacked into a scratch root. The unpacked dalk then runs a
local logon from a node directory laid out only from the unpacked /usr/share/dalk.
"""

import atexit
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SOURCE = os.environ.get("DALK_SOURCE_DIR", harness.SOURCE)
BUILD = os.environ.get("DALK_BUILD_DIR")
PROMPT = "left]:=->"
# The sample node directories and the drop files in each.
SAMPLES = {
    "gap": ["DOOR.SYS"], "pcb": ["PCBOARD.SYS", "USERS"], "sf": ["SFDOORS.DAT"],
    "rbbs": ["DORINFO1.DEF"], "wc": ["CALLINFO.BBS"], "tribbs": ["TRIBBS.SYS"],
    "wwiv": ["CHAIN.TXT"], "door32": ["DOOR32.SYS"],
}

_package = {}
_scratch = []
atexit.register(lambda: [shutil.rmtree(d, ignore_errors=True) for d in _scratch])


def scratch(prefix):
    path = tempfile.mkdtemp(prefix=prefix)
    _scratch.append(path)
    return path


def run(cmd, log, **kw):
    """Runs a build step, appending its output to log; fails with the output's tail."""
    result = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            **kw)
    with open(log, "a") as f:
        f.write("$ " + " ".join(cmd) + "\n" + result.stdout)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s" % (" ".join(cmd), result.returncode,
                                                      result.stdout[-3000:]))
    return result.stdout


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"project\(dalk VERSION ([0-9.]+)", f.read()).group(1)


def package():
    """Builds the .deb once (kept under the test build so a rerun is incremental) and unpacks it."""
    if _package:
        return _package
    top = os.path.join(BUILD, "e2e-package") if BUILD else scratch("dalk-pkg-")
    pkg = os.path.join(top, "pkg")
    os.makedirs(pkg, exist_ok=True)
    log = os.path.join(top, "build.log")
    open(log, "w").close()
    for old in os.listdir(pkg):
        if old.endswith(".deb"):
            os.remove(os.path.join(pkg, old))
    run(["cmake", "-S", SOURCE, "-B", pkg, "-G", "Ninja", "-DCMAKE_INSTALL_PREFIX=/usr",
         "-DDALK_TESTS=OFF", "-DDALK_BENCH=OFF"], log)
    run(["cmake", "--build", pkg, "--", "-j", str(os.cpu_count() or 2)], log)
    run(["cpack", "-G", "DEB"], log, cwd=pkg)
    debs = [n for n in os.listdir(pkg) if n.endswith(".deb")]
    assert len(debs) == 1, debs
    root = scratch("dalk-pkg-root-")
    deb = os.path.join(pkg, debs[0])
    run(["dpkg-deb", "-x", deb, root], log)
    _package.update(deb=deb, name=debs[0], root=root)
    return _package


def field(name):
    return subprocess.run(["dpkg-deb", "-f", package()["deb"], name], check=True,
                          stdout=subprocess.PIPE, text=True).stdout.strip()


def listing():
    """Path (without the leading "./") -> mode string, from dpkg-deb -c."""
    out = subprocess.run(["dpkg-deb", "-c", package()["deb"]], check=True,
                         stdout=subprocess.PIPE, text=True).stdout
    entries = {}
    for line in out.splitlines():
        parts = line.split()
        entries[parts[5][2:].rstrip("/")] = parts[0]
    return entries


def test_control_fields_and_file_name():
    version = project_version()
    arch = field("Architecture")
    assert package()["name"] == "dalk_%s-1_%s.deb" % (version, arch), package()["name"]
    cases = [
        ("Package", ["dalk"]),
        ("Version", [version]),
        # Found by dpkg-shlibdeps from the binary; a static or missing link would drop them.
        ("Depends", ["libtinfo", "libc6", "libstdc++"]),
        ("Recommends", ["lrzsz"]),
        ("Maintainer", ["<", "@", ">"]),
        ("Description", ["bulletin board systems"]),
    ]
    for name, wanted in cases:
        value = field(name)
        for part in wanted:
            assert part in value, (name, value)
    assert "localhost" not in field("Maintainer"), field("Maintainer")
    # The extended description follows the synopsis without repeating it, each line
    # indented by exactly one blank.
    description = subprocess.run(["dpkg-deb", "-f", package()["deb"], "Description"],
                                 check=True, stdout=subprocess.PIPE, text=True).stdout
    synopsis, *extended = description.rstrip("\n").split("\n")
    assert extended, description
    assert all(line.startswith(" ") and not line.startswith("  ") for line in extended), extended
    assert synopsis.strip() not in " ".join(extended), description


def test_lintian_finds_no_error_and_no_warning():
    if shutil.which("lintian") is None:
        raise AssertionError("lintian is not installed (scripts/deps.sh installs it)")
    result = subprocess.run(["lintian", "--fail-on", "error,warning", package()["deb"]],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=600)
    tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
    assert result.returncode == 0 and not tags, result.stdout


def test_file_list_modes_and_the_binary():
    entries = listing()
    samples = "usr/share/dalk/samples/"
    expected = [
        ("usr/bin/dalk", True),
        ("usr/share/dalk/DALK.ANS", False),
        ("usr/share/dalk/DALK.ASC", False),
        ("usr/share/dalk/DALKFTP.ANS", False),
        ("usr/share/dalk/DALKFTP.ASC", False),
        ("usr/share/dalk/DSZ.COM", True),
        (samples + "RURIDOZ.CFG", False),
        ("usr/share/doc/dalk/README.md", False),
        ("usr/share/doc/dalk/install.md", False),
        ("usr/share/doc/dalk/launchers.md", False),
        ("usr/share/doc/dalk/list-commands.md", False),
        ("usr/share/doc/dalk/copyright", False),
        ("usr/share/doc/dalk/changelog.Debian.gz", False),
        ("usr/share/man/man1/dalk.1.gz", False),
        ("usr/lib/systemd/system/dalk.socket", False),
        ("usr/lib/systemd/system/dalk@.service", False),
    ] + [(samples + kind + "/" + name, False) for kind, names in SAMPLES.items()
         for name in ["DALK.CFG"] + names]
    # The build tree's README describes scripts/, which the package does not hold.
    assert "usr/share/man/man1/dalk.1" not in entries
    # Everything lands under /usr: an absolute install destination would show up here.
    assert all(p == "" or p == "usr" or p.startswith("usr/") for p in entries), sorted(entries)

    root = package()["root"]
    binary = os.path.join(root, "usr/bin/dalk")
    dynamic = subprocess.run(["readelf", "-d", binary], check=True, stdout=subprocess.PIPE,
                             text=True).stdout
    assert "RPATH" not in dynamic and "RUNPATH" not in dynamic, dynamic
    assert "libtinfo" in dynamic, dynamic
    sections = subprocess.run(["readelf", "-S", binary], check=True, stdout=subprocess.PIPE,
                              text=True).stdout
    assert ".debug_info" not in sections, "the packaged binary is not stripped"
    version = subprocess.run([binary, "--version"], stdout=subprocess.PIPE, text=True,
                             timeout=10)
    assert version.returncode == 0 and project_version() in version.stdout, version


def test_manual_page_renders_without_warnings():
    if shutil.which("groff") is None:
        print("groff not installed; the manual page is only listed")
        return
    root = package()["root"]
    page = os.path.join(root, "usr/share/man/man1/dalk.1")
    if os.path.exists(page + ".gz"):
        import gzip
        with gzip.open(page + ".gz", "rb") as f:
            text = f.read()
    else:
        with open(page, "rb") as f:
            text = f.read()
    result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=text,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert result.returncode == 0 and not result.stderr, result.stderr.decode()
    assert b".TH DALK 1" in text.upper(), text[:200]


def node_from_package():
    """A node directory holding only what the package ships, laid out as docs/install.md says."""
    share = os.path.join(package()["root"], "usr/share/dalk")
    node = scratch("dalk-pkg-node-")
    for name in ("DALK.ANS", "DALK.ASC", "DALKFTP.ANS", "DALKFTP.ASC", "DSZ.COM"):
        shutil.copy(os.path.join(share, name), node)
    shutil.copy(os.path.join(share, "samples/RURIDOZ.CFG"), node)
    shutil.copy(os.path.join(share, "samples/gap/DALK.CFG"), os.path.join(node, "DALK.CFG"))
    return node


def test_every_installed_sample_passes_check():
    """Each sample's DALK.CFG names its own installed directory; run from the unpacked root,
    that path is looked up under the root."""
    root = package()["root"]
    binary = os.path.join(root, "usr/bin/dalk")
    env = {k: v for k, v in os.environ.items() if not k.startswith("DALK_")}
    # The node directory holds what the package ships; the caller's line is the check's own
    # standard input and output, so that the verdict does not depend on this machine's ports.
    env["DALK_LINE"] = "stdio"
    node = node_from_package()
    for kind, drop_files in SAMPLES.items():
        installed = "/usr/share/dalk/samples/%s/" % kind
        with open(os.path.join(root, installed[1:], "DALK.CFG"), newline="") as f:
            lines = f.read().split("\r\n")
        assert lines[0] == kind.upper() and lines[1] == installed, (kind, lines)
        lines[1] = root + installed
        config = os.path.join(scratch("dalk-sample-"), "DALK.CFG")
        with open(config, "w", newline="") as f:
            f.write("\r\n".join(lines))
        run = subprocess.run([binary, "--check", config], stdout=subprocess.PIPE, cwd=node,
                             stderr=subprocess.STDOUT, text=True, env=env, timeout=30)
        assert run.returncode == 0 and "The door would start." in run.stdout, (kind, run.stdout)
        for name in drop_files:
            assert '"%s%s%s"' % (root, installed, name) in run.stdout, (kind, run.stdout)
        assert "Sample Caller".upper() in run.stdout.upper(), (kind, run.stdout)


def test_installed_adapter_starts():
    node = node_from_package()
    adapter = os.path.join(node, "DSZ.COM")
    assert os.stat(adapter).st_mode & stat.S_IXUSR
    result = subprocess.run([adapter], cwd=node, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, timeout=10)
    assert result.returncode == 2 and "usage" in result.stderr, result


def test_installed_door_runs_a_local_logon_to_the_menu_and_back():
    node = node_from_package()
    binary = os.path.join(package()["root"], "usr/bin/dalk")
    saved = harness.BINARY
    harness.BINARY = binary
    try:
        with harness.Door(["DALK.CFG", "/L"], node, env={"DALK_BINARY": binary}) as door:
            door.wait_for("Please enter your name:")
            door.send_console("Package Sysop\r")
            door.wait_for(PROMPT)
            text = door.console.text()
            # The menu is the unpacked DALK.ANS, its CP437 box drawn on the console.
            assert "[8] or [Q]" in text and "\u2554" in text, text
            assert door.console.row(24)[1:14] == "Package Sysop", door.console.row(24)
            door.send_console("Q")
            door.wait_for("Returning to BBS...")
            assert door.wait_exit() == 0
        # The table and its indexes are created in the node directory at the first start.
        for name in ("DALK.DBF", "NAME.NDX", "PHONE.NDX", "FIDO.NDX"):
            assert os.path.exists(os.path.join(node, name)), (name, os.listdir(node))
    finally:
        harness.BINARY = saved


def test_installed_list_commands_import_export_and_verify():
    binary = os.path.join(package()["root"], "usr/bin/dalk")
    node = scratch("dalk-pkg-list-")
    src = os.path.join(node, "boards.csv")
    with open(src, "w", encoding="utf-8") as f:
        f.write("NAME,PHONE_NR\nFirst BBS,1\nSecond BBS,2\nFirst BBS,1\n")

    def dalk(*args):
        return subprocess.run([binary] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True, timeout=60,
                              env=harness.plain_env())

    result = dalk("--import", node, src)
    assert result.returncode == 0 and "2 added, 1 skipped, 0 refused." in result.stdout, result
    result = dalk("--export", node, "--format", "json")
    assert result.returncode == 0 and '"NAME":"Second BBS"' in result.stdout, result
    for command in ("--verify", "--reindex", "--pack", "--verify"):
        result = dalk(command, node)
        assert result.returncode == 0, (command, result.stdout)
    help_text = dalk("--help").stdout
    for option in ("--export", "--import", "--verify", "--reindex", "--pack", "DALK_HTML"):
        assert option in help_text, option


CASES = [
    test_control_fields_and_file_name,
    test_file_list_modes_and_the_binary,
    test_lintian_finds_no_error_and_no_warning,
    test_manual_page_renders_without_warnings,
    test_every_installed_sample_passes_check,
    test_installed_adapter_starts,
    test_installed_door_runs_a_local_logon_to_the_menu_and_back,
    test_installed_list_commands_import_export_and_verify,
]

if __name__ == "__main__":
    harness.run_cases(CASES)
