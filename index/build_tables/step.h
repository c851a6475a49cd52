#pragma once

#include <QString>

class Config;
class FbMusicIndex;

namespace build_tables {

class BuildRun;

// What the table steps share beyond BuildRun: their output lines, the table options
// of the two back ends and the Music-Index reader on the configured folder.

// The configuration of the run; TracedError when none is loaded.
const Config &conf();

// A line on standard error, flushed at once: progress and warnings of a step must
// stand in order with the lines of the converters and of execute().
void step_line(const QString &line);
// An empty line and "Building <table>".
void heading(const QString &table);
// "      WARNING: <text>".
void warning(const QString &text);

// The words behind a MySQL CREATE TABLE: the engine and the character set; nothing
// on SQLite.
QString table_options(const BuildRun &run, const QString &engine = QStringLiteral("MYISAM"));

// The step's rows as one transaction. SQLite runs the whole build as one, so this
// does nothing there; on MySQL it opens one that the step's commit (or the implicit
// commit of its index statement) ends, so that an InnoDB table is not written with
// one commit per row.
void begin_rows(BuildRun &run);

// A Music-Index reader of the step's own, on the configured Music-Index folder.
FbMusicIndex music_index();

} // namespace build_tables
