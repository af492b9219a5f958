#!/usr/bin/env python3
"""The database file as other programs see it: scenarios of the store run by
filedb_probe.exe under Wine, each on a scratch application-data folder, and
checked from outside with the host's sqlite3 shell."""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

BIN = os.environ["QOR_BIN_DIR"]
WINE = os.environ.get("QOR_WINE", "/usr/lib/wine/wine64")
PROBE = os.path.join(BIN, "filedb_probe.exe")
TEST = os.path.join(BIN, "filedb_test.exe")
DB_NAME = "VeltranoConnectApplication.sqldb"
PRODUCT = os.path.join("Qor", "Veltrano Connect Application")

SCHEMA = {
    "TBL_TERMINAL": [
        ("ID", "INTEGER", 0, 1), ("NAME", "TEXT", 0, 0), ("IP", "TEXT", 0, 0), ("MACADRESS", "TEXT", 0, 0),
        ("TYPE", "INTEGER", 0, 0), ("PORT1", "TEXT", 0, 0), ("PORT2", "TEXT", 0, 0), ("PASSWORD", "TEXT", 0, 0),
        ("CONSTATUS1", "INTEGER", 0, 0), ("CONSTATUS2", "INTEGER", 0, 0), ("STATUS", "INTEGER", 0, 0),
        ("DATE", "INTEGER", 0, 0), ("PRODUCT_ID", "TEXT", 0, 0), ("HOST_IP", "TEXT", 0, 0),
        ("IFVERSION", "INTEGER", 0, 0)],
    "TBL_FILEINFO": [
        ("FILE_NAME", "TEXT", 1, 1), ("FILE_PATH", "TEXT", 0, 0), ("FILE_SIZE", "INTEGER", 0, 0),
        ("FILE_MODIFICATION_DATE", "DATETIME", 0, 0), ("FILE_CREATED_DATE", "DATETIME", 1, 2),
        ("THUBNAIL_NAME", "TEXT", 0, 0), ("IS_ENCRYPTED", "BOOL", 0, 0), ("IS_UNLOCK_PASSWORD", "BOOL", 0, 0),
        ("IS_INVALIDFILE", "BOOL", 0, 0), ("PAGE_NO", "INTEGER", 0, 0), ("FILE_SIZE_STRING", "TEXT", 0, 0),
        ("AUTO_DELETE", "BOOL", 0, 0)],
    "TBL_SUBFILEINFO": [
        ("FOLDER_NAME", "TEXT", 1, 1), ("FILE_NAME", "TEXT", 1, 2), ("FILE_SIZE", "INTEGER", 0, 0),
        ("FILE_MODIFICATION_DATE", "DATETIME", 1, 3), ("FILE_CREATED_DATE", "DATETIME", 0, 0),
        ("FILE_SIZE_STRING", "TEXT", 0, 0), ("AUTO_DELETE", "BOOL", 0, 0)],
}


def hexutf8(text):
    return text.encode("utf-8").hex()


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Store(unittest.TestCase):
    def setUp(self):
        self.base = tempfile.mkdtemp(prefix="filedb-store-")
        # A user profile folder with a non-ASCII name.
        self.use_root("\u5c71\u7530 \ud55c\uad6d \u00e9t\u00e9 " + "long name " * 8 + "end")

    def use_root(self, name):
        self.root = os.path.join(self.base, name)
        self.folder = os.path.join(self.root, PRODUCT)
        self.db = os.path.join(self.folder, DB_NAME)

    def tearDown(self):
        for dirpath, dirnames, filenames in os.walk(self.base):
            for n in dirnames + filenames:
                os.chmod(os.path.join(dirpath, n), 0o755)
        shutil.rmtree(self.base, ignore_errors=True)

    def run_wine(self, exe, args, lang=None):
        env = dict(os.environ)
        env["QORNELODB_APPDATA"] = winpath(self.root)
        if lang:
            env["LC_ALL"] = lang
        p = subprocess.run([WINE, exe] + args, env=env, capture_output=True, timeout=120)
        self.assertEqual(0, p.returncode, p.stderr.decode(errors="replace"))
        return p.stdout.decode("utf-8", errors="replace")

    def probe(self, *args, lang=None):
        return [l.rstrip("\r") for l in self.run_wine(PROBE, list(args), lang).splitlines()]

    def sql(self, query):
        p = subprocess.run(["sqlite3", "-batch", "-noheader", "-separator", "|", self.db, query],
                           capture_output=True, timeout=60)
        self.assertEqual(0, p.returncode, p.stderr.decode(errors="replace"))
        return p.stdout.decode("utf-8").splitlines()

    def listing(self):
        return sorted((n, os.path.getsize(os.path.join(self.folder, n))) for n in os.listdir(self.folder))

    def digest(self):
        with open(self.db, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def test_first_start_creates_the_folder_the_file_and_the_schema(self):
        os.makedirs(self.root)
        self.assertFalse(os.path.exists(os.path.join(self.root, "Qor")))
        expected_path = winpath(self.db)
        self.assertEqual(["path 0 " + expected_path, "access 1 " + expected_path, "count 0", "exists 0",
                          "probes 0 0 1 0 0"],
                         self.probe("path", "access", "count", "exists", hexutf8("a.pdf"), "2", "probes"))
        self.assertTrue(os.path.isfile(self.db))
        self.assertEqual(sorted(SCHEMA), self.sql("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        for table, columns in SCHEMA.items():
            rows = self.sql("SELECT name, type, \"notnull\", pk FROM pragma_table_info('%s')" % table)
            self.assertEqual(["%s|%s|%d|%d" % c for c in columns], rows, table)
        self.assertEqual(["0"], self.sql("PRAGMA auto_vacuum"))
        self.assertEqual(["delete"], self.sql("PRAGMA journal_mode"))

    def test_stored_texts_times_and_passwords_as_seen_from_outside(self):
        names = {"unc.pdf": "\\\\server\\share\\unc.pdf",
                 "\ud55c\uad6d\uc5b4 \U0001F600.pdf": "C:\\Scan\\\ud55c\uad6d\uc5b4 \U0001F600.pdf",
                 "caf\u00e9.pdf": "C:\\\\Scan\\\\caf\u00e9.pdf"}
        args = []
        for i, (name, path) in enumerate(names.items()):
            args += ["insertdoc", hexutf8(name), str(1700000000 + i), hexutf8(path)]
        secret = "Tr0ub4dor-Secret"
        out = self.probe(*args, "terminal", "00-11-22-33-44-55", secret, "password", "00-11-22-33-44-55")
        self.assertEqual(["insertdoc 1"] * 3 + ["terminal 1", "password 1 " + secret], out)

        rows = self.sql("SELECT FILE_NAME, FILE_PATH, typeof(FILE_CREATED_DATE), typeof(FILE_MODIFICATION_DATE), "
                        "AUTO_DELETE FROM TBL_FILEINFO ORDER BY FILE_CREATED_DATE")
        self.assertEqual(["unc.pdf|\\\\server\\share\\unc.pdf|integer|integer|0",
                          "\ud55c\uad6d\uc5b4 \U0001F600.pdf|C:\\Scan\\\ud55c\uad6d\uc5b4 \U0001F600.pdf|integer|integer|0",
                          "caf\u00e9.pdf|C:\\Scan\\caf\u00e9.pdf|integer|integer|0"], rows)
        self.assertEqual([hexutf8("caf\u00e9.pdf").upper()],
                         self.sql("SELECT hex(FILE_NAME) FROM TBL_FILEINFO WHERE FILE_CREATED_DATE = 1700000002"))
        self.assertEqual(["integer"], self.sql("SELECT typeof(DATE) FROM TBL_TERMINAL"))
        self.assertTrue(self.sql("SELECT PASSWORD FROM TBL_TERMINAL")[0].startswith("QNDPAPI1:"))
        with open(self.db, "rb") as f:
            data = f.read()
        for form in (secret.encode("ascii"), secret.encode("utf-16-le")):
            self.assertNotIn(form, data)
        # The rollback journal is left empty after each commit.
        for n in os.listdir(self.folder):
            if n != DB_NAME:
                self.assertEqual(DB_NAME + "-journal", n)
                self.assertEqual(0, os.path.getsize(os.path.join(self.folder, n)))

    def test_pinned_code_page_keeps_code_page_bytes_and_other_names(self):
        japanese = "\u65e5\u672c\u8a9e\u30b9\u30ad\u30e3\u30f3.pdf"
        korean = "\ud55c\uad6d\uc5b4.pdf"
        # Host file names stay ASCII here: the host lacks this locale, so Wine
        # would not map other characters of a host path under it.
        self.use_root("profile")
        out = self.probe("acp", "insertdoc", hexutf8(japanese), "1700000000", hexutf8("C:\\Scan\\" + japanese),
                         "insertdoc", hexutf8(korean), "1700000000", hexutf8("C:\\Scan\\" + korean),
                         "finddoc", hexutf8(japanese), "count", lang="ja_JP.UTF-8")
        self.assertEqual(["acp 932", "insertdoc 1", "insertdoc 1", "finddoc 1", "count 2"], out)
        self.assertEqual(sorted([hexutf8(japanese).upper(), hexutf8(korean).upper()]),
                         sorted(self.sql("SELECT hex(FILE_NAME) FROM TBL_FILEINFO")))
        # The library's own tests of text and the history, in this code page.
        out = self.run_wine(TEST, ["--gtest_filter=*CodePage*:*Password*:*History*"], lang="ja_JP.UTF-8")
        self.assertIn("[  PASSED  ]", out)

    def test_a_shell_holding_a_lock_briefly_does_not_make_writes_fail(self):
        self.assertEqual(["insertdoc 1"],
                         self.probe("insertdoc", hexutf8("a.pdf"), "1700000000", hexutf8("C:\\a.pdf")))
        for n, (what, lock_sql) in enumerate((("reader", "BEGIN; SELECT COUNT(*) FROM TBL_FILEINFO;"),
                                              ("writer", "BEGIN IMMEDIATE;"))):
            with self.subTest(what):
                shell = subprocess.Popen(["sqlite3", "-batch", self.db], stdin=subprocess.PIPE,
                                         stdout=subprocess.DEVNULL, text=True)
                shell.stdin.write(lock_sql + "\n")
                shell.stdin.flush()
                time.sleep(0.5)
                hold = 1.5

                def release():
                    time.sleep(hold)
                    shell.stdin.write("COMMIT;\n.quit\n")
                    shell.stdin.close()

                releaser = threading.Thread(target=release)
                started = time.time()
                releaser.start()
                out = self.probe("insertdoc", hexutf8("b%d.pdf" % n), str(1700000001 + n), hexutf8("C:\\b.pdf"))
                elapsed = time.time() - started
                releaser.join()
                shell.wait(timeout=30)
                self.assertEqual(["insertdoc 1"], out)
                self.assertGreaterEqual(elapsed, hold - 0.3, "the write did not wait for the shell's lock")
        self.assertEqual(["3"], self.sql("SELECT COUNT(*) FROM TBL_FILEINFO"))

    def test_an_existing_empty_file_opens_and_gets_tables_on_request(self):
        os.makedirs(self.folder)
        open(self.db, "wb").close()
        doc = ["insertdoc", hexutf8("a.pdf"), "1700000000", hexutf8("C:\\a.pdf")]
        out = self.probe("access", *doc, "count", "createtable", "6", *doc, "count")
        self.assertEqual(["access 1 " + winpath(self.db), "insertdoc 0", "count 0", "createtable", "insertdoc 1",
                          "count 1"], out)
        self.assertEqual(["TBL_FILEINFO", "TBL_SUBFILEINFO"],
                         self.sql("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))

    def test_a_read_only_file_is_read_but_never_changed(self):
        self.assertEqual(["insertdoc 1"],
                         self.probe("insertdoc", hexutf8("a.pdf"), "1700000000", hexutf8("C:\\a.pdf")))
        os.chmod(self.db, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        before = self.digest()
        files = self.listing()
        out = self.probe("access", "insertdoc", hexutf8("b.pdf"), "1700000001", hexutf8("C:\\b.pdf"), "count",
                         "terminal", "aa", "pw")
        self.assertEqual(["access 0 " + winpath(self.db), "insertdoc 0", "count 1", "terminal 0"], out)
        self.assertEqual(before, self.digest())
        self.assertEqual(files, self.listing())

    def test_an_open_that_fails_leaves_every_export_on_its_failure_value(self):
        def make_dir_at_db():
            os.makedirs(self.db)

        def make_file_at_folder():
            os.makedirs(self.root, exist_ok=True)
            with open(os.path.join(self.root, "Qor"), "wb") as f:
                f.write(b"not a folder")

        def make_garbage_db():
            os.makedirs(self.folder)
            with open(self.db, "wb") as f:
                f.write(b"this is not a database file at all" * 100)

        for name, prepare in (("db path is a folder", make_dir_at_db),
                              ("folder cannot be made", make_file_at_folder),
                              ("file is not a database", make_garbage_db)):
            with self.subTest(name):
                shutil.rmtree(self.root, ignore_errors=True)
                os.makedirs(self.root)
                prepare()
                before = self.digest() if os.path.isfile(self.db) else None
                out = self.probe("access", "insertdoc", hexutf8("a.pdf"), "1", hexutf8("C:\\a.pdf"), "count",
                                 "terminal", "aa", "pw", "exists", hexutf8("a.pdf"), "2", "probes", "path")
                # Existence tests answer "exists" when they cannot run; counts -1 and 0.
                self.assertEqual(["access 0 " + winpath(self.db), "insertdoc 0", "count 0", "terminal 0",
                                  "exists 1", "probes -1 0 0 0 1", "path 0 " + winpath(self.db)], out)
                if before is not None:
                    self.assertEqual(before, self.digest())


if __name__ == "__main__":
    unittest.main(verbosity=2)
