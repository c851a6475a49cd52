#pragma once

#include <QString>
#include <QStringList>

// The raw-index conversion run of the table builder ("--convert_raw"): the
// converter of every configured index source, in [Source] order, each as a child
// process of the running executable with the configuration directory and the user
// data directory as its arguments. The child's merged output is shown line by line
// as it comes, under a "Processing: <folder>" line.
//
// Every source is converted whatever the one before it returned; at the end the
// sources whose converter failed are named and the run gives 1, so that a failed
// conversion is never reported as built. 0 only when every converter succeeded.
// A child that cannot be started at all is a TracedError.
//
// A run that ends, with failed sources or without, leaves its mark in the
// Music-Index folder (see finished_mark below); a run that begins takes it away, so
// that a run that was killed or crashed leaves a folder that is seen as unfinished.
int convert_raw_source(const QString &confdir, const QString &userdatadir);

namespace fb_convert_raw {
// The entry's command name for a `command` setting: every "./" taken out.
QString command_name(const QString &command);
// The executable that the children run: the Store member `program_executable` when
// it is set, else the running executable.
QString program_executable();
// The file that marks a Music-Index folder whose last conversion run ran to its end.
// Its name begins with ".", which every reader of book file names passes over.
QString finished_mark(const QString &music_index_dir);
// Whether the last conversion run into the folder ran to its end. A folder without
// the mark holds what a run left when it was stopped, or what some other hand put
// there: the start converts it again.
bool conversion_finished(const QString &music_index_dir);
} // namespace fb_convert_raw
