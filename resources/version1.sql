-- Schema of the web-app file databases (the shipped bundle and the updated bundle).
-- One row per file; JSON files are stored deflated (compressed = 1, size = stored bytes).
CREATE TABLE IF NOT EXISTS tbl_file (
    path TEXT NOT NULL PRIMARY KEY,
    parent_dir TEXT NOT NULL,
    compressed INTEGER NOT NULL DEFAULT 0,
    size INTEGER NOT NULL DEFAULT 0,
    data BLOB
);
CREATE INDEX IF NOT EXISTS tbl_file_parent_dir ON tbl_file (parent_dir);

-- One row per known folder, with the path of its parent folder.
CREATE TABLE IF NOT EXISTS tbl_dir (
    path TEXT NOT NULL PRIMARY KEY,
    parent_dir TEXT NOT NULL
);

-- The schema version, one row.
CREATE TABLE IF NOT EXISTS metadata (
    version INTEGER NOT NULL
);
