#pragma once

#include <QString>
#include <QStringList>

// What a raw-index conversion run leaves for the code that started it: the mark of
// a Music-Index folder whose last run ran to its end, and the closing line that
// names the sources whose converter failed. The run (a command tool) writes both;
// the graphical start-up reads them, so the two sides share one definition here.
namespace tw_conversion {

// The file that marks a Music-Index folder whose last conversion run ran to its end.
// Its name begins with ".", which every reader of book file names passes over.
QString finished_mark(const QString &music_index_dir);
// Whether the last conversion run into the folder ran to its end. A folder without
// the mark holds what a run left when it was stopped, or what some other hand put
// there.
bool conversion_finished(const QString &music_index_dir);

// The run's closing line when converters failed: how many of how many, and which.
QString failed_sources_line(const QStringList &failed, qsizetype total);
// The sources named by the last such line in a run's output; empty when there is
// none (every converter succeeded, or the run ended before its close).
QStringList failed_sources(const QString &output);

} // namespace tw_conversion
