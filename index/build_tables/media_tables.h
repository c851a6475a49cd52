#pragma once

#include "index/fb_media_scan.h"

// The table steps whose rows come from the user's folders: music_files, midi_files,
// chordpro_files and jjazz_files from scans of the media folders, and audio_files
// from this host's audio index. The scans and their statements live in
// fb_media_scan and fb_audio_scan; these steps hand them the run's connection.
namespace build_tables {

class BuildRun;
struct PlannedStep;

// The run's connection as the media steps see it: each statement goes through the
// run's execute on the plain cursor ("%s" made the back end's placeholder), so that
// a refused row is reported with the step's function and line and counted, and a
// refused schema statement ends the run; commit is the run's commit.
fb_media_scan::StepDatabase step_database(BuildRun &run);

void build_music_files(BuildRun &run, const PlannedStep &step);
void build_midi_files(BuildRun &run, const PlannedStep &step);
void build_chordpro_files(BuildRun &run, const PlannedStep &step);
void build_jjazz_files(BuildRun &run, const PlannedStep &step);
// Does not commit: the run's next commit ends its rows' transaction.
void build_audio_files(BuildRun &run, const PlannedStep &step);

} // namespace build_tables
