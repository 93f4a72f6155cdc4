"""A ZIP archive whose bytes depend only on what goes in: entries in the order given, every entry dated
SOURCE_DATE_EPOCH, no owner, no extra fields. Shared by the DOS archive and the web archive."""
import os
import time
import zipfile

# Formats that are compressed already gain nothing from a second pass.
STORED_ENDINGS = (".gz", ".br", ".zip", ".png", ".mp4")


def source_date_epoch():
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if not value:
        raise SystemExit("SOURCE_DATE_EPOCH is not set (make release sets it from the last commit)")
    return int(value)


def zip_date(epoch):
    # ZIP keeps local dates from 1980 on, in two-second steps; UTC keeps them the same in every zone.
    return max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))


def write(out_path, entries, epoch, for_dos=False):
    """entries: (name in the archive, bytes) pairs, written in this order."""
    with zipfile.ZipFile(out_path, "w") as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, zip_date(epoch))
            info.compress_type = zipfile.ZIP_STORED if name.endswith(STORED_ENDINGS) else zipfile.ZIP_DEFLATED
            if for_dos:
                info.create_system = 0  # MS-DOS: no Unix permissions in the entries
            else:
                info.create_system = 3
                info.external_attr = (0o100644 if not name.endswith("/") else 0o040755) << 16
            archive.writestr(info, data, compresslevel=9)
