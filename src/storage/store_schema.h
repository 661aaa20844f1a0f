#pragma once

#include <string_view>

namespace dravik {

// The schema batch run on every open. Every object is created only when missing, so an existing
// file is used as it is; there is no version table and no migration.
// Statement texts stay whole, one line of SQL per source line.
// clang-format off
inline constexpr std::string_view kSchemaSql =
    "PRAGMA journal_mode=WAL;\n"
    "             CREATE TABLE IF NOT EXISTS docs (\n"
    "               collection TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,\n"
    "               created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL,\n"
    "               PRIMARY KEY (collection, id));\n"
    "             CREATE TABLE IF NOT EXISTS segments (\n"
    "               id INTEGER PRIMARY KEY AUTOINCREMENT, session_id TEXT NOT NULL,\n"
    "               speaker TEXT NOT NULL, text TEXT NOT NULL,\n"
    "               start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL,\n"
    "               bookmarked INTEGER NOT NULL DEFAULT 0);\n"
    "             CREATE INDEX IF NOT EXISTS segments_session ON segments(session_id, start_ms);\n"
    "             CREATE TABLE IF NOT EXISTS usage (\n"
    "               id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, model TEXT NOT NULL,\n"
    "               input_tokens INTEGER NOT NULL, output_tokens INTEGER NOT NULL, purpose TEXT NOT NULL);";
// clang-format on

// Open flags: read-write, create, URI file names, no SQLite connection mutex (the store's own
// lock serialises every use of the connection).
inline constexpr int kStoreOpenFlags = 0x8046;

inline constexpr int kBusyTimeoutMs = 5000;

}  // namespace dravik
