#!/usr/bin/env python3
"""zip.py OUT.zip EPOCH NAME=FILE...: a zip whose bytes depend only on the
files' contents and names: members in the order given (the caller sorts
them), each stamped EPOCH (SOURCE_DATE_EPOCH, in UTC), mode 0644, no extra
fields, deflated at level 9."""
import sys
import time
import zipfile


def main(argv):
    if len(argv) < 4:
        sys.exit("usage: zip.py OUT.zip EPOCH NAME=FILE...")
    out, epoch, members = argv[1], int(argv[2]), argv[3:]
    # The zip format has no dates before 1980 and stores local time without a
    # zone: UTC is the one reading that does not depend on the machine.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    with zipfile.ZipFile(out, "w") as archive:
        for member in members:
            name, _, path = member.partition("=")
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so that the mode below is read
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as source:
                archive.writestr(info, source.read(), compresslevel=9)


if __name__ == "__main__":
    main(sys.argv)
