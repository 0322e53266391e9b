#!/usr/bin/python3
"""A folder served read-only through FUSE, where the reads of one file fail with EIO from a given
offset on: a disc image with a bad sector, as Wine hands it to the program (a failed ReadFile).

    failing_fs.py SOURCE MOUNTPOINT NAME OFFSET

Runs in the foreground until unmounted (fusermount -u MOUNTPOINT) or killed. Needs Debian's
python3-fusepy (module fusepy) and fuse3, and the right to mount (root)."""
import errno
import os
import sys

from fusepy import FUSE, FuseOSError, Operations


class FailingFolder(Operations):
    def __init__(self, source, name, offset):
        self.source = source
        self.failing = "/" + name
        self.offset = offset

    def _path(self, path):
        return os.path.join(self.source, path.lstrip("/"))

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime")
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self._path(path))

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
                "f_frsize", "f_namemax")
        return {k: getattr(st, k) for k in keys}

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise FuseOSError(errno.EROFS)
        return os.open(self._path(path), os.O_RDONLY)

    def read(self, path, size, offset, fh):
        if path == self.failing and offset + size > self.offset:
            raise FuseOSError(errno.EIO)
        return os.pread(fh, size, offset)

    def release(self, path, fh):
        os.close(fh)
        return 0


def main():
    source, mountpoint, name, offset = sys.argv[1:5]
    FUSE(FailingFolder(os.path.abspath(source), name, int(offset)), mountpoint, foreground=True, ro=True,
         nothreads=True, allow_other=False)


if __name__ == "__main__":
    main()
