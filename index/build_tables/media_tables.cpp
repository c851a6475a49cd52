/*
 * Runs the media and audio scans against the build's own connection. Each step builds a fresh
 * StepDatabase, whose callbacks lead back into the BuildRun, and passes it on with the
 * configuration; conf() throws when none is loaded.
 */
#include "index/build_tables/media_tables.h"

#include "core/fb_config.h"
#include "core/fb_utils.h"
#include "index/build_tables/build_tables.h"
#include "index/build_tables/step.h"
#include "index/fb_audio_scan.h"

using namespace Qt::StringLiterals;

namespace build_tables {

fb_media_scan::StepDatabase step_database(BuildRun &run)
{
    fb_media_scan::StepDatabase db;
    db.mysql = run.mysql();
    // The callbacks hold run by reference, so the StepDatabase and its copies must not be used
    // after run is gone. Passing where on keeps the scan's own position in the report.
    db.execute = [&run](const QString &sql, const QVariantList &params,
                        std::source_location where) {
        run.execute(run.c(), fb_utils::fix_query(sql), params, where);
    };
    db.commit = [&run] { run.commit(); };
    return db;
}

void build_music_files(BuildRun &run, const PlannedStep &)
{
    fb_media_scan::run_music_files_step(step_database(run), conf());
}

void build_midi_files(BuildRun &run, const PlannedStep &)
{
    fb_media_scan::run_midi_files_step(step_database(run), conf());
}

void build_chordpro_files(BuildRun &run, const PlannedStep &)
{
    fb_media_scan::run_chordpro_files_step(step_database(run), conf());
}

void build_jjazz_files(BuildRun &run, const PlannedStep &)
{
    fb_media_scan::run_jjazz_files_step(step_database(run), conf());
}

void build_audio_files(BuildRun &run, const PlannedStep &)
{
    fb_audio_scan::run_audio_files_step(step_database(run), conf());
}

} // namespace build_tables
