#!/usr/bin/python3
"""A FUSE file system for tests that can lose, at a "power cut", what a real disk may lose.

    power_cut_fs.py STORE MOUNTPOINT CONTROL_SOCKET

It passes through to STORE/files, which holds what is on the "disk". Data written to a file is
kept in memory until the file is fsynced, and a cut throws it away. In the stricter form, the
names made, changed and removed in a folder (create, rename, unlink, link) are lost too until the
folder is fsynced: a cut puts each folder back as it was at its last sync (the files whose names
were removed are kept under STORE/attic meanwhile). Folders themselves (mkdir, rmdir, renaming
one), modes, owners and times are written through at once. syncfs never reaches a FUSE daemon of
this kind, so it makes nothing durable here.

The test drives it through CONTROL_SOCKET, one line a command and one line back:
    arm K data|names   count the changing operations from now on; the K-th cuts the power, with
                       SIGKILL for the process that asked for it (K = 0: never)
    signal K N         send signal N, instead, to the process that makes the K-th changing
                       operation, which then goes on (the power stays on)
    cut                cut the power now
    on                 the power is back: the disk is as the cut left it, and the count stops
    status             "count N cut yes|no"
    log                the kinds of the changing operations since the last arm (write, fsync...)
While the power is off every operation fails with EIO. Runs single-threaded, with the kernel's
caches of data, names and attributes turned off, so that what is read is what the disk holds.
"""

import errno
import os
import signal
import socket
import stat
import sys
import threading

from fusepy import FUSE, FuseOSError, Operations, fuse_get_context


class PowerCutFs(Operations):
    use_ns = True

    def __init__(self, store):
        self.files = os.path.join(store, "files")
        self.attic = os.path.join(store, "attic")
        os.makedirs(self.files, exist_ok=True)
        os.makedirs(self.attic, exist_ok=True)
        self.lock = threading.RLock()
        self.handles = {}  # fh: (backing descriptor, inode)
        self.next_handle = 1
        self.unsynced = {}  # inode: bytearray, the file's data since its last fsync
        self.folders = {}  # folder (relative path): {name: inode} at its last sync
        self.names_too = False
        self.cut_at = 0
        self.signal_at = 0
        self.signal_number = 0
        self.count = 0
        self.log = []  # the kinds of the changing operations since the last arm
        self.off = False

    # --- The power -----------------------------------------------------------------------------

    def step(self, kind):
        """Called before each operation that changes the disk: cuts the power at the K-th."""
        if self.off:
            raise FuseOSError(errno.EIO)
        self.log.append(kind)
        self.count += 1
        if self.count == self.cut_at:
            self.cut()
            signal_process_of_thread(fuse_get_context()[2], signal.SIGKILL)
            raise FuseOSError(errno.EIO)
        if self.count == self.signal_at:
            signal_process_of_thread(fuse_get_context()[2], self.signal_number)

    def cut(self):
        if self.names_too:
            for folder, names in self.folders.items():
                self.put_back(folder, names)
        self.unsynced.clear()
        self.forget_names()
        self.off = True

    def power_on(self):
        self.off = False
        self.cut_at = 0
        self.signal_at = 0

    def put_back(self, folder, names):
        where = os.path.join(self.files, folder)
        now = self.names_in(folder)
        for name, inode in now.items():
            if names.get(name) != inode:
                os.unlink(os.path.join(where, name))
        for name, inode in names.items():
            if now.get(name) != inode:
                os.link(os.path.join(self.attic, str(inode)), os.path.join(where, name))

    def forget_names(self):
        self.folders.clear()
        for kept in os.listdir(self.attic):
            os.unlink(os.path.join(self.attic, kept))

    # --- Names, in the stricter form -----------------------------------------------------------

    def names_in(self, folder):
        where = os.path.join(self.files, folder)
        names = {}
        for entry in os.scandir(where):
            info = entry.stat(follow_symlinks=False)
            if not stat.S_ISDIR(info.st_mode):
                names[entry.name] = info.st_ino
        return names

    def changing_names(self, *paths):
        """Before a name in each of `paths` is made, replaced or removed."""
        if not self.names_too:
            return
        for path in paths:
            folder = os.path.dirname(path).lstrip("/")
            if folder not in self.folders:
                self.folders[folder] = self.names_in(folder)
            # The file a name stands for outlives the name until the folder is synced.
            try:
                info = os.lstat(self.real(path))
            except FileNotFoundError:
                continue
            kept = os.path.join(self.attic, str(info.st_ino))
            if not stat.S_ISDIR(info.st_mode) and not os.path.lexists(kept):
                os.link(self.real(path), kept, follow_symlinks=False)

    # --- Data ----------------------------------------------------------------------------------

    def real(self, path):
        return os.path.join(self.files, path.lstrip("/"))

    def data_of(self, fd, inode):
        """The file's unsynced data, read in from the disk at its first change since a sync."""
        data = self.unsynced.get(inode)
        if data is None:
            data = bytearray()
            while True:
                piece = os.pread(fd, 1 << 20, len(data))
                if not piece:
                    break
                data += piece
            self.unsynced[inode] = data
        return data

    def new_handle(self, fd):
        fh = self.next_handle
        self.next_handle += 1
        self.handles[fh] = (fd, os.fstat(fd).st_ino)
        return fh

    # --- The operations ------------------------------------------------------------------------

    def getattr(self, path, fh=None):
        with self.lock:
            if self.off:
                raise FuseOSError(errno.EIO)
            info = os.fstat(self.handles[fh][0]) if fh in self.handles else os.lstat(self.real(path))
            attributes = {key: getattr(info, key) for key in (
                "st_mode", "st_ino", "st_nlink", "st_uid", "st_gid", "st_size", "st_blocks",
                "st_atime_ns", "st_mtime_ns", "st_ctime_ns")}
            for key in ("st_atime", "st_mtime", "st_ctime"):
                attributes[key] = attributes.pop(key + "_ns")
            if os.path.lexists(os.path.join(self.attic, str(info.st_ino))):
                attributes["st_nlink"] -= 1  # the attic's link is not the file's own
            data = self.unsynced.get(info.st_ino)
            if data is not None:
                attributes["st_size"] = len(data)
                attributes["st_blocks"] = (len(data) + 511) // 512
            return attributes

    def readdir(self, path, fh):
        with self.lock:
            if self.off:
                raise FuseOSError(errno.EIO)
            return [".", ".."] + os.listdir(self.real(path))

    def readlink(self, path):
        with self.lock:
            if self.off:
                raise FuseOSError(errno.EIO)
            return os.readlink(self.real(path))

    def statfs(self, path):
        with self.lock:
            if self.off:
                raise FuseOSError(errno.EIO)
            info = os.statvfs(self.real(path))
            return {key: getattr(info, key) for key in (
                "f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree",
                "f_favail", "f_flag", "f_namemax")}

    def open(self, path, flags):
        with self.lock:
            truncating = flags & os.O_TRUNC and flags & os.O_ACCMODE != os.O_RDONLY
            if truncating:
                self.step("open")
            elif self.off:
                raise FuseOSError(errno.EIO)
            fd = os.open(self.real(path), flags & ~(os.O_TRUNC | os.O_CREAT | os.O_EXCL))
            fh = self.new_handle(fd)
            if truncating:
                self.unsynced[self.handles[fh][1]] = bytearray()
            return fh

    def create(self, path, mode, fi=None):
        with self.lock:
            self.step("create")
            self.changing_names(path)
            fd = os.open(self.real(path), os.O_RDWR | os.O_CREAT | os.O_EXCL, mode)
            return self.new_handle(fd)

    def read(self, path, size, offset, fh):
        with self.lock:
            if self.off:
                raise FuseOSError(errno.EIO)
            fd, inode = self.handles[fh]
            data = self.unsynced.get(inode)
            if data is None:
                return os.pread(fd, size, offset)
            return bytes(data[offset:offset + size])

    def write(self, path, piece, offset, fh):
        with self.lock:
            self.step("write")
            data = self.data_of(*self.handles[fh])
            if offset > len(data):
                data.extend(bytes(offset - len(data)))
            data[offset:offset + len(piece)] = piece
            return len(piece)

    def truncate(self, path, length, fh=None):
        with self.lock:
            self.step("truncate")
            if fh in self.handles:
                fd, inode = self.handles[fh]
                data = self.data_of(fd, inode)
            else:
                fd = os.open(self.real(path), os.O_RDONLY)
                try:
                    data = self.data_of(fd, os.fstat(fd).st_ino)
                finally:
                    os.close(fd)
            if length < len(data):
                del data[length:]
            else:
                data.extend(bytes(length - len(data)))

    def fsync(self, path, datasync, fh):
        with self.lock:
            self.step("fsync")
            fd, inode = self.handles[fh]
            data = self.unsynced.pop(inode, None)
            if data is not None:
                # The handle may be read-only; the disk is written through one of its own.
                writer = os.open(f"/proc/self/fd/{fd}", os.O_WRONLY)
                try:
                    os.ftruncate(writer, len(data))
                    view = memoryview(data)
                    done = 0
                    while done < len(data):
                        done += os.pwrite(writer, view[done:], done)
                finally:
                    os.close(writer)

    def fsyncdir(self, path, datasync, fh):
        with self.lock:
            self.step("fsyncdir")
            self.folders.pop(path.lstrip("/"), None)
            # What no folder's last sync names any more is gone for good.
            still_named = {inode for names in self.folders.values() for inode in names.values()}
            for kept in os.listdir(self.attic):
                if int(kept) not in still_named:
                    os.unlink(os.path.join(self.attic, kept))

    def flush(self, path, fh):
        with self.lock:
            if self.off:
                raise FuseOSError(errno.EIO)

    def release(self, path, fh):
        # Also while the power is off: the kernel closes what a killed process held.
        with self.lock:
            fd, _ = self.handles.pop(fh)
            os.close(fd)

    def unlink(self, path):
        with self.lock:
            self.step("unlink")
            self.changing_names(path)
            os.unlink(self.real(path))

    def rename(self, old, new):
        with self.lock:
            self.step("rename")
            if not os.path.isdir(self.real(old)):
                self.changing_names(old, new)
            os.rename(self.real(old), self.real(new))

    def link(self, target, source):
        with self.lock:
            self.step("link")
            self.changing_names(target)
            os.link(self.real(source), self.real(target))

    def symlink(self, target, source):
        with self.lock:
            self.step("symlink")
            self.changing_names(target)
            os.symlink(source, self.real(target))

    def mkdir(self, path, mode):
        with self.lock:
            self.step("mkdir")
            os.mkdir(self.real(path), mode)

    def rmdir(self, path):
        with self.lock:
            self.step("rmdir")
            os.rmdir(self.real(path))

    def chmod(self, path, mode):
        with self.lock:
            self.step("chmod")
            os.chmod(self.real(path), mode, follow_symlinks=False)

    def chown(self, path, uid, gid):
        with self.lock:
            self.step("chown")
            os.chown(self.real(path), uid, gid, follow_symlinks=False)

    def utimens(self, path, times=None):
        with self.lock:
            self.step("utimens")
            os.utime(self.real(path), ns=times, follow_symlinks=False)

    # --- The control socket --------------------------------------------------------------------

    def command(self, line):
        words = line.split()
        with self.lock:
            if words[:1] == ["arm"] and len(words) == 3:
                self.cut_at = int(words[1])
                self.names_too = words[2] == "names"
                self.signal_at = 0
                self.count = 0
                self.log = []
                self.unsynced.clear()
                self.forget_names()
            elif words[:1] == ["signal"] and len(words) == 3:
                self.cut_at = 0
                self.signal_at = int(words[1])
                self.signal_number = int(words[2])
                self.count = 0
                self.log = []
            elif words == ["cut"]:
                self.cut()
            elif words == ["on"]:
                self.power_on()
            elif words == ["log"]:
                return " ".join(self.log) or "none"
            elif words == ["status"]:
                return f"count {self.count} cut {'yes' if self.off else 'no'}"
            else:
                return "error: unknown command"
            return "ok"


def signal_process_of_thread(thread_id, signal_number):
    """FUSE names the thread that asked; the signal goes to its whole process."""
    try:
        with open(f"/proc/{thread_id}/status") as status:
            for line in status:
                if line.startswith("Tgid:"):
                    os.kill(int(line.split()[1]), signal_number)
                    return
    except (OSError, ValueError):
        pass


def serve_control(fs, path):
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen()
    while True:
        connection, _ = server.accept()
        with connection, connection.makefile("rw") as stream:
            for line in stream:
                stream.write(fs.command(line) + "\n")
                stream.flush()


def main():
    store, mountpoint, control = sys.argv[1:4]
    fs = PowerCutFs(store)
    threading.Thread(target=serve_control, args=(fs, control), daemon=True).start()
    # direct_io and zero timeouts: the kernel caches nothing that a cut could make stale.
    FUSE(fs, mountpoint, foreground=True, nothreads=True, fsname="powercut", subtype="powercut",
         use_ino=True, hard_remove=True, direct_io=True, big_writes=True, max_write=131072,
         entry_timeout=0, attr_timeout=0, negative_timeout=0)


if __name__ == "__main__":
    main()
