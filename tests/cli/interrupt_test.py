#!/usr/bin/python3
"""An interrupt keeps finished work: the real tolvane, six large files, a disk mounted as root.

    interrupt_test.py TOLVANE FAULT_SHIM CHECK_IMAGE FS

FS is ext4 (a loop mount) or fuse2fs (ext4 through FUSE, without O_TMPFILE: hidden names). Each
case signals `tolvane pack -v` or `tolvane unpack -v` at a moment of the batch: after the first
file is complete, after the fifth, part way through a file (the fault shim times these on the
reads of a chosen file), once from outside when the progress line shows the run under way, and
once more as the finished files are being synced. Afterwards every file reported is in place and
complete, the files not reported are absent, nothing hidden is left, the last line says what was
kept, and the process ended by the signal (130 for SIGINT in a shell). A second signal ends the
run at once and still leaves nothing partial.

Exits 77, saying why, when not root or the disk cannot be made or mounted.
"""

import contextlib
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
SIZES_MIB = [20, 64, 24, 40, 28, 36]
FILES = [f"carte{i + 1}.gif" for i in range(len(SIZES_MIB))]


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


@contextlib.contextmanager
def mounted(kind, work):
    image = os.path.join(work, "disk.img")
    disk = os.path.join(work, "disk")
    os.makedirs(disk)
    with open(image, "wb") as f:
        f.truncate(1200 << 20)  # sparse: the sources, the images of one run, the unpacked files
    if subprocess.run(["mkfs.ext4", "-q", "-F", image]).returncode != 0:
        skip("mkfs.ext4 failed")
    if kind == "ext4":
        mount, unmount = ["mount", "-o", "loop", image, disk], ["umount", disk]
    else:
        mount, unmount = ["fuse2fs", "-o", "rw", image, disk], ["fusermount", "-u", disk]
    if subprocess.run(mount, stdout=subprocess.DEVNULL).returncode != 0:
        skip(f"{kind} could not be mounted here")
    try:
        yield disk
    finally:
        for _ in range(20):
            if subprocess.run(unmount).returncode == 0:
                break
            time.sleep(0.2)


def entries(folder):
    """The folder's entries. A FUSE daemon keeps a file removed while open as .fuse_hidden*
    until the close reaches it, a moment after the program ends: it is given that moment."""
    for _ in range(40):
        names = sorted(os.listdir(folder))
        if not any(n.startswith(".fuse_hidden") for n in names):
            break
        time.sleep(0.05)
    return [n for n in names if n != "lost+found"]


class Run:
    def __init__(self, returncode, out, err):
        self.returncode, self.out, self.err = returncode, out, err


def tolvane(args, cwd, fault=None, from_outside=None):
    """Runs tolvane in `cwd` with every signal at its default action. `fault`: the shim's
    settings. `from_outside`: the signal sent to it, as a user would, once the shim pauses it."""
    env = dict(os.environ, LC_ALL="C")
    if fault:
        env.update(TOLVANE_FAULT="pause" if from_outside else "signal", **fault)
    # The shim is preloaded into tolvane alone: a sanitizer build's shim cannot load into env.
    preload = [f"LD_PRELOAD={SHIM}"] if fault else []
    process = subprocess.Popen(
        ["env", "--default-signal"] + preload + [TOLVANE] + args, cwd=cwd, env=env,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
        preexec_fn=lambda: signal.pthread_sigmask(signal.SIG_SETMASK, []))
    err = ""
    if from_outside:
        for line in process.stderr:
            err += line
            if line.startswith("tolvane-fault: paused"):
                process.send_signal(from_outside)
                break
    out, rest = process.communicate(timeout=300)
    return Run(process.returncode, out, err + rest)


def valid_image(image, source, name):
    return subprocess.run([sys.executable, CHECK_IMAGE, image, source, name],
                          capture_output=True, text=True)


class Checks:
    def __init__(self, kind):
        self.kind = kind
        self.failures = 0

    def case(self, what, problems):
        if problems:
            self.failures += 1
            print(f"FAILED: {self.kind}: {what}:\n  " + "\n  ".join(problems))
        else:
            print(f"PASSED: {self.kind}: {what}")


def check_pack(checks, what, run, src, out, signal_number, kept):
    """`kept`: the files whose images must be in place; None when any may be, so long as each
    is reported and complete."""
    problems = []
    if run.returncode != -signal_number:
        problems.append(f"ended with {run.returncode}, not by signal {signal_number}: {run.err}")
    reported = [os.path.basename(line) for line in run.out.splitlines()]
    present = entries(out)
    # A second signal ends the run at once: what it reported is there, but an image put in place
    # may not have been reported yet.
    if sorted(reported) != present and (kept is not None or not set(reported) <= set(present)):
        problems.append(f"reported {reported}, the folder holds {present}")
    if kept is not None and reported != [f + ".pdb" for f in kept]:
        problems.append(f"reported {reported}, expected the images of {kept}")
    for image in present:
        if image.endswith(".pdb") and image[:-4] in FILES:
            checked = valid_image(os.path.join(out, image), os.path.join(src, image[:-4]),
                                  image[:-4])
            if checked.returncode != 0:
                problems.append(f"{image} is not complete: {checked.stdout.strip()}")
        else:
            problems.append(f"left behind: {image}")
    if kept is not None:
        not_done = len(FILES) - len(kept)
        said = (f"tolvane: interrupted: {len(kept)} image{'s' * (len(kept) != 1)} in place; "
                f"{not_done} file{'s' * (not_done != 1)} not packed: ")
        if said not in run.err:
            problems.append(f"no line {said!r} in: {run.err!r}")
    checks.case(what, problems)


def check_unpack(checks, what, run, src, out, signal_number, kept):
    problems = []
    if run.returncode != -signal_number:
        problems.append(f"ended with {run.returncode}, not by signal {signal_number}: {run.err}")
    reported = [os.path.basename(line) for line in run.out.splitlines()]
    if reported != kept:
        problems.append(f"reported {reported}, expected {kept}")
    present = entries(out)
    if present != sorted(kept):
        problems.append(f"the folder holds {present}, expected {sorted(kept)}")
    for name in present:
        with open(os.path.join(out, name), "rb") as a, open(os.path.join(src, name), "rb") as b:
            if a.read() != b.read():
                problems.append(f"{name} differs from its source")
    said = f"tolvane: interrupted: {len(kept)} file{'s' * (len(kept) != 1)} in place"
    if said not in run.err:
        problems.append(f"no line {said!r} in: {run.err!r}")
    checks.case(what, problems)


def clear(folder):
    for name in os.listdir(folder):
        os.unlink(os.path.join(folder, name))


def main():
    global TOLVANE, SHIM, CHECK_IMAGE
    TOLVANE, SHIM, CHECK_IMAGE = (os.path.abspath(a) for a in sys.argv[1:4])
    kind = sys.argv[4]
    if os.geteuid() != 0:
        skip("mounting a disk needs root")
    checks = Checks(kind)
    with tempfile.TemporaryDirectory() as work, mounted(kind, work) as disk:
        src, out, images, back = (os.path.join(disk, d) for d in ("src", "out", "images", "back"))
        for folder in (src, out, images, back):
            os.makedirs(folder)
        generator = random.Random(23)
        for name, size in zip(FILES, SIZES_MIB):
            with open(os.path.join(src, name), "wb") as f:
                f.write(generator.randbytes(size << 20))

        pack = ["pack", "-v", "-C", "../out"] + FILES
        cases = [  # what, signal, the file whose read brings it, which read, images kept
            ("SIGINT once the first image is complete", signal.SIGINT, 2, 1, FILES[:1]),
            ("SIGTERM once the fifth image is complete", signal.SIGTERM, 6, 1, FILES[:5]),
            ("SIGHUP part way through the third file", signal.SIGHUP, 3, 3, FILES[:2]),
            ("SIGINT part way through the last file", signal.SIGINT, 6, 5, FILES[:5]),
        ]
        for what, number, file, read, kept in cases:
            clear(out)
            run = tolvane(pack, src, {"TOLVANE_FAULT_PATH": FILES[file - 1],
                                      "TOLVANE_FAULT_READ": str(read),
                                      "TOLVANE_FAULT_SIGNAL": str(int(number))})
            check_pack(checks, f"pack: {what}", run, src, out, number, kept)

        clear(out)
        run = tolvane(pack + ["--progress"], src,
                      {"TOLVANE_FAULT_PATH": FILES[3], "TOLVANE_FAULT_READ": "10"},
                      from_outside=signal.SIGINT)
        check_pack(checks, "pack --progress: SIGINT from outside in the fourth file", run, src,
                   out, signal.SIGINT, FILES[:3])

        clear(out)
        run = tolvane(pack, src, {"TOLVANE_FAULT_PATH": FILES[5], "TOLVANE_FAULT_READ": "1",
                                  "TOLVANE_FAULT_SIGNAL": str(int(signal.SIGINT)),
                                  "TOLVANE_FAULT_AGAIN": "1"})
        check_pack(checks, "pack: a second SIGINT while the finished images are synced", run,
                   src, out, signal.SIGINT, None)
        if run.out or "interrupted:" in run.err:
            checks.case("pack: a second SIGINT ends the run at once",
                        [f"it went on: {run.out!r} {run.err!r}"])

        # A shell sees the status of a process that SIGINT ended: 130.
        clear(out)
        shell = subprocess.run(
            ["sh", "-c", 'env --default-signal LD_PRELOAD="$TOLVANE_SHIM" "$@" >/dev/null 2>&1; echo $?',
             "sh", TOLVANE]
            + pack, cwd=src, capture_output=True, text=True,
            env=dict(os.environ, TOLVANE_SHIM=SHIM, TOLVANE_FAULT="signal",
                     TOLVANE_FAULT_PATH=FILES[1], TOLVANE_FAULT_READ="1",
                     TOLVANE_FAULT_SIGNAL=str(int(signal.SIGINT))))
        checks.case("pack: the shell's status after SIGINT is 130",
                    [] if shell.stdout.strip() == "130" else [f"status {shell.stdout.strip()}"])

        # Unpack: each file is in place before the next image is read.
        clear(out)
        made = subprocess.run([TOLVANE, "pack", "-C", "../images"] + FILES, cwd=src)
        if made.returncode != 0:
            checks.case("pack of the images to unpack", ["failed"])
        names = [f + ".pdb" for f in FILES]
        unpack = ["unpack", "-v", "-C", "../back"] + names
        for what, number, file, read, kept in [
            ("SIGINT once the first file is complete", signal.SIGINT, 2, 1, FILES[:1]),
            ("SIGTERM once the fifth file is complete", signal.SIGTERM, 6, 1, FILES[:5]),
            ("SIGHUP part way through the third image", signal.SIGHUP, 3, 4, FILES[:2]),
        ]:
            clear(back)
            run = tolvane(unpack, images, {"TOLVANE_FAULT_PATH": names[file - 1],
                                           "TOLVANE_FAULT_READ": str(read),
                                           "TOLVANE_FAULT_SIGNAL": str(int(number))})
            check_unpack(checks, f"unpack: {what}", run, src, back, number, kept)
    sys.exit(1 if checks.failures else 0)


if __name__ == "__main__":
    main()
