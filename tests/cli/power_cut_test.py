#!/usr/bin/python3
"""Power cuts while tolvane writes, on the test's own power-cut file system (power_cut_fs.py).

    power_cut_test.py TOLVANE LIB_DIR [--full] [--only=TEXT]

Each run below is cut at its K-th changing operation (tolvane killed with SIGKILL there), for
every K in the full sweep and a spread of them otherwise, once losing unsynced data only and
once losing unsynced names too. After each cut every output must be the old complete file, the
new complete one, or absent where there was none; what the cut left hidden (.tolvane-*.tmp) must
be swept by the next run, which must end with every output complete. A run that ends before its
K-th operation is cut just after it ends: then everything it wrote must be there. Then each
signal that ends a process is sent to tolvane part way through the large image: it must remove
its hidden file and end by that signal.

Needs root, /dev/fuse and Debian's python3-fusepy; exits 77, saying why, without them.
"""

import contextlib
import hashlib
import io
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOLVANE_TIMEOUT = 120


def skip(reason):
    print(f"skipped: {reason}")
    sys.exit(SKIP)


class PowerCutMount:
    """The file system, mounted at `mount` over `store`, and its control socket."""

    def __init__(self, lib, work):
        self.store = os.path.join(work, "store")
        self.mount = os.path.join(work, "mnt")
        self.socket_path = os.path.join(work, "control")
        os.makedirs(self.store)
        os.makedirs(self.mount)
        self.log = open(os.path.join(work, "fs.log"), "w")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(lib, "power_cut_fs.py"), self.store, self.mount,
             self.socket_path], stdout=self.log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while not (os.path.ismount(self.mount) and os.path.exists(self.socket_path)):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.log.flush()
                skip("the power-cut file system did not mount: " +
                     open(self.log.name).read().strip()[-300:])
            time.sleep(0.05)
        self.control = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.control.connect(self.socket_path)
        self.stream = self.control.makefile("rw")

    def ask(self, command):
        self.stream.write(command + "\n")
        self.stream.flush()
        answer = self.stream.readline().strip()
        if answer.startswith("error") or not answer:
            raise RuntimeError(f"power-cut file system: {command!r}: {answer!r}")
        return answer

    def files(self, *parts):
        """Where the disk's own bytes are, read past the file system."""
        return os.path.join(self.store, "files", *parts)

    def close(self):
        self.control.close()
        subprocess.run(["fusermount", "-u", self.mount], check=False)
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()


class ImageChecker:
    """tests/lib/check_image.py, called in this process, remembering what it found complete."""

    def __init__(self, lib):
        sys.path.insert(0, lib)
        import check_image
        self.module = check_image
        self.known_good = set()

    def is_complete_image(self, image_path, source_path, stored_name, data):
        key = (source_path, hashlib.sha256(data).digest())
        if key in self.known_good:
            return True
        saved = sys.argv
        sys.argv = ["check_image.py", image_path, source_path, stored_name]
        try:
            with contextlib.redirect_stdout(io.StringIO()):
                self.module.main()
            code = 0
        except SystemExit as end:
            code = end.code
        finally:
            sys.argv = saved
        if code == 0:
            self.known_good.add(key)
        return code == 0


class Run:
    """One tolvane command writing into the mount's folder `out`, and what each output may be.

    `outputs` maps each output name to (old bytes or None, how to tell a complete new one);
    `keep_old` says an old output must stay as it is (-n)."""

    def __init__(self, name, arguments, outputs, keep_old=False, write_stride=1,
                 bounded_points=30):
        self.name = name
        self.bounded_points = bounded_points
        self.arguments = arguments
        self.outputs = outputs
        self.keep_old = keep_old
        self.write_stride = write_stride


def make_runs(work, tolvane, checker, mount):
    rng = random.Random(22)
    sources = os.path.join(work, "sources")
    old_sources = os.path.join(work, "old-sources")
    images = os.path.join(work, "images")
    for folder in (sources, old_sources, images):
        os.makedirs(folder)

    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    # Sizes around the 4096-byte blocks, an empty file among them.
    sizes = [0, 1, 4095, 4096, 4097, 8192, 12289, 30000] + [rng.randrange(1, 20000)
                                                             for _ in range(42)]
    names = [f"map{i:02}.gif" for i in range(50)]
    for i, name in enumerate(names):
        write(os.path.join(sources, name), rng.randbytes(sizes[i]))
        write(os.path.join(old_sources, name), rng.randbytes(rng.randrange(1, 9000)))
    # The old images, and the images to unpack, packed outside the mount and checked.
    old_images = os.path.join(work, "old-images")
    os.makedirs(old_images)
    subprocess.run([tolvane, "pack", "-C", old_images] +
                   [os.path.join(old_sources, n) for n in names], check=True)
    subprocess.run([tolvane, "pack", "-C", images] + [os.path.join(sources, n) for n in names],
                   check=True)
    old_image = {}
    for name in names:
        path = os.path.join(old_images, name + ".pdb")
        data = open(path, "rb").read()
        assert checker.is_complete_image(path, os.path.join(old_sources, name), name, data)
        old_image[name] = data

    def new_image(name, folder=sources):
        return ("image", os.path.join(folder, name), name)

    def new_file(name):
        return ("bytes", open(os.path.join(sources, name), "rb").read())

    runs = []
    # A batch of 50, every other one over an old image.
    runs.append(Run("pack, 50 files", ["pack", "-C", "OUT"] +
                    [os.path.join(sources, n) for n in names],
                    {n + ".pdb": (old_image[n] if i % 2 == 0 else None, new_image(n))
                     for i, n in enumerate(names)}))
    few = names[:20]
    runs.append(Run("pack -n, 20 files", ["pack", "-n", "-C", "OUT"] +
                    [os.path.join(sources, n) for n in few],
                    {n + ".pdb": (old_image[n] if i % 2 == 0 else None, new_image(n))
                     for i, n in enumerate(few)}, keep_old=True))
    runs.append(Run("unpack -f, 20 images", ["unpack", "-f", "-C", "OUT"] +
                    [os.path.join(images, n + ".pdb") for n in few],
                    {n: (open(os.path.join(old_sources, n), "rb").read() if i % 2 == 0 else None,
                         new_file(n)) for i, n in enumerate(few)}))
    # A 64 MiB map over an old image of 48 MiB.
    big_folder = os.path.join(work, "big")
    old_big_folder = os.path.join(work, "old-big")
    os.makedirs(big_folder)
    os.makedirs(old_big_folder)
    write(os.path.join(big_folder, "Nord.gif"), rng.randbytes(64 << 20))
    write(os.path.join(old_big_folder, "Nord.gif"), rng.randbytes(48 << 20))
    subprocess.run([tolvane, "pack", "-C", old_big_folder,
                    os.path.join(old_big_folder, "Nord.gif")], check=True)
    old_big = open(os.path.join(old_big_folder, "Nord.gif.pdb"), "rb").read()
    assert checker.is_complete_image(os.path.join(old_big_folder, "Nord.gif.pdb"),
                                     os.path.join(old_big_folder, "Nord.gif"), "Nord.gif", old_big)
    runs.append(Run("pack, 64 MiB over 48 MiB", ["pack", "-C", "OUT",
                                                  os.path.join(big_folder, "Nord.gif")],
                    {"Nord.gif.pdb": (old_big, new_image("Nord.gif", big_folder))},
                    write_stride=8, bounded_points=3))
    return runs


class Sweep:
    def __init__(self, tolvane, mount, checker, full):
        self.tolvane = tolvane
        self.mount = mount
        self.checker = checker
        self.full = full
        self.failures = []
        self.points = 0

    def fail(self, where, problem):
        self.failures.append(f"{where}: {problem}")
        print(f"FAIL {where}: {problem}", flush=True)

    def reset(self, run):
        out = self.mount.files("out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        for name, (old, _) in run.outputs.items():
            if old is not None:
                with open(os.path.join(out, name), "wb") as f:
                    f.write(old)

    def tolvane_run(self, run):
        out = os.path.join(self.mount.mount, "out")
        arguments = [out if a == "OUT" else a for a in run.arguments]
        process = subprocess.Popen([self.tolvane] + arguments, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, preexec_fn=default_signals)
        try:
            _, errors = process.communicate(timeout=TOLVANE_TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            _, errors = process.communicate()
            return None, errors.decode(errors="replace")
        return process.returncode, errors.decode(errors="replace")

    def judge(self, run, where, finished):
        """Checks what the disk holds; returns the hidden names left."""
        out = self.mount.files("out")
        present = set(os.listdir(out))
        hidden = {n for n in present if n.startswith(".tolvane-") and n.endswith(".tmp")}
        for stray in sorted(present - hidden - set(run.outputs)):
            self.fail(where, f"{stray}: a file no one asked for")
        for name, (old, new) in run.outputs.items():
            data = open(os.path.join(out, name), "rb").read() if name in present else None
            if data is None:
                if old is not None:
                    self.fail(where, f"{name}: the old file is lost and no new one took its place")
                elif finished:
                    self.fail(where, f"{name}: reported written, but not on the disk")
                continue
            if old is not None and data == old:
                if finished and not run.keep_old:
                    self.fail(where, f"{name}: reported written, but the old file is on the disk")
                continue
            if old is not None and run.keep_old:
                self.fail(where, f"{name}: the old file was replaced despite -n")
                continue
            if new[0] == "bytes":
                complete = data == new[1]
            else:
                complete = self.checker.is_complete_image(os.path.join(out, name), new[1], new[2],
                                                          data)
            if not complete:
                self.fail(where, f"{name}: neither the old file nor a complete new one "
                                 f"({len(data)} bytes)")
        if finished and hidden:
            self.fail(where, f"a run that ended left hidden files: {sorted(hidden)}")
        return hidden

    def operations_of(self, run, form):
        """The number of changing operations a whole run makes, and which of them are writes."""
        self.reset(run)
        self.mount.ask(f"arm 0 {form}")
        code, errors = self.tolvane_run(run)
        if code != 0:
            self.fail(f"{run.name} ({form})", f"the run without a cut failed ({code}): {errors}")
        answer = self.mount.ask("log")
        return [] if answer == "none" else answer.split()

    def cut_points(self, run, operations):
        count = len(operations)
        chosen = []
        for k in range(1, count + 1):
            kind = operations[k - 1]
            if kind == "write" and run.write_stride > 1:
                # Every Nth write of a large file, and the last.
                if (k % run.write_stride) and (k == count or operations[k] == "write"):
                    continue
            chosen.append(k)
        if not self.full:
            # A spread, the last operations always among them.
            stride = max(1, len(chosen) // run.bounded_points)
            chosen = sorted(set(chosen[::stride] + chosen[-4:]))
        return chosen + [count + 1]

    def sweep(self, run, form):
        operations = self.operations_of(run, form)
        points = self.cut_points(run, operations)
        kinds = sorted(set(operations))
        print(f"{run.name}, losing {form}: {len(operations)} changing operations (" +
              ", ".join(f"{operations.count(k)} {k}" for k in kinds) +
              f"), cut at {len(points)} points", flush=True)
        started = time.monotonic()
        for k in points:
            where = f"{run.name}, losing {form}, cut at operation {k}"
            self.points += 1
            self.reset(run)
            self.mount.ask(f"arm {k} {form}")
            code, errors = self.tolvane_run(run)
            cut = self.mount.ask("status").endswith("cut yes")
            finished = not cut
            if cut and code != -9:
                self.fail(where, f"the power was cut, but tolvane ended with {code}: {errors}")
            if finished:
                if code != 0:
                    self.fail(where, f"tolvane failed without a cut ({code}): {errors}")
                self.mount.ask("cut")  # just after the run ends
            self.mount.ask("on")
            hidden = self.judge(run, where, finished)
            if hidden or k == points[-1]:
                # The next run sweeps what the cut hid, and puts every output in place.
                self.mount.ask(f"arm 0 {form}")
                code, errors = self.tolvane_run(run)
                if code != 0:
                    self.fail(where, f"the next run failed ({code}): {errors}")
                left = self.judge(run, where + ", then the next run", True)
                if left:
                    self.fail(where, f"the next run did not sweep {sorted(left)}")
        print(f"  {time.monotonic() - started:.1f} s", flush=True)


def default_signals():
    """In the child: every signal at its default action, as a shell at a prompt leaves them."""
    for number in FATAL_SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


# Every signal whose default action ends a process, but SIGKILL.
FATAL_SIGNALS = [getattr(signal, name) for name in (
    "SIGINT", "SIGTERM", "SIGHUP", "SIGPIPE", "SIGQUIT", "SIGUSR1", "SIGUSR2", "SIGALRM",
    "SIGVTALRM", "SIGPROF", "SIGXCPU", "SIGXFSZ", "SIGSYS", "SIGBUS", "SIGSEGV", "SIGABRT",
    "SIGTRAP", "SIGILL", "SIGFPE", "SIGIO", "SIGSTKFLT", "SIGPWR") if hasattr(signal, name)]
FATAL_SIGNALS += [signal.SIGRTMIN, signal.SIGRTMAX]


def signal_sweep(sweep, run):
    """Each fatal signal, sent from outside while `run` writes its image under a hidden name
    (no O_TMPFILE here): the image's hidden file is gone, the old one as it was, and tolvane
    ended by that signal. SIGXFSZ, which tolvane ignores to report a file-size limit, lets the
    run finish."""
    ((name, (old, new)),) = run.outputs.items()
    numbers = FATAL_SIGNALS
    if b"__asan_init" in open(sweep.tolvane, "rb").read():
        # The address sanitizer's own handlers take these: they report and end by SIGABRT.
        numbers = [n for n in numbers if n not in (signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE)]
    for number in numbers:
        where = f"{run.name}, {signal.Signals(number).name} at its 40th write"
        sweep.reset(run)
        sweep.mount.ask(f"signal 41 {int(number)}")  # its create, then 40 writes
        code, errors = sweep.tolvane_run(run)
        sweep.mount.ask("on")
        out = sweep.mount.files("out")
        present = sorted(os.listdir(out))
        if number == signal.SIGXFSZ:
            if code != 0 or present != [name]:
                sweep.fail(where, f"ended with {code}, left {present}: {errors}")
            continue
        if code != -number:
            sweep.fail(where, f"ended with {code}, not by the signal: {errors}")
        if present != [name]:
            sweep.fail(where, f"left {present}")
        elif open(os.path.join(out, name), "rb").read() != old:
            sweep.fail(where, f"{name} is not the old image")
        sweep.points += 1


def main():
    arguments = [a for a in sys.argv[1:] if not a.startswith("--")]
    full = "--full" in sys.argv[1:]
    # --only=TEXT: the runs whose name holds TEXT ("unpack", "64 MiB").
    only = [a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--only=")]
    if len(arguments) != 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    tolvane, lib = (os.path.abspath(a) for a in arguments)
    if os.geteuid() != 0:
        skip("mounting the power-cut file system needs root")
    if not os.path.exists("/dev/fuse") or not shutil.which("fusermount"):
        skip("no FUSE here (/dev/fuse, fusermount)")
    if subprocess.run(["/usr/bin/python3", "-c", "import fusepy"],
                      capture_output=True).returncode != 0:
        skip("no python3-fusepy for /usr/bin/python3")
    # Stopped (ctest's timeout, ^C), it still unmounts and removes what it made.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    started = time.monotonic()
    work = tempfile.mkdtemp(prefix="tolvane-power-cut-")
    mount = None
    try:
        mount = PowerCutMount(lib, work)
        checker = ImageChecker(lib)
        sweep = Sweep(tolvane, mount, checker, full)
        runs = make_runs(work, tolvane, checker, mount)
        for run in runs:
            if only and not any(text in run.name for text in only):
                continue
            for form in ("data", "names"):
                sweep.sweep(run, form)
        if not only or "signals" in only:
            signal_sweep(sweep, runs[-1])
    finally:
        if mount:
            mount.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{sweep.points} power cuts and signals in {time.monotonic() - started:.0f} s, "
          f"{len(sweep.failures)} failures")
    sys.exit(1 if sweep.failures else 0)


if __name__ == "__main__":
    main()
